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
};

struct RunResult {
    std::string out;
    std::string err;
    int exitStatus = -1;        // -1 when the program was ended by a signal
    int signal = 0;
};

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &workingDir, const RunOptions &options = RunOptions());

// What KEXO2NSF must write, built from its inputs independently of the
// program: the template, three cleared and refilled 32-byte text fields at
// 14, 46 and 78 (texts cut to 31 characters), the save at 8320, and whatever
// the ROM holds of its 14063 bytes from 117008, at 18816.
Bytes expectedNsf(const Bytes &templ, const Bytes &save, const std::vector<std::string> &texts,
                  const Bytes &rom);
