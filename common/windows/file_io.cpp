// The Windows side of the platform boundary. Paths arrive as UTF-8 and are
// opened through the wide (UTF-16) API, so every name Windows allows works.
// A path of MAX_PATH characters or more is made absolute and given the \\?\ prefix,
// which lifts the limit. Sizes and offsets are 64 bits throughout (on
// Windows `long`, ftell and fseek are 32 bits).
#include "../platform.h"

#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "unicode.h"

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
    struct _stat64 status;
    if (_fstat64(_fileno(stream), &status) != 0 || (status.st_mode & _S_IFDIR) != 0) {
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
    if (isUtf8(line))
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

WriteResult writeInPlace(const std::wstring &target, const unsigned char *data, size_t size)
{
    const HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return WriteResult::createFailed;
    const bool written = writeAll(file, data, size);
    const bool closed = CloseHandle(file) != 0;
    return written && closed ? WriteResult::ok : WriteResult::writeFailed;
}

// Creates a new file beside the target, under a name no other file has.
HANDLE createTemporary(const std::wstring &target, std::wstring &temporary)
{
    const size_t slash = target.find_last_of(L'\\');
    const std::wstring folder = target.substr(0, slash + 1);
    const std::wstring name = target.substr(slash + 1);
    const DWORD process = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t unique[32];
        swprintf(unique, 32, L".%lx.%x.tmp", static_cast<unsigned long>(process), attempt);
        temporary = longForm(folder + L"." + name + unique);
        const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool isHeldByAnotherProgram(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

bool replaceWith(const std::wstring &temporary, const std::wstring &target)
{
    const ULONGLONG deadline = GetTickCount64() + kReplaceRetryMilliseconds;
    for (;;) {
        if (MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        if (!isHeldByAnotherProgram(GetLastError()) || GetTickCount64() >= deadline)
            return false;
        Sleep(kReplaceRetryPause);
    }
}

WriteResult writeByReplace(const std::wstring &target, const unsigned char *data, size_t size)
{
    std::wstring temporary;
    const HANDLE file = createTemporary(target, temporary);
    if (file == INVALID_HANDLE_VALUE)
        return WriteResult::createFailed;
    bool ok = writeAll(file, data, size);
    ok = ok && FlushFileBuffers(file) != 0;
    ok = (CloseHandle(file) != 0) && ok;
    ok = ok && replaceWith(temporary, longForm(target));
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return WriteResult::writeFailed;
    }
    return WriteResult::ok;
}

} // namespace

// Symbolic links are rare on Windows (making one takes special rights): an
// output that is one is replaced by the new file, as MoveFileEx does. The
// new file gets the folder's inherited permissions.
WriteResult writeOutputFile(const char *path, const void *data, size_t size)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    if (path[0] == '\0')
        return WriteResult::createFailed;
    const std::wstring target = absolutePath(toWide(path));
    if (target.empty())
        return WriteResult::createFailed;
    if (startsWith(target, L"\\\\.\\"))
        return writeInPlace(target, bytes, size); // NUL, CON and other devices

    const DWORD attributes = GetFileAttributesW(longForm(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A folder cannot become the output; a read-only file is kept as its
        // owner marked it.
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
            return WriteResult::createFailed;
    }
    return writeByReplace(target, bytes, size);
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
