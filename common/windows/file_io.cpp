// The Windows side of the platform boundary. Paths arrive as UTF-8 and are
// opened through the wide (UTF-16) API, so every name Windows allows works.
// A path of MAX_PATH characters or more is made absolute and given the \\?\ prefix,
// which lifts the limit. Sizes and offsets are 64 bits throughout (on
// Windows `long`, ftell and fseek are 32 bits).
#include "../platform.h"
#include "../output_steps.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "unicode.h"
#include "../utf8.h"

namespace {

bool startsWith(const std::wstring &text, const wchar_t *prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The absolute form of a path, as Windows resolves it (slashes become
// backslashes, "." and ".." are taken away; a device name such as NUL
// becomes \\.\NUL). Empty when it cannot be resolved.
std::wstring absolutePath(const std::wstring &path)
{
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed)
        return std::wstring();
    full.resize(length);
    return full;
}

// An absolute path in the form the wide API takes at any length.
std::wstring longForm(const std::wstring &full)
{
    if (full.size() < MAX_PATH - 12 || startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\"))
        return full; // 12: the room a folder's path must leave for a file name
    if (startsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The path to hand to the wide API: as given when it is short enough, in its
// long form otherwise.
std::wstring apiPath(const char *utf8)
{
    const std::wstring wide = toWide(utf8);
    if (wide.size() < MAX_PATH - 12)
        return wide;
    const std::wstring full = absolutePath(wide);
    return full.empty() ? wide : longForm(full);
}

FILE *openReadable(const char *path, const wchar_t *mode)
{
    if (path[0] == '\0')
        return nullptr;
    FILE *stream = _wfopen(apiPath(path).c_str(), mode);
    if (stream == nullptr)
        return nullptr;
    // Only a file on disk: a folder, a pipe or a device (NUL, CON, COM1) has
    // no fixed bytes to read.
    struct _stat64 status;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (_fstat64(_fileno(stream), &status) != 0 || (status.st_mode & _S_IFDIR) != 0 ||
        GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

} // namespace

FILE *openInputFile(const char *path)
{
    FILE *stream = openReadable(path, L"rb");
    if (stream != nullptr)
        std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

FILE *openTextFile(const char *path)
{
    return openReadable(path, L"rt");
}

std::string nonFileKind(const char *path)
{
    if (path[0] == '\0')
        return std::string();
    const std::wstring full = absolutePath(toWide(path));
    const char *kind = nullptr;
    if (startsWith(full, L"\\\\.\\"))
        kind = "a device or a pipe"; // NUL, CON, COM1, \\.\pipe\...
    else {
        const DWORD attributes = GetFileAttributesW(apiPath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            kind = "a folder";
    }
    return kind != nullptr ? kind : std::string();
}

namespace {

// The device a file name stands for on Windows whatever its extension (CON,
// NUL, COM1, ...), upper-cased; empty when none.
std::string deviceNamed(const std::string &name)
{
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char &c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool port = base.size() == 4 && (base.compare(0, 3, "COM") == 0 ||
                                           base.compare(0, 3, "LPT") == 0) &&
                      base[3] >= '1' && base[3] <= '9';
    return port || base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" ? base
                                                                                     : std::string();
}

} // namespace

// Besides what is not a file: a name that Windows would change (a dot or a
// blank at its end is taken away, so that "a.nsf." writes a.nsf) or send to a
// device ("COM1.nsf", "aux"). NUL itself is the null device, written in place.
Refusal outputRefusal(const char *path)
{
    if (path[0] == '\0')
        return Refusal();
    const std::string name = fileNameOf(path);
    if (!name.empty() && name != "." && name != ".." && (name.back() == '.' || name.back() == ' ')) {
        std::string kept = name;
        while (!kept.empty() && (kept.back() == '.' || kept.back() == ' '))
            kept.pop_back();
        return Refusal("\nError, " + std::string(path) +
                       " ends with a dot or a blank, which Windows takes away from a name: it would "
                       "write " + kept + " instead.\n\n");
    }
    const std::string device = deviceNamed(name);
    std::string upper = name;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!device.empty() && upper != "NUL")
        return Refusal("\nError, " + std::string(path) + " is a name Windows keeps for its device " +
                       device + ": the bytes would go to the device, not to a file.\n\n");
    const std::wstring full = absolutePath(toWide(path));
    if (!startsWith(full, L"\\\\.\\") ||
        CompareStringOrdinal(full.c_str(), -1, L"\\\\.\\NUL", -1, TRUE) == CSTR_EQUAL)
        return Refusal();
    return Refusal("\nError, " + std::string(path) +
                   " is a device or a pipe, not a regular file: an output is written as a regular "
                   "file, or to the null device.\n\n");
}

bool isHelpOption(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "/?") == 0;
}

const char *helpOptionNames()
{
    return "--help (or -h or /?)";
}

const char *manualName()
{
    return "README.txt";
}

std::string asPlatformText(const std::string &text)
{
    std::string converted;
    for (unsigned char c : text)
        if (c >= 0x80) {
            converted = "\xEF\xBB\xBF";
            break;
        }
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

uint64_t getFileSize(FILE *stream)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    const DWORD type = GetFileType(handle);
    LARGE_INTEGER size;
    if (type == FILE_TYPE_DISK && GetFileSizeEx(handle, &size)) {
        _fseeki64(stream, 0, SEEK_SET);
        return static_cast<uint64_t>(size.QuadPart);
    }
    // A pipe cannot seek and has no size; a device is measured by seeking.
    if (type == FILE_TYPE_PIPE || _fseeki64(stream, 0, SEEK_END) != 0)
        return UINT64_MAX;
    const __int64 end = _ftelli64(stream);
    _fseeki64(stream, 0, SEEK_SET);
    return end < 0 ? UINT64_MAX : static_cast<uint64_t>(end);
}

bool seekInputFile(FILE *stream, uint64_t offset)
{
    return offset <= static_cast<uint64_t>(INT64_MAX) &&
           _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::string textLineToUtf8(const char *line)
{
    if (isUtf8(line, std::strlen(line)))
        return line;
    return toUtf8(toWide(line, CP_ACP).c_str());
}

std::string userDataFile(const char *name)
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, &program[0], static_cast<DWORD>(program.size()));
        if (length == 0)
            return std::string();
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const size_t slash = program.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::string();
    return toUtf8(program.substr(0, slash + 1).c_str()) + name;
}

namespace {

// A program that still has the output open (a player, a virus scanner that
// looks at every new file) keeps it from being replaced for a moment: the
// replace is tried again for about this long before the run gives up.
const ULONGLONG kReplaceRetryMilliseconds = 1000;
const DWORD kReplaceRetryPause = 50;

bool writeAll(HANDLE file, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool isHeldByAnotherProgram(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

// Moves a file, trying again for a moment while another program holds it.
bool moveFile(const std::wstring &from, const std::wstring &to, DWORD flags)
{
    const ULONGLONG deadline = GetTickCount64() + kReplaceRetryMilliseconds;
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH))
            return true;
        if (!isHeldByAnotherProgram(GetLastError()) || GetTickCount64() >= deadline)
            return false;
        Sleep(kReplaceRetryPause);
    }
}

// The identity of an existing file or folder: its volume and file index.
bool fileIdentity(const std::wstring &full, BY_HANDLE_FILE_INFORMATION &information)
{
    const HANDLE file = CreateFileW(longForm(full).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known;
}

} // namespace

// Symbolic links are rare on Windows (making one takes special rights): an
// output that is one is replaced by the new file, as MoveFileEx does. The
// new file gets the folder's inherited permissions. A folder cannot become
// the output; a read-only file is kept as its owner marked it. NUL is the one
// device an output may be.
WriteStatus resolveOutput(const char *path, PendingOutput &pending)
{
    pending.path = path;
    if (path[0] == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return WriteStatus::createFailed;
    }
    const std::wstring target = absolutePath(toWide(path));
    if (target.empty())
        return WriteStatus::createFailed;
    pending.target = toUtf8(target.c_str());
    if (startsWith(target, L"\\\\.\\")) {
        if (CompareStringOrdinal(target.c_str(), -1, L"\\\\.\\NUL", -1, TRUE) != CSTR_EQUAL) {
            SetLastError(ERROR_ACCESS_DENIED);
            return WriteStatus::createFailed;
        }
        pending.device = true; // written in place
        return WriteStatus::ok;
    }
    const DWORD attributes = GetFileAttributesW(longForm(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
            // What Windows itself answers when either is opened for writing.
            SetLastError(ERROR_ACCESS_DENIED);
            return WriteStatus::createFailed;
        }
        pending.existed = true;
        BY_HANDLE_FILE_INFORMATION information;
        if (fileIdentity(target, information))
            pending.links = information.nNumberOfLinks;
    }
    return WriteStatus::ok;
}

// No folder is held open here: the steps name their files by their paths
// (the guard against a folder swapped during the run is POSIX's).
bool holdFolder(PendingOutput &, const std::shared_ptr<OutputFolder> &)
{
    return true;
}

namespace {

// A produced file's bytes into its handle; a device cannot go back.
class HandleSink final : public ByteSink {
public:
    HandleSink(HANDLE file, bool seekable) : file_(file), seekable_(seekable) {}
    bool append(const uint8_t *data, size_t size) override
    {
        failed_ = failed_ || !writeAll(file_, data, size);
        return !failed_;
    }
    bool overwrite(uint64_t offset, const uint8_t *data, size_t size) override
    {
        if (!seekable_)
            return true;
        LARGE_INTEGER at, end;
        at.QuadPart = static_cast<LONGLONG>(offset);
        end.QuadPart = 0;
        failed_ = failed_ || SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) == 0 ||
                  !writeAll(file_, data, size) || SetFilePointerEx(file_, end, nullptr, FILE_END) == 0;
        return !failed_;
    }
    bool failed() const { return failed_; }

private:
    HANDLE file_;
    bool seekable_;
    bool failed_ = false;
};

// The output's bytes into the file: its own, or its producer's, made without
// the run's lock held. abandoned when the producer stopped with the sink
// whole.
WriteStatus writeBytes(HANDLE file, const PendingOutput &pending, bool seekable, HeldOutputs &held)
{
    if (pending.produce == nullptr)
        return writeAll(file, pending.data, pending.size) ? WriteStatus::ok : WriteStatus::writeFailed;
    HandleSink sink(file, seekable);
    held.unlock();
    const bool made = (*pending.produce)(sink);
    const DWORD cause = GetLastError();
    held.lock();
    SetLastError(cause);
    return made ? WriteStatus::ok : sink.failed() ? WriteStatus::writeFailed : WriteStatus::abandoned;
}

} // namespace

WriteStatus writeStaged(PendingOutput &pending, HeldOutputs &held)
{
    const std::wstring temporary = longForm(toWide(pending.temporary.c_str()));
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return WriteStatus::createFailed;
    pending.staged = true;
    const WriteStatus written = writeBytes(file, pending, true, held);
    const bool ok = written == WriteStatus::ok && FlushFileBuffers(file) != 0;
    const DWORD cause = GetLastError();
    const bool closed = CloseHandle(file) != 0;
    if (!ok || !closed) {
        DeleteFileW(temporary.c_str());
        pending.staged = false;
        SetLastError(cause);
        return written == WriteStatus::abandoned ? written : WriteStatus::writeFailed;
    }
    return WriteStatus::ok;
}

WriteStatus writeDevice(PendingOutput &pending, HeldOutputs &held)
{
    const HANDLE file =
        CreateFileW(toWide(pending.target.c_str()).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return WriteStatus::createFailed;
    const WriteStatus written = writeBytes(file, pending, false, held);
    const DWORD cause = GetLastError();
    const bool closed = CloseHandle(file) != 0;
    pending.placed = written == WriteStatus::ok && closed;
    if (written != WriteStatus::ok)
        SetLastError(cause);
    return pending.placed ? WriteStatus::ok
                          : written == WriteStatus::abandoned ? written : WriteStatus::writeFailed;
}

// A second hard link where the volume has them (NTFS), else a copy flushed
// to disk (FAT, exFAT): the output itself stays where it is.
bool keepOldBytes(const PendingOutput &pending)
{
    const std::wstring target = longForm(toWide(pending.target.c_str()));
    const std::wstring backup = longForm(toWide(pending.backup.c_str()));
    if (!linksDisabledForTests() && CreateHardLinkW(backup.c_str(), target.c_str(), nullptr))
        return true;
    if (!CopyFileW(target.c_str(), backup.c_str(), TRUE))
        return false;
    const HANDLE file = CreateFileW(backup.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != 0;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!flushed)
        DeleteFileW(backup.c_str());
    return flushed;
}

bool replaceFile(const std::string &from, const std::string &to, const OutputFolder *)
{
    return moveFile(longForm(toWide(from.c_str())), longForm(toWide(to.c_str())),
                    MOVEFILE_REPLACE_EXISTING);
}

bool removeFile(const std::string &path, const OutputFolder *)
{
    return DeleteFileW(longForm(toWide(path.c_str())).c_str()) != 0;
}

std::vector<std::string> namesInFolder(const std::string &folder)
{
    std::vector<std::string> names;
    std::wstring pattern = toWide(folder.c_str());
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    const std::wstring full = absolutePath(pattern);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(longForm(full.empty() ? pattern : full).c_str(),
                                           FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(toUtf8(name.c_str()));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

unsigned long currentProcessId()
{
    return GetCurrentProcessId();
}

bool writeDurably(const std::string &path, const std::string &text, bool create,
                  const OutputFolder *)
{
    const HANDLE file =
        CreateFileW(longForm(toWide(path.c_str())).c_str(),
                    create ? GENERIC_WRITE : FILE_APPEND_DATA, 0, nullptr,
                    create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = writeAll(file, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    ok = ok && FlushFileBuffers(file) != 0;
    ok = (CloseHandle(file) != 0) && ok;
    return ok;
}

unsigned long lastSystemError()
{
    return GetLastError();
}

namespace {

// The commonest causes in the words of Windows' English messages: the same
// text on every Windows, whatever languages it has installed (FormatMessage
// answers in the user's language only where English is missing), and under
// wine, whose own messages word them otherwise.
const char *commonCause(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified";
    case ERROR_PATH_NOT_FOUND:
        return "The system cannot find the path specified";
    case ERROR_ACCESS_DENIED:
        return "Access is denied";
    case ERROR_WRITE_PROTECT:
        return "The media is write protected";
    case ERROR_SHARING_VIOLATION:
        return "The process cannot access the file because it is being used by another process";
    case ERROR_LOCK_VIOLATION:
        return "The process cannot access the file because another process has locked a portion "
               "of the file";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return "There is not enough space on the disk";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "The file exists";
    case ERROR_INVALID_NAME:
        return "The filename, directory name, or volume label syntax is incorrect";
    case ERROR_FILENAME_EXCED_RANGE:
        return "The filename or extension is too long";
    case ERROR_DIRECTORY:
        return "The directory name is invalid";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return "Not enough memory resources are available to process this command";
    default:
        return nullptr;
    }
}

} // namespace

std::string describeSystemError(unsigned long code)
{
    if (code == 0)
        return std::string();
    const DWORD error = static_cast<DWORD>(code);
    if (const char *common = commonCause(error))
        return common;
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    if (text != nullptr)
        LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                              words.back() == L'.' || words.back() == L' '))
        words.pop_back();
    return words.empty() ? "error " + std::to_string(code) : toUtf8(words.c_str());
}

namespace {

struct HeldLock {
    std::string path;
    HANDLE file;
};
std::vector<HeldLock> heldLocks;

} // namespace

// A lock file open without sharing, removed by the system when it is closed,
// also when the process ends in any way: no lock outlives its run.
bool takeLock(const std::string &path, bool &held)
{
    held = false;
    for (const HeldLock &lock : heldLocks)
        if (lock.path == path)
            return true;
    const HANDLE file = CreateFileW(longForm(toWide(path.c_str())).c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        held = GetLastError() == ERROR_SHARING_VIOLATION;
        return false;
    }
    heldLocks.push_back({path, file});
    return true;
}

void releaseLocks()
{
    for (const HeldLock &lock : heldLocks)
        CloseHandle(lock.file);
    heldLocks.clear();
}

void releaseLock(const std::string &path)
{
    for (size_t i = 0; i < heldLocks.size(); ++i) {
        if (heldLocks[i].path == path) {
            CloseHandle(heldLocks[i].file);
            heldLocks.erase(heldLocks.begin() + static_cast<long>(i));
            return;
        }
    }
}

namespace {

CRITICAL_SECTION runMutex;
// Made ready before main runs, so that an interrupt can take it at any time.
const bool runMutexReady = (InitializeCriticalSection(&runMutex), true);

StoppedRunEnd stoppedRunEnd = nullptr;

// Ctrl-C as the console's handler takes it, on a thread of its own.
DWORD WINAPI interruptForTests(void *)
{
    if (stoppedRunEnd != nullptr)
        stoppedRunEnd("Ctrl-C", 130);
    stopRun("Ctrl-C");
    ExitProcess(130);
}

} // namespace

void lockRunMutex()
{
    EnterCriticalSection(&runMutex);
}

void unlockRunMutex()
{
    LeaveCriticalSection(&runMutex);
}

// As SIGKILL: the process ends at once, with the status the tests' kill has
// on POSIX (128 + 9). As Ctrl-C: its handler's work, on a thread of its own.
void registerStoppedRunEnd(StoppedRunEnd end)
{
    stoppedRunEnd = end;
}

void stopForTests(bool kill, bool wait)
{
    if (kill)
        TerminateProcess(GetCurrentProcess(), 137);
    const HANDLE thread = CreateThread(nullptr, 0, interruptForTests, nullptr, 0, nullptr);
    if (thread != nullptr)
        CloseHandle(thread);
    if (wait)
        waitToBeStopped();
}

void pauseForAMoment()
{
    Sleep(1);
}

void waitToBeStopped()
{
    for (;;)
        Sleep(INFINITE);
}

std::string fileKey(const char *path)
{
    const std::wstring full = absolutePath(toWide(path));
    if (full.empty())
        return std::string("text ") + path;
    BY_HANDLE_FILE_INFORMATION file;
    if (fileIdentity(full, file))
        return "file " + std::to_string(file.dwVolumeSerialNumber) + " " +
               std::to_string((static_cast<unsigned long long>(file.nFileIndexHigh) << 32) |
                              file.nFileIndexLow);
    // A name that does not exist yet: as the file system will compare it,
    // without regard to case in all of Unicode (its upper-case table).
    return "name " + caseFolded(toUtf8(full.c_str()));
}

std::string caseFolded(const std::string &text)
{
    const std::wstring wide = toWide(text.c_str());
    if (wide.empty())
        return text;
    std::wstring upper(wide.size() + 1, L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(),
                                     static_cast<int>(wide.size()), &upper[0],
                                     static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (length <= 0)
        return text;
    upper.resize(static_cast<size_t>(length));
    return toUtf8(upper.c_str());
}

bool pathExists(const char *path)
{
    return GetFileAttributesW(apiPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeFolder(const char *path)
{
    return CreateDirectoryW(apiPath(path).c_str(), nullptr) != 0;
}

bool removePath(const char *path)
{
    const std::wstring wide = apiPath(path);
    return DeleteFileW(wide.c_str()) != 0 || RemoveDirectoryW(wide.c_str()) != 0;
}

std::string fileNameOf(const char *path)
{
    const std::string text = path;
    const size_t separator = text.find_last_of("/\\:");
    return separator == std::string::npos ? text : text.substr(separator + 1);
}

std::string pathInFolder(const std::string &folder, const std::string &name)
{
    std::string path = folder;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + name;
}

bool expandPattern(const char *argument, std::vector<std::string> &names)
{
    names.clear();
    const std::string text = argument;
    if (text.find_first_of("*?") == std::string::npos) {
        names.push_back(text);
        return true;
    }
    // The folder part is kept as written: the names come back without it.
    const size_t separator = text.find_last_of("/\\:");
    const std::string folder = separator == std::string::npos ? "" : text.substr(0, separator + 1);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(apiPath(argument).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    std::vector<std::wstring> matches;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            matches.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(matches.begin(), matches.end(), [](const std::wstring &a, const std::wstring &b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    for (const std::wstring &match : matches)
        names.push_back(folder + toUtf8(match.c_str()));
    return !names.empty();
}
