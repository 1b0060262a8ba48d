// The program entry on Windows. The command line is taken as UTF-16 (wmain,
// linked with -municode) and handed to the program as UTF-8, the form every
// path and text has inside the programs. Standard output keeps the C
// runtime's text mode, so each "\n" goes out as "\r\n". A file or a pipe gets
// the UTF-8 bytes themselves; a console gets the text through WriteConsoleW,
// as UTF-16, so that names show as the user typed them whatever the
// console's code page. A program started on a console of its own (from
// Explorer: a double-click, or a file dropped on it) waits for Enter before
// its window closes, so that what it said can be read; started with no
// files, it first says that it is a command-line program.
// Ctrl-C, Ctrl-Break and the console's closing (or the user's logging off)
// stop the run as SIGINT and SIGHUP do on POSIX systems: the handler, on a
// thread Windows starts for it, waits until no file is being put in place,
// removes what the run staged, says so and ends the process with 130 (Ctrl-C)
// or 129.
#include "../platform.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "../console_text.h"
#include "../output_steps.h"
#include "unicode.h"

namespace {

bool isConsole(DWORD which)
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Started from Explorer: the console was made for this program alone. From
// cmd or PowerShell the shell shares it; a script or a redirection leaves
// standard input or output elsewhere.
bool hasAConsoleOfItsOwn()
{
    if (!isConsole(STD_INPUT_HANDLE) || !isConsole(STD_OUTPUT_HANDLE))
        return false;
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

// Standard output, when it is a console, goes through a pipe to a thread
// that writes it with WriteConsoleW.
class ConsoleWriter {
public:
    // The console gets a handle of its own: moving the pipe onto standard
    // output closes the handle standard output had.
    ConsoleWriter()
        : console_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr))
    {
        HANDLE writeEnd;
        if (console_ == INVALID_HANDLE_VALUE || !isConsole(STD_OUTPUT_HANDLE) ||
            !CreatePipe(&readEnd_, &writeEnd, nullptr, 0))
            return;
        // The reader first: once standard output is the pipe, someone must
        // empty it, or the program would wait on a full pipe.
        thread_ = CreateThread(nullptr, 0, copyToConsole, this, 0, nullptr);
        const int fd = thread_ == nullptr
                           ? -1
                           : _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_TEXT);
        std::fflush(stdout);
        if (fd < 0 || _dup2(fd, _fileno(stdout)) != 0) {
            // Standard output stays the console, written as before; the
            // reader sees the pipe's end and stops.
            if (fd >= 0)
                _close(fd);
            else
                CloseHandle(writeEnd);
            stop();
            return;
        }
        _close(fd);
    }

    ConsoleWriter(const ConsoleWriter &) = delete;
    ConsoleWriter &operator=(const ConsoleWriter &) = delete;

    // Lets the thread write everything and end: closing standard output
    // closes the pipe's last writing end.
    ~ConsoleWriter() { finish(); }

    // Writes out everything standard output was given and lets the thread end.
    void finish()
    {
        if (thread_ != nullptr) {
            std::fflush(stdout);
            _close(_fileno(stdout));
        }
        stop();
    }

private:
    void stop()
    {
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        if (readEnd_ != nullptr)
            CloseHandle(readEnd_);
        readEnd_ = nullptr;
        if (console_ != INVALID_HANDLE_VALUE)
            CloseHandle(console_);
        console_ = INVALID_HANDLE_VALUE;
    }

    static DWORD WINAPI copyToConsole(void *self)
    {
        ConsoleWriter &writer = *static_cast<ConsoleWriter *>(self);
        ConsoleText text;
        char bytes[4096];
        DWORD got = 0;
        while (ReadFile(writer.readEnd_, bytes, sizeof bytes, &got, nullptr) && got > 0)
            writer.show(text.put(bytes, got));
        writer.show(text.finish());
        return 0;
    }

    void show(const std::u16string &text) const
    {
        DWORD written = 0;
        if (!text.empty())
            WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written,
                          nullptr);
    }

    HANDLE console_;
    HANDLE readEnd_ = nullptr;
    HANDLE thread_ = nullptr;
};

ConsoleWriter *activeConsole = nullptr;

// Ends a run that was stopped: what became of its files said, the console's
// text written out, the process ended.
void endStoppedRun(const char *cause, int status)
{
    printRefusal(stopRun(cause));
    std::fflush(stdout);
    if (activeConsole != nullptr)
        activeConsole->finish();
    ExitProcess(static_cast<UINT>(status));
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const char *cause = nullptr;
    int status = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        cause = "Ctrl-C";
        status = 130;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        cause = "closing the console";
        status = 129;
        break;
    default:
        return FALSE;
    }
    endStoppedRun(cause, status);
    return TRUE;
}

// Started with no files (a double-click), the program says how it is used;
// given one (a file dropped on it), it has said what it did.
void waitBeforeClosing(const std::string &program, bool givenFiles)
{
    if (!givenFiles)
        std::printf("\n%s is a command-line program: it is run from a console, with the names of "
                    "its files after it (open one in a folder by typing cmd in Explorer's address "
                    "bar and pressing Enter).",
                    program.c_str());
    std::printf("\nPress Enter to close this window.");
    std::fflush(stdout);
    int c;
    while ((c = std::getchar()) != '\n' && c != EOF) {
    }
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

    const bool ownConsole = hasAConsoleOfItsOwn();
    int status;
    {
        ConsoleWriter console;
        // The handler writes out the console's text before the process ends;
        // the pointer is taken back before the writer goes.
        // cppcheck-suppress danglingLifetime
        activeConsole = &console;
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
        registerStoppedRunEnd(endStoppedRun);
        status = runProgramMain(argc, pointers.data());
        if (ownConsole)
            waitBeforeClosing(fileNameOf(arguments.front().c_str()), argc > 1);
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        activeConsole = nullptr;
    }
    return status;
}
