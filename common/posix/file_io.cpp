// The POSIX side of the platform boundary.
#include "../platform.h"
#include "../output_steps.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cctype>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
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

// What something that is not a regular file is, in the user's words.
static const char *kindOf(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISFIFO(status.st_mode))
        return "a FIFO (a named pipe)";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return "not a file";
}

// The devices an output may be, written in place: the null device, which
// takes every byte, and /dev/full, which refuses every write as a full disk
// does (so that a run can be shown one). Neither holds the run nor sends the
// bytes anywhere.
static bool isSinkDevice(const struct stat &status)
{
    if (!S_ISCHR(status.st_mode))
        return false;
    for (const char *sink : {"/dev/null", "/dev/full"}) {
        struct stat device;
        if (stat(sink, &device) == 0 && S_ISCHR(device.st_mode) && device.st_rdev == status.st_rdev)
            return true;
    }
    return false;
}

std::string nonFileKind(const char *path)
{
    struct stat status;
    if (stat(path, &status) != 0 || S_ISREG(status.st_mode))
        return std::string();
    return kindOf(status);
}

unsigned long lastSystemError()
{
    return static_cast<unsigned long>(errno);
}

std::string describeSystemError(unsigned long code)
{
    if (code == 0)
        return std::string();
    // The C locale's words, which are English, whatever locale the user
    // runs in.
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const int number = code > static_cast<unsigned long>(INT_MAX) ? -1 : static_cast<int>(code);
    const char *words = plain != static_cast<locale_t>(0) ? strerror_l(number, plain)
                                                           : std::strerror(number);
    return words != nullptr ? words : "error " + std::to_string(code);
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

// Whether the system itself would follow a symbolic link to write through it
// (Linux's fs.protected_symlinks): in a folder that is sticky and writable by
// all (/tmp), only a link of the user's own or of the folder's owner.
bool systemWouldFollow(const std::string &link, const struct stat &linkStatus)
{
    const std::string folder = folderOf(link).empty() ? "." : folderOf(link);
    struct stat status;
    if (stat(folder.c_str(), &status) != 0)
        return true;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == geteuid() || linkStatus.st_uid == status.st_uid;
}

// Follows a chain of symbolic links to the path that is finally written, so
// that replacing the file leaves the links in place. With `guarded`, a link
// the system would not follow to write (see systemWouldFollow) stops the
// chain: false, with `refused` set.
bool followSymlinks(const char *path, std::string &target, bool guarded = false,
                    bool *refused = nullptr)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        if (guarded && !systemWouldFollow(target, status)) {
            if (refused != nullptr)
                *refused = true;
            errno = EACCES;
            return false;
        }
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

// The descriptor an output path names when it is one of the run's own open
// streams, /dev/stdout (1), /dev/stderr (2), /dev/fd/N or /proc/self/fd/N
// (N), however "." and ".." and slashes spell it; -1 for any other path.
// Such an output is written to the stream itself, at its place: opened again
// by its path it would be the file behind it, and replacing or truncating
// that file would lose what the stream held (a log the run appends to).
int streamOf(const char *path)
{
    const std::string lexical = lexicalPath(path);
    if (lexical == "/dev/stdout")
        return 1;
    if (lexical == "/dev/stderr")
        return 2;
    for (const char *folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(folder);
        if (lexical.compare(0, length, folder) != 0 || lexical.size() == length ||
            lexical.size() > length + 9)
            continue;
        int fd = 0;
        for (size_t i = length; i < lexical.size(); ++i) {
            if (lexical[i] < '0' || lexical[i] > '9')
                return -1;
            fd = fd * 10 + (lexical[i] - '0');
        }
        return fd;
    }
    return -1;
}

} // namespace

bool isPathSeparator(char c)
{
    return c == '/';
}

Refusal outputRefusal(const char *path)
{
    const int stream = streamOf(path);
    if (stream >= 0) {
        const int flags = fcntl(stream, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY)
            return Refusal();
        return Refusal("\nError, " + std::string(path) + " names the stream " +
                       std::to_string(stream) +
                       ", which this run was not given open for writing: open it for the run "
                       "(such as " + std::to_string(stream) + ">>FILE in the shell).\n\n");
    }
    std::string target;
    bool refused = false;
    if (!followSymlinks(path, target, true, &refused) && refused)
        return Refusal("\nError, " + std::string(path) +
                       " is reached through a symbolic link that another user made in a folder all "
                       "users can write to: it is not followed, as the system would not follow it "
                       "either.\n\n");
    struct stat status;
    if (stat(path, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ||
        isSinkDevice(status))
        return Refusal();
    return Refusal("\nError, " + std::string(path) + " is " + kindOf(status) +
                   ", not a regular file: an output is written as a regular file, or to the null "
                   "device.\n\n");
}

namespace {

std::string absoluteFrom(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr)
        return path;
    return std::string(current) + "/" + path;
}

} // namespace

WriteStatus resolveOutput(const char *path, PendingOutput &pending)
{
    pending.path = path;
    std::string target;
    if (path[0] == '\0') {
        errno = ENOENT;
        return WriteStatus::createFailed;
    }
    if (streamOf(path) >= 0) {
        pending.target = path;
        pending.device = true; // written to the stream as it stands, no undo
        return WriteStatus::ok;
    }
    if (!followSymlinks(path, target, true))
        return WriteStatus::createFailed;
    pending.target = absoluteFrom(target);
    struct stat status;
    if (stat(pending.target.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return WriteStatus::createFailed;
        pending.mode = modeForNewFile();
        return WriteStatus::ok;
    }
    if (S_ISREG(status.st_mode)) {
        pending.mode = status.st_mode & 07777;
        pending.existed = true;
        pending.owner = static_cast<long>(status.st_uid);
        pending.group = static_cast<long>(status.st_gid);
        pending.links = static_cast<unsigned long>(status.st_nlink);
        return WriteStatus::ok;
    }
    if (isSinkDevice(status)) {
        pending.device = true; // written in place when the run's files are put in place
        return WriteStatus::ok;
    }
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return WriteStatus::createFailed;
}

// The output's folder, open for the run. The steps name their files
// relative to it (openat, linkat, renameat, unlinkat), never by their path
// again, so that a folder of the path renamed, or swapped for a link, after
// the checks cannot send a file anywhere else.
struct OutputFolder {
    int fd = -1;
    OutputFolder() = default;
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;
    ~OutputFolder()
    {
        if (fd >= 0)
            close(fd);
    }
};

namespace {

// The descriptor a step's path is taken relative to, and the path to give
// with it: the file's own name in a held folder, else the path as it is.
int folderFd(const OutputFolder *in)
{
    return in != nullptr ? in->fd : AT_FDCWD;
}

std::string within(const OutputFolder *in, const std::string &path)
{
    return in != nullptr ? nameOf(path) : path;
}

} // namespace

bool holdFolder(PendingOutput &pending, const std::shared_ptr<OutputFolder> &already)
{
    std::shared_ptr<OutputFolder> held = already;
    if (held == nullptr) {
        const std::string folder = folderOf(pending.target);
        const char *opened = folder.empty() ? "." : folder.c_str();
        int opening = open(opened, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
        // A folder the user may write to and search but not list: a handle
        // for naming files in it is all the steps need.
        if (opening < 0 && errno == EACCES)
            opening = open(opened, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
        if (opening < 0)
            return false;
        held = std::make_shared<OutputFolder>();
        held->fd = opening;
    }
    const int fd = held->fd;
    // The final name, looked at again in the folder now held: it must still
    // be what the plan found there (no link, no file come or gone).
    struct stat status;
    const std::string name = nameOf(pending.target);
    if (fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || pending.existed)
            return false;
    } else if (S_ISLNK(status.st_mode)) {
        errno = ELOOP;
        return false;
    } else if (!S_ISREG(status.st_mode) || !pending.existed) {
        errno = EEXIST;
        return false;
    }
    pending.folder = held;
    return true;
}

namespace {

// A produced file's bytes into its descriptor; a device cannot go back.
class DescriptorSink final : public ByteSink {
public:
    DescriptorSink(int fd, bool seekable) : fd_(fd), seekable_(seekable) {}
    bool append(const uint8_t *data, size_t size) override
    {
        failed_ = failed_ || !writeAll(fd_, data, size);
        return !failed_;
    }
    bool overwrite(uint64_t offset, const uint8_t *data, size_t size) override
    {
        if (!seekable_)
            return true;
        while (size > 0) {
            const ssize_t written = pwrite(fd_, data, size, static_cast<off_t>(offset));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                failed_ = true;
                return false;
            }
            data += written;
            size -= static_cast<size_t>(written);
            offset += static_cast<uint64_t>(written);
        }
        return true;
    }

    bool failed() const { return failed_; }

private:
    int fd_;
    bool seekable_;
    bool failed_ = false;
};

// The output's bytes into fd: its own, or its producer's, made without the
// run's lock held. abandoned when the producer stopped with the sink whole.
WriteStatus writeBytes(int fd, const PendingOutput &pending, bool seekable, HeldOutputs &held)
{
    if (pending.produce == nullptr)
        return writeAll(fd, pending.data, pending.size) ? WriteStatus::ok : WriteStatus::writeFailed;
    DescriptorSink sink(fd, seekable);
    held.unlock();
    const bool made = (*pending.produce)(sink);
    const int cause = errno;
    held.lock();
    errno = cause;
    return made ? WriteStatus::ok : sink.failed() ? WriteStatus::writeFailed : WriteStatus::abandoned;
}

} // namespace

WriteStatus writeStaged(PendingOutput &pending, HeldOutputs &held)
{
    const OutputFolder *in = pending.folder.get();
    const int fd = openat(folderFd(in), within(in, pending.temporary).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return WriteStatus::createFailed;
    pending.staged = true;
    // A replaced file keeps its owner and group where the run may give them
    // (as root); otherwise the new file is the user's, as any file it makes.
    // The mode comes after: a change of owner clears the set-id bits.
    const bool otherOwner = pending.owner >= 0 && (static_cast<uid_t>(pending.owner) != geteuid() ||
                                                   static_cast<gid_t>(pending.group) != getegid());
    if (otherOwner &&
        fchown(fd, static_cast<uid_t>(pending.owner), static_cast<gid_t>(pending.group)) != 0) {
        // Not the run's to give: the new file is the user's.
    }
    if (fchmod(fd, static_cast<mode_t>(pending.mode)) != 0) {
        const int cause = errno;
        close(fd);
        removeFile(pending.temporary, in);
        pending.staged = false;
        errno = cause;
        return WriteStatus::createFailed;
    }
    const WriteStatus written = writeBytes(fd, pending, true, held);
    const bool ok = written == WriteStatus::ok && fsync(fd) == 0;
    const int cause = errno;
    const bool closed = close(fd) == 0;
    if (!ok || !closed) {
        removeFile(pending.temporary, in);
        pending.staged = false;
        errno = cause;
        return written == WriteStatus::abandoned ? written : WriteStatus::writeFailed;
    }
    return WriteStatus::ok;
}

WriteStatus writeDevice(PendingOutput &pending, HeldOutputs &held)
{
    const int stream = streamOf(pending.target.c_str());
    if (stream >= 0) {
        // What the run printed comes first, as it came first.
        std::fflush(stdout);
        pending.placed = writeAll(stream, pending.data, pending.size);
        return pending.placed ? WriteStatus::ok : WriteStatus::writeFailed;
    }
    const int fd = open(pending.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return WriteStatus::createFailed;
    const WriteStatus written = writeBytes(fd, pending, false, held);
    const int cause = errno;
    const bool closed = close(fd) == 0;
    pending.placed = written == WriteStatus::ok && closed;
    if (written != WriteStatus::ok)
        errno = cause;
    return pending.placed ? WriteStatus::ok
                          : written == WriteStatus::abandoned ? written : WriteStatus::writeFailed;
}

// A copy of the old bytes, with the old file's permissions, flushed to disk.
static bool copyOldBytes(const std::string &from, const std::string &to, mode_t mode,
                         const OutputFolder *folder)
{
    const int in = openat(folderFd(folder), within(folder, from).c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    const int out = openat(folderFd(folder), within(folder, to).c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = fchmod(out, mode) == 0;
    unsigned char buffer[65536];
    while (ok) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(out, buffer, static_cast<size_t>(got));
    }
    ok = ok && fsync(out) == 0;
    const int cause = errno;
    ok = (close(out) == 0) && ok;
    close(in);
    if (!ok) {
        unlinkat(folderFd(folder), within(folder, to).c_str(), 0);
        errno = cause;
    }
    return ok;
}

bool keepOldBytes(const PendingOutput &pending)
{
    const OutputFolder *in = pending.folder.get();
    if (!linksDisabledForTests() &&
        linkat(folderFd(in), within(in, pending.target).c_str(), folderFd(in),
               within(in, pending.backup).c_str(), 0) == 0)
        return true;
    return copyOldBytes(pending.target, pending.backup, static_cast<mode_t>(pending.mode), in);
}

bool replaceFile(const std::string &from, const std::string &to, const OutputFolder *in)
{
    return renameat(folderFd(in), within(in, from).c_str(), folderFd(in), within(in, to).c_str()) ==
           0;
}

bool removeFile(const std::string &path, const OutputFolder *in)
{
    return unlinkat(folderFd(in), within(in, path).c_str(), 0) == 0;
}

std::vector<std::string> namesInFolder(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *entries = opendir(folder.c_str());
    if (entries == nullptr)
        return names;
    while (const struct dirent *entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(entries);
    return names;
}

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(getpid());
}

bool writeDurably(const std::string &path, const std::string &text, bool create,
                  const OutputFolder *in)
{
    const int flags = create ? O_WRONLY | O_CREAT | O_EXCL : O_WRONLY | O_APPEND;
    const int fd = openat(folderFd(in), within(in, path).c_str(), flags | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    return ok;
}

void waitToBeStopped()
{
    for (;;)
        pause();
}

void pauseForAMoment()
{
    usleep(1000);
}

// A test's interrupt is a real signal here, which the entry's handler takes.
void registerStoppedRunEnd(StoppedRunEnd) {}

void stopForTests(bool kill, bool wait)
{
    ::kill(getpid(), kill ? SIGKILL : SIGINT);
    if (wait)
        waitToBeStopped();
}

namespace {

struct HeldLock {
    std::string path;
    int fd;
};
std::vector<HeldLock> heldLocks;

} // namespace

bool takeLock(const std::string &path, bool &held)
{
    held = false;
    for (const HeldLock &lock : heldLocks)
        if (lock.path == path)
            return true;
    // The file may be removed by the process that held it between this
    // open and the lock: only a lock on the file that is still at the path
    // counts.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return false;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            close(fd);
            held = busy;
            return false;
        }
        struct stat opened;
        struct stat there;
        if (fstat(fd, &opened) == 0 && lstat(path.c_str(), &there) == 0 &&
            opened.st_dev == there.st_dev && opened.st_ino == there.st_ino) {
            heldLocks.push_back({path, fd});
            return true;
        }
        close(fd);
    }
    return false;
}

namespace {

// Removes a lock file while it is still held, so that no one takes the
// removed file; only when the path still names it (its folder may have been
// moved, and another file be at the path now).
void removeHeldLock(const HeldLock &lock)
{
    struct stat held;
    struct stat there;
    if (fstat(lock.fd, &held) == 0 && lstat(lock.path.c_str(), &there) == 0 &&
        held.st_dev == there.st_dev && held.st_ino == there.st_ino)
        unlink(lock.path.c_str());
}

} // namespace

void releaseLocks()
{
    for (const HeldLock &lock : heldLocks) {
        removeHeldLock(lock);
        close(lock.fd);
    }
    heldLocks.clear();
}

void releaseLock(const std::string &path)
{
    for (size_t i = 0; i < heldLocks.size(); ++i) {
        if (heldLocks[i].path == path) {
            removeHeldLock(heldLocks[i]);
            close(heldLocks[i].fd);
            heldLocks.erase(heldLocks.begin() + static_cast<long>(i));
            return;
        }
    }
}

static pthread_mutex_t runMutex = PTHREAD_MUTEX_INITIALIZER;

void lockRunMutex()
{
    pthread_mutex_lock(&runMutex);
}

void unlockRunMutex()
{
    pthread_mutex_unlock(&runMutex);
}

std::string caseFolded(const std::string &text)
{
    // The C library's Unicode tables, through a locale of its own: the
    // program's locale stays "C", which the reports' numbers are written in.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string folded;
    for (size_t i = 0; i < text.size();) {
        wchar_t wide = 0;
        std::mbstate_t state = {};
        size_t length = static_cast<size_t>(-1);
        if (utf8 != static_cast<locale_t>(0)) {
            const locale_t previous = uselocale(utf8);
            length = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
            if (length != static_cast<size_t>(-1) && length != static_cast<size_t>(-2) &&
                length != 0) {
                wide = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(wide), utf8));
                char bytes[8];
                std::mbstate_t out = {};
                const size_t written = std::wcrtomb(bytes, wide, &out);
                if (written != static_cast<size_t>(-1))
                    folded.append(bytes, written);
                else
                    folded.append(text, i, length);
            }
            uselocale(previous);
        }
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
            // Not UTF-8 here (or no UTF-8 locale): the byte, ASCII upper-cased.
            folded += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
            length = 1;
        }
        i += length;
    }
    return folded;
}

std::string fileKey(const char *path)
{
    std::string followed;
    if (!followSymlinks(path, followed))
        followed = path;
    struct stat status;
    if (stat(followed.c_str(), &status) == 0)
        return "file " + std::to_string(static_cast<unsigned long long>(status.st_dev)) + " " +
               std::to_string(static_cast<unsigned long long>(status.st_ino));
    return "name " + resolvedNewPath(followed);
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

const char *helpOptionNames()
{
    return "--help (or -h)";
}

const char *manualName()
{
    return "README.md";
}

std::string asPlatformText(const std::string &text)
{
    return text;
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
