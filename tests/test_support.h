// Helpers for the black-box tests: a fresh temporary folder per test, and a
// way to run a built program in it and capture what it does.
#pragma once

#include <string>
#include <vector>

#include "../tools/fixtures.h"

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

    // Writes a file in the folder; fails the test when it cannot.
    void write(const std::string &name, const Bytes &bytes) const;
    void writeText(const std::string &name, const std::string &text) const;
    // The whole content of a file in the folder; fails the test when missing.
    Bytes read(const std::string &name) const;
    bool exists(const std::string &name) const;
    // Names of all entries in the folder, sorted.
    std::vector<std::string> entries() const;
    // Removes everything in the folder.
    void clear() const;

private:
    std::string path_;
};

// Names of all entries in a folder, sorted.
std::vector<std::string> folderEntries(const std::string &folder);

struct RunOptions {
    long fileSizeLimit = -1;    // RLIMIT_FSIZE in bytes for the child, -1 for none
    bool ignoreXfsz = true;     // with a limit: ignore SIGXFSZ, so writes fail with EFBIG
    int uid = -1;               // run as this user (and its group), -1 for the caller's
    // Changes to the child's environment: "NAME=value" sets, "NAME" unsets.
    std::vector<std::string> environment;
    // Ends the child (SIGALRM) when it runs longer than this; 0 for no limit.
    unsigned timeoutSeconds = 0;
    // Standard output goes to this file instead of being captured ("" keeps it).
    std::string stdoutPath;
};

struct RunResult {
    std::string out;
    std::string err;
    int exitStatus = -1;        // -1 when the program was ended by a signal
    int signal = 0;
    long peakKilobytes = 0;     // the child's largest resident size
};

// A printed report with the console's wrapping undone: the programs break a
// line longer than 79 columns between words and start each following piece
// two spaces past the line's own indent, so "\n" and two more spaces than
// the line began with join back to one space. For tests that look for a
// whole report line.
std::string unwrapped(const std::string &report);

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &workingDir, const RunOptions &options = RunOptions());

// The unprivileged user (nobody) the tests give files to and run programs as.
constexpr int kOtherUser = 65534;

// Options under which the system's permission checks apply to the program:
// as kOtherUser when the tests run as root, who may read and write anything.
RunOptions checkedBySystemPermissions();

// A build of the two programs that the black-box tests run: the native one,
// or the Windows .exe files under a launcher (wine).
struct Target {
    bool windows = false;
    std::string launcher; // run in front of the program, "" for none
    std::string converter;
    std::string patcher;
    std::string encoder; // WAV2DMC
    std::string player;  // NSF2WAV
};

// The build under test: the Windows one, run under wine, when
// KEXO_WINDOWS_PROGRAMS names the folder of its .exe files (which also holds
// its wine prefix); otherwise the native programs of this build.
const Target &testTarget();
// The Windows helper that holds a file open without sharing.
std::string holdFileHelper();
// The native programs of this build, whatever the build under test.
const Target &nativeTarget();

enum class Program { converter, patcher, encoder, player };

// Runs one of the target's programs. On Windows standard output is in text
// mode: every "\n" must arrive as "\r\n" (the run fails otherwise), and
// `out` holds it as "\n", so that one expected text serves both builds.
RunResult runTarget(const Target &target, Program program, const std::vector<std::string> &args,
                    const std::string &workingDir, const RunOptions &options = RunOptions());

// Runs a program of the build under test.
RunResult run(Program program, const std::vector<std::string> &args,
              const std::string &workingDir, const RunOptions &options = RunOptions());

// For the cases that only one platform has: symbolic links, mode bits and
// signals on POSIX; device names, sharing and drive paths on Windows.
#define SKIP_UNLESS_POSIX_BUILD(why)                                                             \
    do {                                                                                         \
        if (testTarget().windows)                                                                \
            GTEST_SKIP() << "POSIX only: " << (why);                                             \
    } while (0)
#define SKIP_UNLESS_WINDOWS_BUILD(why)                                                           \
    do {                                                                                         \
        if (!testTarget().windows)                                                               \
            GTEST_SKIP() << "Windows only: " << (why);                                           \
    } while (0)

// A file's path in a folder as the build under test writes it in reports
// and lists: "kit/kick.dmc", and on Windows "kit\\kick.dmc".
std::string inFolder(const std::string &folder, const std::string &name);

// A sample list as the build under test writes it: a line for each name,
// ending in "\n", and on Windows in "\r\n", with the UTF-8 mark first when
// a name is not ASCII (for Notepad).
std::string listText(const std::vector<std::string> &names);

// The refusal of every program to read something that is not a regular
// file: `kind` is "a folder", "a FIFO (a named pipe)", "a device", ...
std::string notAFile(const std::string &path, const std::string &kind);

// The system's reason that the programs' own messages give after a path:
// ": " and the system's words, which differ between the two builds.
enum class Cause { noSuchFile, noSuchFolder, folderInTheWay, fileTooLarge, noSpace, denied };
std::string because(Cause cause);

// What KEXO2NSF must write, built from its inputs independently of the
// program: the template, three cleared and refilled 32-byte text fields at
// 14, 46 and 78 (texts cut to 31 characters), the save at 8320, and whatever
// the ROM holds of its 14063 bytes from 117008, at 18816.
Bytes expectedNsf(const Bytes &templ, const Bytes &save, const std::vector<std::string> &texts,
                  const Bytes &rom);
