// The POSIX side of the platform boundary.
#include "../platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static FILE *openReadable(const char *path, const char *mode)
{
    FILE *stream = std::fopen(path, mode);
    if (stream == nullptr)
        return nullptr;
    struct stat status;
    if (fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        errno = EISDIR;
        return nullptr;
    }
    return stream;
}

FILE *openInputFile(const char *path)
{
    FILE *stream = openReadable(path, "rb");
    if (stream != nullptr)
        std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

FILE *openTextFile(const char *path)
{
    return openReadable(path, "r");
}

uint64_t getFileSize(FILE *stream)
{
    // A regular file's end position is its size, which fstat gives without
    // two extra seeks; the stream is then put back at its start.
    struct stat status;
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode)) {
        fseeko(stream, 0, SEEK_SET);
        return static_cast<uint64_t>(status.st_size);
    }
    // Anything else is measured by seeking to its end. A stream that cannot
    // seek (a pipe) has no size; report one larger than any size the programs
    // accept, so that every size check refuses it.
    if (fseeko(stream, 0, SEEK_END) != 0)
        return UINT64_MAX;
    const off_t end = ftello(stream);
    fseeko(stream, 0, SEEK_SET);
    return end < 0 ? UINT64_MAX : static_cast<uint64_t>(end);
}

bool seekInputFile(FILE *stream, uint64_t offset)
{
    return offset <= static_cast<uint64_t>(INT64_MAX) &&
           fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::string userDataFile(const char *name)
{
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return std::string(dataHome) + "/kexo-tools/" + name;
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    return std::string(home) + "/.local/share/kexo-tools/" + name;
}

std::string textLineToUtf8(const char *line)
{
    return line; // file names are bytes here; a list is taken as it stands
}

namespace {

// Everything up to and including the last '/', or "" for a bare name.
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path that is finally written, so
// that replacing the file leaves the links in place.
bool followSymlinks(const char *path, std::string &target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) == sizeof link)
            return false;
        // A relative link is taken from the folder that holds it.
        std::string destination = link[0] == '/' ? std::string() : folderOf(target);
        destination.append(link, static_cast<size_t>(length));
        target = destination;
    }
    errno = ELOOP;
    return false;
}

bool writeAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

mode_t modeForNewFile()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

WriteResult writeInPlace(const std::string &target, const unsigned char *data, size_t size)
{
    const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return WriteResult::createFailed;
    const bool written = writeAll(fd, data, size);
    const bool closed = close(fd) == 0;
    return written && closed ? WriteResult::ok : WriteResult::writeFailed;
}

WriteResult writeByRename(const std::string &target, mode_t mode, const unsigned char *data,
                          size_t size)
{
    std::string temporary = folderOf(target) + "." + nameOf(target) + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return WriteResult::createFailed;
    if (fchmod(fd, mode) != 0) {
        close(fd);
        unlink(temporary.c_str());
        return WriteResult::createFailed;
    }
    bool ok = writeAll(fd, data, size);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return WriteResult::writeFailed;
    }
    return WriteResult::ok;
}

} // namespace

WriteResult writeOutputFile(const char *path, const void *data, size_t size)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    std::string target;
    if (path[0] == '\0' || !followSymlinks(path, target))
        return WriteResult::createFailed;

    struct stat status;
    if (stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return WriteResult::createFailed;
        return writeByRename(target, modeForNewFile(), bytes, size);
    }
    if (S_ISREG(status.st_mode))
        return writeByRename(target, status.st_mode & 07777, bytes, size);
    if (S_ISDIR(status.st_mode))
        return WriteResult::createFailed;
    return writeInPlace(target, bytes, size);
}

bool pathExists(const char *path)
{
    struct stat status;
    return lstat(path, &status) == 0;
}

bool makeFolder(const char *path)
{
    return mkdir(path, 0777) == 0;
}

bool removePath(const char *path)
{
    return std::remove(path) == 0;
}

std::string fileNameOf(const char *path)
{
    return nameOf(path);
}
