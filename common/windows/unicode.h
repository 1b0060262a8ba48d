// Conversions between the programs' UTF-8 and the UTF-16 of the Windows API.
#pragma once

#include <string>

#include <windows.h>

// Text in `codePage` (UTF-8 unless named) as UTF-16; empty when it cannot
// be converted.
std::wstring toWide(const char *text, UINT codePage = CP_UTF8);

// UTF-16 as UTF-8; empty when it cannot be converted.
std::string toUtf8(const wchar_t *wide);
