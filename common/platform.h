// The one boundary between the programs and the operating system: the
// program entry, opening, measuring and reading inputs, and writing an output
// file so that it is either complete or not changed at all. Each platform has
// its own implementation (posix/, windows/); everything here speaks UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "refusal.h"

// Each program defines this instead of main. The platform's entry calls it
// with the arguments as UTF-8 (on Windows, converted from the UTF-16 command
// line), through runProgramMain, and returns its status as the process's
// exit status.
int programMain(int argc, char **argv);

// Runs programMain the same way on every platform: a run that runs out of
// memory says so and exits 1 instead of aborting, and a run whose report
// could not be written in full to standard output (a full disk, a closed
// pipe) exits 1 whatever programMain returned; the files it wrote stay,
// since each is whole.
int runProgramMain(int argc, char **argv);

// Whether an argument asks for the usage: --help and -h everywhere, and /?
// on Windows, as its own programs take it.
bool isHelpOption(const char *argument);
// The options isHelpOption takes, as a usage names them: "--help (or -h)",
// and on Windows "--help (or -h or /?)".
const char *helpOptionNames();

// The user's manual as this platform's package names it, for a usage that
// points to it: "README.md" (on Windows, whose zip holds plain text,
// "README.txt").
const char *manualName();

// A text file as this platform's editors expect it, from UTF-8 with "\n"
// line ends: unchanged on POSIX systems; on Windows with "\r\n" line ends,
// and with the UTF-8 mark at its start when it holds anything but ASCII, so
// that Notepad (older ones too) shows its names as they are.
std::string asPlatformText(const std::string &text);

// Opens a path for binary reading. Only a regular file is opened: a folder,
// a FIFO, a device or a socket has no size and no fixed bytes to read (a
// FIFO without a writer would block the run for ever), and is refused
// without waiting; nonFileKind says which it was. Returns nullptr when the
// path cannot be opened, with the system's code for the cause in
// lastSystemError(). The stream is unbuffered: data
// files are read whole or in one large piece, straight into place.
FILE *openInputFile(const char *path);

// Opens a path for reading text a character or a line at a time: buffered,
// in the C runtime's text mode (on Windows, CRLF arrives as one newline).
// Only a regular file is opened, as for openInputFile.
FILE *openTextFile(const char *path);

// What stands at `path` when it is something other than a regular file, in
// the user's words: "a folder", "a FIFO (a named pipe)", "a device", "a
// socket" (on Windows "a folder" or "a device or a pipe"). Empty for a
// regular file, or when nothing is there.
std::string nonFileKind(const char *path);

// Why `path` could not be opened for reading: when something other than a
// regular file stands there, "\nError, PATH is a FIFO (a named pipe), not a
// file.\n\n"; otherwise
// `otherwise`, the program's own words, with `systemError`; a refusal of
// the kind inputUnreadable either way.
Refusal inputRefusal(const char *path, std::string otherwise, unsigned long systemError = 0);

// The code the system gave for the last call that failed (errno; on Windows
// GetLastError()).
unsigned long lastSystemError();

// The system's own words for one of its error codes, in English whatever the
// user's language, without a final full stop: "No space left on device",
// "Permission denied" (on Windows "There is not enough space on the disk",
// "Access is denied"). Empty for 0.
std::string describeSystemError(unsigned long code);

// The system's reason as the project's messages add it after a path: ": "
// and describeSystemError(code); empty for 0.
std::string becauseOf(unsigned long code);

// The size of the stream's file: where its end is (for a regular file, the
// size the file system reports). The stream is left at its start, so that
// the next read begins with the first byte. The count is 64 bits wide, so a
// file of 4 GiB or more keeps its true size. A stream without a size (a
// pipe) gives UINT64_MAX, which every size check refuses.
uint64_t getFileSize(FILE *stream);

// Moves an input stream to an absolute 64-bit offset. False when it cannot.
bool seekInputFile(FILE *stream, uint64_t offset);

// Reads exactly `count` bytes. False when the stream ends early or fails.
bool readExactly(FILE *stream, void *destination, size_t count);

// Closes an input stream; the result is of no interest to a reader.
void closeInputFile(FILE *stream);

enum class ReadStatus { ok, cannotOpen, cannotRead, noMemory, tooLarge };

struct ReadResult {
    ReadStatus status = ReadStatus::ok;
    unsigned long systemError = 0; // the system's code for the cause; 0 when it gave none
    bool ok() const { return status == ReadStatus::ok; }
};

// The whole content of a file: opened with openInputFile, measured and read
// in full. A file without a size (a pipe) cannot be read this way, nor one
// larger than `largest` bytes (tooLarge, nothing read).
ReadResult readWholeFile(const char *path, std::vector<uint8_t> &bytes,
                         uint64_t largest = SIZE_MAX / 2);

// A line of a text file as UTF-8. On POSIX systems the bytes are taken as
// they are. On Windows a line that is valid UTF-8 is taken as it is, and any
// other line is read in the system's ANSI code page, as older editors wrote
// it; a line of n bytes becomes at most 3n bytes.
std::string textLineToUtf8(const char *line);

// Where the installed programs look for a data file that the current folder
// does not hold (the NSF template, which comes with the tracker and not with
// these tools): on POSIX systems $XDG_DATA_HOME/kexo-tools/<name>, or
// ~/.local/share/kexo-tools/<name> when that variable is unset, empty or not
// absolute; on Windows the folder that holds the running program, where the
// tools are unpacked. Empty when there is no such place (no home folder).
std::string userDataFile(const char *name);

// The refusal of `path` as an output, when something other than a regular
// file, a folder or the null device stands there (a FIFO, a socket, another
// device), as "\nError, PATH is a FIFO (a named pipe), not a regular file: an
// output is written as a regular file, or to the null device.\n\n", and the
// platform's own refusals (POSIX: a link another user made in a shared
// folder; Windows: a name it would change or send to a device). No refusal
// otherwise. The programs ask this of every output before any work.
// On POSIX systems /dev/full counts as the null device does (written in
// place), so that a run can be shown a full disk; and the run's own streams,
// /dev/stdout, /dev/stderr and /dev/fd/N, are written as the streams they
// are, at their place (a log opened with >> is appended to, never truncated
// or replaced), whatever stands behind them: refused only when the run was
// not given the stream open for writing.
Refusal outputRefusal(const char *path);

// Finds what runs that were stopped before they could clean up (killed, or
// the power lost) left in the folders of `paths`, and puts it right before
// this run reads or writes there: a run stopped while its files were being
// put in place is undone from the record of its moves it kept beside them,
// one stopped after they were all in place is finished, and the temporary
// files of a run that no longer holds its locks are removed. Each
// repair is said on standard output; one that cannot be made is said too,
// and its record kept for the next run. Returns what is said of the repairs
// (notes, and errors for a repair that could not be made), for the program
// to print; empty when nothing was left.
std::string recoverStoppedRuns(const std::vector<std::string> &paths);

// Whether anything is at a path (a file, a folder, a link).
bool pathExists(const char *path);

// Whether writing to `a` and to `b` would write the same file, by this
// platform's own rules. POSIX: the same file when both exist (the same device
// and inode, so hard links and symbolic links count), or else the same path
// once links are followed and ".", ".." and repeated slashes are resolved.
// Windows: the same file when both exist (the same volume and file index),
// or else the same full path compared without regard to case, as the file
// system compares names (all of Unicode, not ASCII alone).
bool sameFile(const char *a, const char *b);

// A UTF-8 text with its case folded as Windows' file systems compare names:
// each character upper-cased by Unicode's rules (Windows: the system's own
// table; elsewhere the C library's, in its UTF-8 locale), so that two names
// one Windows folder cannot hold apart fold to one text on every platform.
std::string caseFolded(const std::string &text);

// A text two paths share exactly when sameFile calls them the same file, so
// that many paths are compared by sorting their keys, one look at the file
// system each.
std::string fileKey(const char *path);

// The folders of `path` that do not exist yet, the outermost first: what
// must be made so that `path` is a folder ("a", "a/b", "a/b/c" for a/b/c
// when only the current folder exists).
std::vector<std::string> missingFolders(const char *path);

// Where the bytes of a file made while it is written go: appended in turn,
// and put over bytes appended before (a header whose sizes are known only at
// the end; on the null device this does nothing). Each is false when the
// system refused the bytes.
class ByteSink {
public:
    virtual bool append(const uint8_t *data, size_t size) = 0;
    virtual bool overwrite(uint64_t offset, const uint8_t *data, size_t size) = 0;

protected:
    ~ByteSink() = default;
};

// Makes a file's bytes into the sink, as it works them out, so that a long
// output need not be held in memory; false when it stops without the whole
// file: a sink that refused bytes, or a reason of the producer's own, which
// its caller keeps.
using ByteProducer = std::function<bool(ByteSink &)>;

// One file a run writes, whole: its bytes, or (when `produce` is set) the
// producer that makes them into its temporary file.
struct OutputFile {
    std::string path;
    std::vector<uint8_t> bytes;
    ByteProducer produce = nullptr;
};

// Claims the files a run will write, before any work, so that two runs never
// write one file at once: a lock file beside each (".NAME.kexo-lock"), held
// until the run ends. The `folders` the run is to make (the outermost first)
// are made first, so that two runs into one new folder take the same locks;
// they go again when the run writes nothing into them. When another run that
// is still running holds one, refuses with "\nError, another run is writing
// PATH: run one at a time into the same files.\n\n". Runs that write
// different files, in one folder or not, do not wait for each other; the
// lock of a run that ended without letting go of it (killed) is free, and
// taken over. The locks are what tells a later run whether this one is still
// going (recoverStoppedRuns), never its process id.
Refusal claimOutputs(const std::vector<std::string> &folders,
                     const std::vector<std::string> &paths);

// Lets go of the claimed files, and removes the claim's folders where they
// are empty (runProgramMain does so as the run ends).
void letGoOfOutputs();

enum class WriteStatus {
    ok,
    createFailed, // an output, its temporary file or a folder could not be made
    writeFailed,  // writing, flushing, closing or replacing failed
    abandoned,    // a producer stopped for a reason of its own (see ByteProducer)
};

// How a write of a run's files went. When it failed: the file or folder it
// failed at, the system's code for the cause, and the files an undo could
// not put back, each with its own cause (empty when every file is as it was
// before the run). When it went through: what the run says of it (a replaced
// file whose other names keep the old bytes), for the program to print.
struct WriteResult {
    WriteStatus status = WriteStatus::ok;
    std::string path;
    unsigned long systemError = 0;
    std::vector<std::string> unrestored;
    std::string notes;
    bool ok() const { return status == WriteStatus::ok; }
};

// Writes a run's whole output, all or nothing: the missing `folders` are made
// (the outermost first), every file is written to a temporary file beside it
// and flushed, and only when all are whole are they put in place (links
// followed, so that a link stays and its file gets the bytes; permissions
// kept; the null device and the run's own streams written in place). One file and no folder is the
// plain case: its temporary file replaces it in one rename, so a failure
// leaves the path exactly as it was. See the implementations for each
// platform's rules on links, permissions, read-only files and files held
// open by other programs. Before anything is put in place, a record of the moves
// is kept beside the files, so that a run stopped in the middle is undone by
// the next (recoverStoppedRuns); an interrupt waits until every file is in
// place. When any step fails, everything already done is undone: files put
// in place get their old contents back (or are removed when they were new),
// temporary files and the folders made are removed. Two entries of `files`
// must not be the same file (see sameFile). A file with a producer is made
// into its temporary file by it, without the run's lock held (an interrupt
// meanwhile removes the temporary file); when it stops, nothing is put in
// place.
WriteResult writeAllOrNothing(const std::vector<std::string> &folders,
                              const std::vector<OutputFile> &files);

// The last part of a path: the file's own name, without its folders (on
// Windows a backslash and a drive's colon end a folder too).
std::string fileNameOf(const char *path);

// A file beside `path`, in its folder as `path` writes it, named as it is
// less its extension (the part from its last dot, when that is not its
// first character) and then `ending`: what a program makes of a file given
// alone, as Explorer gives one dropped on it ("sounds/kick.wav" and
// "-preview.wav" make "sounds/kick-preview.wav").
std::string besideAs(const std::string &path, const char *ending);

// A file's path in a folder as the user wrote the folder, joined with this
// platform's own separator: on Windows the folder's slashes become
// backslashes too, so that a path never mixes the two.
std::string pathInFolder(const std::string &folder, const std::string &name);

// The files a sound argument names. On Windows, where cmd leaves * and ? to
// the program, a pattern holding them becomes the names of the files that
// match it (not folders), in name order as Explorer and dir sort them, each
// with the pattern's folder; false when none matches. Elsewhere the shell
// has expanded patterns before the program starts: the argument is its own
// one name.
bool expandPattern(const char *argument, std::vector<std::string> &names);
