// Both programs against hostile conditions: a file-size limit while writing,
// unreadable inputs, inputs that are folders or FIFOs, a report that cannot
// be written, and oversized sample lists.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const char kCannotCreate[] = "\nError creating output file.\n\n";

class Robustness : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("ROZEZUZ.BIN", makeTemplate());
        dir.write("song.sav", save);
        dir.write("kexo.nes", rom);
        dir.write("a.dmc", toneSample(300));
        dir.writeText("list.txt", "a.dmc\n");
    }

    RunResult convert(const std::string &output, const RunOptions &options = RunOptions())
    {
        return run(Program::converter, {"song.sav", output, "n", "c", "r"}, dir.path(), options);
    }

    RunResult patch(const std::string &output, const RunOptions &options = RunOptions())
    {
        return run(Program::patcher, {"list.txt", output}, dir.path(), options);
    }

    TempDir dir;
    Bytes save = makeSave();
    Bytes rom = makeRom(kExampleRomSize);
};

// A file-size limit (ulimit -f) that the output passes is a failed write like
// a full disk: the program says so and exits 1 instead of dying by SIGXFSZ,
// and leaves the previous output and no other file.
TEST_F(Robustness, AFileSizeLimitIsAFailedWriteThatLeavesThePreviousOutput)
{
    SKIP_UNLESS_POSIX_BUILD("SIGXFSZ");
    RunOptions limited;
    limited.fileSizeLimit = 20000; // below both outputs' sizes
    limited.ignoreXfsz = false;    // SIGXFSZ as a shell leaves it: it would end the process

    dir.write("old.nsf", patternBytes(5000, 3));
    // Copies of the inputs, which themselves are no output of KEXO2NSF.
    dir.write("copy.sav", save);
    dir.write("copy.nes", rom);
    const std::vector<std::string> before = dir.entries();
    for (const char *output : {"copy.sav", "old.nsf", "copy.nes"}) {
        SCOPED_TRACE(output);
        const Bytes previous = dir.read(output);
        const RunResult result = convert(output, limited);
        EXPECT_EQ(0, result.signal);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(kCannotCreate, result.out);
        EXPECT_TRUE(dir.read(output) == previous);
    }
    for (const char *output : {"kexo.nes", "old.nsf"}) {
        SCOPED_TRACE(output);
        const Bytes previous = dir.read(output);
        const RunResult result = patch(output, limited);
        EXPECT_EQ(0, result.signal);
        EXPECT_EQ(1, result.exitStatus);
        const std::string refusal = std::string("\n\nError, could not write output file, ") + output +
                                    because(Cause::fileTooLarge) + "\n\n";
        ASSERT_GE(result.out.size(), refusal.size());
        EXPECT_EQ(refusal, result.out.substr(result.out.size() - refusal.size()));
        EXPECT_TRUE(dir.read(output) == previous);
    }
    EXPECT_TRUE(dir.read("song.sav") == save);
    EXPECT_TRUE(dir.read("kexo.nes") == rom);
    EXPECT_EQ(before, dir.entries()) << "no temporary file is left";
}

// A full disk (/dev/full, which takes no byte): DCM2KEXO says why its write
// failed, in the system's words; KEXO2NSF's refusal stays the tracker's own.
TEST_F(Robustness, AFullDiskIsAFailedWriteWithItsReason)
{
    SKIP_UNLESS_POSIX_BUILD("/dev/full");
    const std::vector<std::string> before = dir.entries();
    RunResult result = convert("/dev/full");
    EXPECT_EQ(kCannotCreate, result.out);
    EXPECT_EQ(1, result.exitStatus);
    result = patch("/dev/full");
    const std::string refusal =
        "\n\nError, could not write output file, /dev/full: No space left on device\n\n";
    ASSERT_GE(result.out.size(), refusal.size()) << result.out;
    EXPECT_EQ(refusal, result.out.substr(result.out.size() - refusal.size()));
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ(before, dir.entries());
}

TEST_F(Robustness, UnreadableInputsAreReportedAndNothingIsWritten)
{
    SKIP_UNLESS_POSIX_BUILD("mode bits and another uid");
    // As root the programs run as an unprivileged user.
    const RunOptions options = checkedBySystemPermissions();
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
    // The programs run from a copy in the folder, reachable for that user.
    const std::string converter = dir.file("KEXO2NSF");
    const std::string patcher = dir.file("DCM2KEXO");
    std::filesystem::copy_file(nativeTarget().converter, converter);
    std::filesystem::copy_file(nativeTarget().patcher, patcher);

    const struct {
        const char *program;
        const char *unreadable;
        std::string message;
    } cases[] = {
        {"KEXO2NSF", "ROZEZUZ.BIN", "\nError, could not open ROZEZUZ.BIN\n\n"},
        {"KEXO2NSF", "song.sav", "\nError, could not find specified .SAV file.\n\n"},
        {"KEXO2NSF", "kexo.nes",
         "\nError, could not find KEXO ROM - it's required for patching current sample set into "
         "NSF.\n\n"},
        {"DCM2KEXO", "list.txt", "\n\nError, could not open sample list list.txt\n\n"},
        {"DCM2KEXO", "a.dmc",
         "\nJust checking that your samples will all fit!\n\n\nError, could not open file "
         "a.dmc\n\n"},
        {"DCM2KEXO", "kexo.nes",
         "\nJust checking that your samples will all fit!\n\na.dmc : addr:0 size=300\n\nMaximum "
         "bank size: 13568\nYour bank size: 300\n\nBank size is OK\n\nPATCHING ROM : "
         "KEXO.NES\n\n\n\nError, could not find KEXO ROM, kexo.nes\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " with " + c.unreadable + " unreadable");
        ASSERT_EQ(0, chmod(dir.file(c.unreadable).c_str(), 0));
        const std::vector<std::string> before = dir.entries();
        const bool isConverter = std::string(c.program) == "KEXO2NSF";
        const RunResult result =
            isConverter
                ? runProgram(converter, {"song.sav", "out", "n", "c", "r"}, dir.path(), options)
                : runProgram(patcher, {"list.txt", "out"}, dir.path(), options);
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
        ASSERT_EQ(0, chmod(dir.file(c.unreadable).c_str(), 0644));
    }
}

TEST_F(Robustness, RomThatIsAFolderIsReportedByThePatcher)
{
    ASSERT_EQ(0, unlink(dir.file("kexo.nes").c_str()));
    ASSERT_EQ(0, mkdir(dir.file("kexo.nes").c_str(), 0755));
    const RunResult result = patch("out.nes");
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_NE(std::string::npos, result.out.find(notAFile("kexo.nes", "a folder")));
    EXPECT_FALSE(dir.exists("out.nes"));
}

TEST_F(Robustness, TenThousandLineListStopsAtTheTableLimit)
{
    std::string list;
    for (int i = 0; i < 10000; ++i)
        list += "a.dmc\n";
    dir.writeText("list.txt", list);
    const RunResult result = patch("out.nes");
    EXPECT_EQ(1, result.exitStatus);
    const std::string limit = "\nError, too many samples: the bank holds at most 63 samples.\n\n";
    ASSERT_GE(result.out.size(), limit.size());
    EXPECT_EQ(limit, result.out.substr(result.out.size() - limit.size()));
    EXPECT_NE(std::string::npos, result.out.find("a.dmc : addr:48A8 size=300\n")) << "sample 63";
    EXPECT_FALSE(dir.exists("out.nes"));
}

// A FIFO with no writer would hold a program that opens it for ever: each
// input is refused as what it is, at once, and nothing is written.
TEST_F(Robustness, FifosAreRefusedWithoutWaiting)
{
    SKIP_UNLESS_POSIX_BUILD("FIFOs are POSIX files");
    const struct {
        Program program;
        const char *input;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {Program::converter, "song.sav", {"song.sav", "out", "n", "c", "r"},
         notAFile("song.sav", "a FIFO (a named pipe)")},
        {Program::converter, "ROZEZUZ.BIN", {"song.sav", "out", "n", "c", "r"},
         notAFile("ROZEZUZ.BIN", "a FIFO (a named pipe)")},
        {Program::converter, "kexo.nes", {"song.sav", "out", "n", "c", "r"},
         notAFile("kexo.nes", "a FIFO (a named pipe)")},
        {Program::patcher, "list.txt", {"list.txt", "out"},
         notAFile("list.txt", "a FIFO (a named pipe)")},
        {Program::patcher, "a.dmc", {"list.txt", "out"},
         "\nJust checking that your samples will all fit!\n\n" +
             notAFile("a.dmc", "a FIFO (a named pipe)")},
    };
    RunOptions bounded;
    bounded.timeoutSeconds = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(0, unlink(dir.file(c.input).c_str()));
        ASSERT_EQ(0, mkfifo(dir.file(c.input).c_str(), 0644));
        const std::vector<std::string> before = dir.entries();
        const RunResult result = run(c.program, c.args, dir.path(), bounded);
        EXPECT_EQ(0, result.signal) << "the program waited on the FIFO";
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
        ASSERT_EQ(0, unlink(dir.file(c.input).c_str()));
        SetUp(); // the input becomes a file again
    }

    // kexo.nes is read after the bank is checked.
    ASSERT_EQ(0, unlink(dir.file("kexo.nes").c_str()));
    ASSERT_EQ(0, mkfifo(dir.file("kexo.nes").c_str(), 0644));
    const RunResult result = run(Program::patcher, {"list.txt", "out"}, dir.path(), bounded);
    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(1, result.exitStatus);
    const std::string refusal = notAFile("kexo.nes", "a FIFO (a named pipe)");
    ASSERT_GE(result.out.size(), refusal.size());
    EXPECT_EQ(refusal, result.out.substr(result.out.size() - refusal.size()));
    EXPECT_FALSE(dir.exists("out"));
}

// An output that is a FIFO, a socket or a device other than the null device
// is refused before any work, as what it is, at once (a FIFO without a
// reader would hold the run for ever), and nothing is read or written.
TEST_F(Robustness, OutputsThatAreNotFilesAreRefusedBeforeAnyWork)
{
    std::vector<std::pair<std::string, std::string>> outputs; // the path, what it is
    if (testTarget().windows) {
        // Device names such as CON: WindowsBuild.NamesWindowsWouldChange...
        outputs = {{"\\\\.\\pipe\\kexo-test", "a device or a pipe"}};
    } else {
        ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0644));
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::string socketPath = dir.file("socket");
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
        ASSERT_EQ(0, bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address));
        close(listener);
        ASSERT_EQ(0, symlink("fifo", dir.file("link-to-fifo").c_str()));
        outputs = {{"fifo", "a FIFO (a named pipe)"},
                   {"link-to-fifo", "a FIFO (a named pipe)"},
                   {"socket", "a socket"},
                   {"/dev/zero", "a device"}};
    }
    RunOptions bounded;
    bounded.timeoutSeconds = 20;
    const std::vector<std::string> before = dir.entries();
    for (const auto &output : outputs) {
        SCOPED_TRACE(output.first);
        const std::string refusal = "\nError, " + output.first + " is " + output.second +
                                    ", not a regular file: an output is written as a regular "
                                    "file, or to the null device.\n\n";
        for (const RunResult &result : {convert(output.first, bounded), patch(output.first, bounded)}) {
            EXPECT_EQ(0, result.signal) << "the program waited on the output";
            EXPECT_EQ(refusal, result.out);
            EXPECT_EQ(1, result.exitStatus);
        }
        EXPECT_EQ(before, dir.entries());
    }
}

// A replaced file is a new file: a second name (hard link) of the old one
// keeps the old bytes, and the run says so. As root, the new file keeps the
// old one's owner and group, as well as its mode.
TEST_F(Robustness, AReplacedFileKeepsItsOwnerAndItsOtherNamesAreNamed)
{
    const Bytes old = patternBytes(5000, 3);
    dir.write("out.nsf", old);
    ASSERT_EQ(0, link(dir.file("out.nsf").c_str(), dir.file("other.nsf").c_str()));
    RunResult result = convert("out.nsf");
    EXPECT_EQ("\nNote: out.nsf is a new file; its other name (a hard link) keeps the old "
              "bytes.\n\nSuccessfully written NSF file, out.nsf\n\n",
              result.out);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_TRUE(dir.read("other.nsf") == old);
    EXPECT_TRUE(dir.read("out.nsf") == expectedNsf(makeTemplate(), save, {"n", "c", "r"}, rom));
    ASSERT_EQ(0, link(dir.file("other.nsf").c_str(), dir.file("third.nsf").c_str()));
    ASSERT_EQ(0, link(dir.file("other.nsf").c_str(), dir.file("fourth.nsf").c_str()));
    result = patch("other.nsf");
    EXPECT_NE(std::string::npos, result.out.find("\nNote: other.nsf is a new file; its 2 other "
                                                 "names (hard links) keep the old bytes.\n"))
        << result.out;
    EXPECT_TRUE(dir.read("third.nsf") == old);
    EXPECT_TRUE(dir.read("fourth.nsf") == old);

    if (testTarget().windows || geteuid() != 0)
        return; // giving a file to another user takes root
    ASSERT_EQ(0, chown(dir.file("third.nsf").c_str(), kOtherUser, kOtherUser));
    ASSERT_EQ(0, chmod(dir.file("third.nsf").c_str(), 0640));
    ASSERT_EQ(0, unlink(dir.file("out.nsf").c_str()));
    ASSERT_EQ(0, unlink(dir.file("other.nsf").c_str()));
    result = convert("third.nsf");
    EXPECT_EQ(0, result.exitStatus) << result.out;
    struct stat status;
    ASSERT_EQ(0, stat(dir.file("third.nsf").c_str(), &status));
    EXPECT_EQ(static_cast<uid_t>(kOtherUser), status.st_uid);
    EXPECT_EQ(static_cast<gid_t>(kOtherUser), status.st_gid);
    EXPECT_EQ(0640u, status.st_mode & 07777);
}

// A symbolic link another user planted in a folder all users can write to
// (such as /tmp) is not followed to write, as the system's own rule would
// not (fs.protected_symlinks): the file it points at, anywhere, stays.
TEST_F(Robustness, ALinkAnotherUserMadeInASharedFolderIsNotFollowed)
{
    SKIP_UNLESS_POSIX_BUILD("symbolic links and owners");
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user's takes root to make";
    ASSERT_EQ(0, mkdir(dir.file("shared").c_str(), 0777));
    ASSERT_EQ(0, chmod(dir.file("shared").c_str(), 01777));
    const Bytes old = patternBytes(700, 4);
    dir.write("victim", old);
    ASSERT_EQ(0, symlink("../victim", dir.file("shared/out.nsf").c_str()));
    ASSERT_EQ(0, lchown(dir.file("shared/out.nsf").c_str(), kOtherUser, kOtherUser));
    const std::string refusal = "\nError, shared/out.nsf is reached through a symbolic link that "
                                "another user made in a folder all users can write to: it is not "
                                "followed, as the system would not follow it either.\n\n";
    for (const RunResult &result : {convert("shared/out.nsf"), patch("shared/out.nsf")}) {
        EXPECT_EQ(refusal, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_TRUE(dir.read("victim") == old);
    }
    // The user's own link is followed.
    ASSERT_EQ(0, lchown(dir.file("shared/out.nsf").c_str(), 0, 0));
    const RunResult result = convert("shared/out.nsf");
    EXPECT_EQ(0, result.exitStatus) << result.out;
    EXPECT_TRUE(dir.read("victim") == expectedNsf(makeTemplate(), save, {"n", "c", "r"}, rom));
}

// A report that does not reach standard output (a full disk) is a failed
// run, whatever the run did: the output file it wrote stays, whole.
// (Under wine too: the Windows program's standard output is then /dev/full.)
TEST_F(Robustness, AReportThatCannotBeWrittenExitsOne)
{
    RunOptions full;
    full.stdoutPath = "/dev/full";
    RunResult result = convert("out.nsf", full);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_TRUE(dir.read("out.nsf") == expectedNsf(makeTemplate(), save, {"n", "c", "r"}, rom));

    result = patch("out.nes", full);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ(rom.size(), dir.read("out.nes").size());

    // A refused bank exits 1 too when its refusal cannot be read.
    dir.write("big.dmc", patternBytes(13569, 1));
    dir.writeText("list.txt", "big.dmc\n");
    result = patch("refused.nes", full);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_FALSE(dir.exists("refused.nes"));

    // The usage is a report too.
    result = run(Program::converter, {}, dir.path(), full);
    EXPECT_EQ(1, result.exitStatus);
}

} // namespace
