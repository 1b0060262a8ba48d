// The POSIX side of the platform boundary.
#include "../platform.h"
#include "../output_steps.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a regular file for reading. The open itself does not wait (a FIFO
// without a writer would hold the run for ever); anything but a regular file
// is closed again at once, and the stream reads in the usual blocking way.
static FILE *openReadable(const char *path, const char *mode)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *stream = fdopen(fd, mode);
    if (stream == nullptr)
        close(fd);
    return stream;
}

bool reportNotAFile(const char *path)
{
    struct stat status;
    if (stat(path, &status) != 0 || S_ISREG(status.st_mode))
        return false;
    const char *kind = "not a file";
    if (S_ISDIR(status.st_mode))
        kind = "a folder";
    else if (S_ISFIFO(status.st_mode))
        kind = "a FIFO (a named pipe)";
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        kind = "a device";
    else if (S_ISSOCK(status.st_mode))
        kind = "a socket";
    std::printf("\nError, %s is %s, not a regular file: only a file's bytes can be read.\n\n", path,
                kind);
    return true;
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

// The same path with "." and ".." taken away and repeated slashes made one,
// made absolute from the current folder: for paths whose folders do not
// exist, where the file system cannot say more.
std::string lexicalPath(const std::string &path)
{
    std::string absolute = path;
    if (path.empty() || path[0] != '/') {
        char current[PATH_MAX];
        if (getcwd(current, sizeof current) == nullptr)
            return path;
        absolute = std::string(current) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= absolute.size()) {
        size_t end = absolute.find('/', begin);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(begin, end - begin);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    std::string resolved;
    for (const std::string &part : parts)
        resolved += "/" + part;
    return resolved.empty() ? "/" : resolved;
}

// Where a file that does not exist yet would be made: its folder as the file
// system resolves it (links included) and its name, or the lexical path when
// the folder does not exist either.
std::string resolvedNewPath(const std::string &path)
{
    const std::string name = nameOf(path);
    char folder[PATH_MAX];
    if (name.empty() || name == "." || name == ".." ||
        realpath(folderOf(path).empty() ? "." : folderOf(path).c_str(), folder) == nullptr)
        return lexicalPath(path);
    return std::string(folder) + (std::string(folder) == "/" ? "" : "/") + name;
}

} // namespace

bool isPathSeparator(char c)
{
    return c == '/';
}

WriteResult stageOutput(const char *path, const void *data, size_t size, PendingOutput &pending)
{
    pending = PendingOutput();
    pending.data = static_cast<const unsigned char *>(data);
    pending.size = size;
    if (path[0] == '\0' || !followSymlinks(path, pending.target))
        return WriteResult::createFailed;
    struct stat status;
    mode_t mode = 0;
    if (stat(pending.target.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return WriteResult::createFailed;
        mode = modeForNewFile();
    } else if (S_ISREG(status.st_mode)) {
        mode = status.st_mode & 07777;
        pending.existed = true;
    } else if (S_ISDIR(status.st_mode)) {
        return WriteResult::createFailed;
    } else {
        pending.device = true; // written in place when the run's files are put in place
        return WriteResult::ok;
    }

    std::string temporary = folderOf(pending.target) + "." + nameOf(pending.target) + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return WriteResult::createFailed;
    if (fchmod(fd, mode) != 0) {
        close(fd);
        unlink(temporary.c_str());
        return WriteResult::createFailed;
    }
    bool ok = writeAll(fd, pending.data, size);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        unlink(temporary.c_str());
        return WriteResult::writeFailed;
    }
    pending.temporary = temporary;
    return WriteResult::ok;
}

WriteResult placeOutput(PendingOutput &pending, bool keepOld)
{
    if (pending.device) {
        const int fd = open(pending.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return WriteResult::createFailed;
        const bool written = writeAll(fd, pending.data, pending.size);
        const bool closed = close(fd) == 0;
        pending.placed = written && closed;
        return pending.placed ? WriteResult::ok : WriteResult::writeFailed;
    }
    // The old file stays reachable under a second name (a hard link, so that
    // the output is never missing); where the file system has no hard links
    // it is moved aside instead, for the moment of the replace.
    bool movedAside = false;
    if (keepOld && pending.existed) {
        pending.backup = pending.temporary + ".old";
        if (link(pending.target.c_str(), pending.backup.c_str()) != 0) {
            if (rename(pending.target.c_str(), pending.backup.c_str()) != 0) {
                pending.backup.clear();
                return WriteResult::writeFailed;
            }
            movedAside = true;
        }
    }
    if (rename(pending.temporary.c_str(), pending.target.c_str()) != 0) {
        if (movedAside)
            rename(pending.backup.c_str(), pending.target.c_str());
        else if (!pending.backup.empty())
            unlink(pending.backup.c_str());
        pending.backup.clear();
        return WriteResult::writeFailed;
    }
    pending.temporary.clear();
    pending.placed = true;
    return WriteResult::ok;
}

void undoOutput(PendingOutput &pending)
{
    if (pending.placed && !pending.device) {
        if (!pending.backup.empty())
            rename(pending.backup.c_str(), pending.target.c_str());
        else if (!pending.existed)
            unlink(pending.target.c_str());
        pending.backup.clear();
    }
    if (!pending.temporary.empty())
        unlink(pending.temporary.c_str());
    pending.temporary.clear();
    pending.placed = false;
}

void finishOutput(PendingOutput &pending)
{
    if (!pending.backup.empty())
        unlink(pending.backup.c_str());
    pending.backup.clear();
}

bool sameFile(const char *a, const char *b)
{
    std::string first;
    std::string second;
    if (!followSymlinks(a, first))
        first = a;
    if (!followSymlinks(b, second))
        second = b;
    struct stat firstStatus;
    struct stat secondStatus;
    const bool firstExists = stat(first.c_str(), &firstStatus) == 0;
    const bool secondExists = stat(second.c_str(), &secondStatus) == 0;
    if (firstExists && secondExists)
        return firstStatus.st_dev == secondStatus.st_dev &&
               firstStatus.st_ino == secondStatus.st_ino;
    if (firstExists != secondExists)
        return false;
    return resolvedNewPath(first) == resolvedNewPath(second);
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

bool isHelpOption(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

std::string pathInFolder(const std::string &folder, const std::string &name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool expandPattern(const char *argument, std::vector<std::string> &names)
{
    names.assign(1, argument);
    return true;
}
