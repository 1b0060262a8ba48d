// The steps every safe write is made of, for the writers in file_io.cpp:
// each platform stages the new bytes in a temporary file beside the output,
// keeps the old bytes under a backup name, puts the new file in place, and
// gives the means to find and clear what a stopped run left. The writers
// choose every name themselves, so that a record of a run's moves can list
// them before any is made. Used only inside common/.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform.h"

// The folder an output is written in, held open for the run where the
// platform can (POSIX: a descriptor that every step of the write works
// relative to), so that a folder swapped for another, or for a link, once it
// was checked changes nothing: the files land in the folder that was checked.
// None where the platform holds none (Windows): the steps then use the paths.
struct OutputFolder;

struct PendingOutput {
    std::string path;      // as the run names it, for its messages
    std::string target;    // the file finally written (links followed), absolute
    std::string temporary; // the new bytes, whole, beside it; empty for a device
    std::string backup;    // the old bytes, kept until the run is done; empty when none
    bool existed = false;  // a file was there before
    bool device = false;   // the null device: written in place, no undo
    bool staged = false;   // the temporary file exists
    bool keptOld = false;  // the backup exists
    bool placed = false;   // the new file is in place
    unsigned mode = 0;     // the permission bits the new file gets (POSIX)
    long owner = -1;       // the replaced file's owner and group, which the new one keeps
    long group = -1;       // when the run may give them (POSIX, as root); -1: none
    unsigned long links = 1; // the replaced file's names (hard links), its own included
    const unsigned char *data = nullptr;
    size_t size = 0;
    const ByteProducer *produce = nullptr; // when set, makes the bytes instead of data
    std::shared_ptr<OutputFolder> folder; // held by holdFolder, once the folder exists
};

// Finds what writing to `path` writes: `target` (links followed, absolute),
// whether a file is there and the permissions the new one keeps, or that it
// is the null device. createFailed for a folder or anything else that is not
// a regular file, and for a path that cannot be resolved.
WriteStatus resolveOutput(const char *path, PendingOutput &pending);

// Opens the target's folder for the rest of the run (see OutputFolder), or
// takes `held`, the folder another output of the run holds already, and
// checks the final name again relative to it: false, with the system's
// cause, when the folder cannot be opened, or the name has since become a
// link or something else than what resolveOutput found there.
bool holdFolder(PendingOutput &pending, const std::shared_ptr<OutputFolder> &held);

// The run's one lock over its writes (see OutputsLock below), as the caller
// holds it.
class OutputsLock;
using HeldOutputs = std::unique_lock<OutputsLock>;

// Creates `temporary` (which must not exist yet), writes the bytes (or lets
// the producer make them, with the run's lock, `held`, let go of meanwhile),
// flushes them to disk and closes it; on a failure the file is removed again
// (abandoned when the producer stopped of its own).
WriteStatus writeStaged(PendingOutput &pending, HeldOutputs &held);

// Writes the bytes to the null device (a producer's as writeStaged does).
WriteStatus writeDevice(PendingOutput &pending, HeldOutputs &held);

// Keeps the target's old bytes under `backup` while the target stays where
// it is: a second hard link, or where the file system has none, a copy
// flushed to disk. So the output is never missing, not even for a moment.
bool keepOldBytes(const PendingOutput &pending);

// Renames `from` over `to`, replacing it in one step. With `in`, both are
// files of that held folder, and only their names are used, relative to it.
bool replaceFile(const std::string &from, const std::string &to,
                 const OutputFolder *in = nullptr);

// Removing a file (with `in`, by its name in that held folder); making a
// folder; removing a file or an empty folder. False when it cannot be done.
bool removeFile(const std::string &path, const OutputFolder *in = nullptr);
bool makeFolder(const char *path);
bool removePath(const char *path);

// Whether a character ends a folder in a path: / everywhere, and on Windows
// a backslash too.
bool isPathSeparator(char c);

// The names in a folder ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> namesInFolder(const std::string &folder);

// The running process's id, which the names of its files carry for the
// user's eyes (whether a run is still going is told by its locks alone).
unsigned long currentProcessId();

// Writes a small text file and flushes it to disk: made new (never over an
// existing file) when `create`, appended to otherwise. With `in`, the file
// is named relative to that held folder, as for removeFile.
bool writeDurably(const std::string &path, const std::string &text, bool create,
                  const OutputFolder *in = nullptr);

// The system's own words for why the last step failed ("No space left on
// device").
std::string lastFailure();

// Whether the tests ask the writer to behave as on a file system without
// hard links (KEXO_DEBUG_NO_LINKS set).
bool linksDisabledForTests();

// Takes the lock file at `path` for this process until releaseLocks: false
// with `held` when another process holds it, false without it when it
// cannot be made (a folder the user cannot write: the write itself fails
// then). The lock is the system's (POSIX: flock on the open file; Windows:
// the file open without sharing), held as long as the file is open: a lock
// whose process has ended in any way is free again, whatever process id it
// had or has now, in any PID namespace and after a restart.
bool takeLock(const std::string &path, bool &held);

// Lets go of every lock this process took, or of one, removing their files.
void releaseLocks();
void releaseLock(const std::string &path);

// The run's one lock over its writes: held while the files are put in place,
// so that an interrupt waits for that step to end. Taken only through
// std::lock_guard or std::unique_lock, so that a step that fails, by running
// out of memory too, lets go of it.
class OutputsLock {
public:
    void lock();
    void unlock();
    // Whether the calling thread holds it.
    bool heldHere() const;
};
extern OutputsLock outputsLock;

// The platform's mutex under OutputsLock, for it alone.
void lockRunMutex();
void unlockRunMutex();

// What an interrupt does, from the platform's interrupt handler: waits until
// no file is being put in place (taking the run's lock, unless its own
// thread holds it already), removes what the run staged (its
// temporaries, its record, the folders it made) and lets go of its locks;
// the refusal (of the kind interrupted) says what became of the run's files,
// naming `cause`. The handler prints it and ends the process at once.
Refusal stopRun(const char *cause);

// How the platform's entry ends a run an interrupt stopped (stopRun, its
// refusal printed, the process ended with `status`), registered by the entry
// where the tests' interrupt cannot raise a real one (Windows), so that it
// ends the run the same way; none until the entry registers it.
using StoppedRunEnd = void (*)(const char *cause, int status);
void registerStoppedRunEnd(StoppedRunEnd end);

// Names the running program (from its first argument) for the record of
// its moves, which a later run reports.
void nameRunningProgram(const char *argument);

// Waits until the interrupt being handled ends the process.
void waitToBeStopped();

// Lets other threads run for about a millisecond.
void pauseForAMoment();

// The tests' stop at a chosen step: ends the process as SIGKILL would
// (`kill`), or interrupts it as Ctrl-C does and, with `wait`, waits for the
// interrupt to end it.
void stopForTests(bool kill, bool wait);
