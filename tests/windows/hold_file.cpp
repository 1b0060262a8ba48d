// hold-file <path> <milliseconds> <ready-file>: opens <path> without sharing
// it with anyone (as a player or a virus scanner may hold a file), creates
// <ready-file> to say so, keeps the file open for <milliseconds>, then
// closes it. Exit status 0, or 1 when <path> cannot be opened.
#include <cwchar>
#include <cstdlib>

#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4)
        return 2;
    const HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE ready = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(ready);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    CloseHandle(held);
    return 0;
}
