// The program entry on Windows. The command line is taken as UTF-16 (wmain,
// linked with -municode) and handed to the program as UTF-8, the form every
// path and text has inside the programs. Standard output keeps the C
// runtime's text mode, so each "\n" goes out as "\r\n". When it is a console,
// the console shows UTF-8 for the length of the run, so that names print as
// the user typed them; a file or a pipe gets the UTF-8 bytes themselves.
#include "../platform.h"

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "unicode.h"

namespace {

bool outputIsConsole()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(toUtf8(argv[i]));
    std::vector<char *> pointers;
    for (std::string &argument : arguments)
        pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);

    const bool console = outputIsConsole();
    const UINT previousCodePage = GetConsoleOutputCP();
    if (console)
        SetConsoleOutputCP(CP_UTF8);
    const int status = runProgramMain(argc, pointers.data());
    std::fflush(stdout);
    if (console)
        SetConsoleOutputCP(previousCodePage);
    return status;
}
