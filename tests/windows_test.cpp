// What only the Windows build has: output files held open by other programs,
// read-only files, Unicode and long paths, CRLF lists, lists in the ANSI code
// page, backslashes; and the promise that both builds write the same bytes.
// These run when the build under test is the Windows one (under wine).
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

// Runs the converter, patcher and encoder in temporary folders and compares their whole output,
// exit status and written bytes with expected values built by the small text helpers below. Many
// tests also compare the folder's listing, which shows that no temporary file is left behind.
// WindowsBuild supplies the input files, and HeldFile keeps an output file locked from a second
// process for as long as it lives. The environment declared here is handed on to that process.
extern char **environ;

namespace {

// The converter's whole output when it cannot replace its output file. The same text is expected
// for a held file and for a read-only one.
const char kCannotCreate[] = "\nError creating output file.\n\n";

// The name is echoed exactly as it was given on the command line, so callers pass backslashes and
// UTF-8 unchanged.
std::string success(const std::string &output)
{
    return "\nSuccessfully written NSF file, " + output + "\n\n";
}

// The offset is printed in upper-case hexadecimal and the size in decimal: ("snare.dmc", 80, 32)
// gives "snare.dmc : addr:50 size=32".
std::string sampleLine(const std::string &name, uint64_t offset, uint64_t size)
{
    // Two 64-bit values need at most 16 hexadecimal and 20 decimal digits, 51 bytes with the fixed
    // text and the final zero. The name is joined on afterwards because it may be longer than this
    // buffer.
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, ": addr:%llX size=%llu\n",
                  static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
    return name + " " + numbers;
}

const char kChecking[] = "\nJust checking that your samples will all fit!\n\n";

// The total is the sum of the sample sizes in the list: 64, 16 and 32 bytes give accepted(112).
// This text follows the sample lines, so a run that fails on a sample is expected to end without
// it.
std::string accepted(uint64_t total)
{
    return "\nMaximum bank size: 13568\nYour bank size: " + std::to_string(total) +
           "\n\nBank size is OK\n\nPATCHING ROM : KEXO.NES\n\n";
}

// Names in UTF-8: a German save, a Japanese sample, a Russian folder.
const std::string kUberschall = "\xC3\x9C" "berschall";
const std::string kDrum = "\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0";
const std::string kOutputFolder = "\xD0\xB2\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4";

// Googletest builds a new fixture for each test, so each starts with an own folder holding just
// these three files. Tests that compare dir.entries() with a fixed list count on that.
class WindowsBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_UNLESS_WINDOWS_BUILD("the rules of the Windows build");
        dir.write("ROZEZUZ.BIN", templ);
        dir.write("song.sav", save);
        dir.write("kexo.nes", rom);
    }

    // Builds the expected file from the same template, save and ROM bytes that SetUp wrote, so
    // those files and these members must stay in step. The texts go in the order of the command
    // line: {"n", "c", "r"}.
    Bytes nsfFor(const std::vector<std::string> &texts) const
    {
        return expectedNsf(templ, save, texts, rom);
    }

    TempDir dir;
    Bytes templ = makeTemplate();
    Bytes save = makeSave();
    Bytes rom = makeRom(kExampleRomSize);
};

// hold-file.exe, started in the background: holds `name` open without
// sharing for `milliseconds`, and says when it does.
class HeldFile {
public:
    // Returns once the file is held, not merely once the process has started. The name is resolved
    // in dir, and dir must outlive this object because only a reference is kept.
    HeldFile(const TempDir &dir, const std::string &name, int milliseconds) : dir_(dir)
    {
        const std::string launcher = testTarget().launcher;
        std::vector<std::string> args = {launcher, holdFileHelper(), name,
                                         std::to_string(milliseconds), "held.ready"};
        // posix_spawn wants an array of mutable pointers ended by a null. These point into the
        // strings of args, so args must not change or go away before the spawn.
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child starts in the test's folder, so both the name to hold and held.ready are
        // relative to it, while the test process keeps its own working folder.
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        if (posix_spawn(&pid_, launcher.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            ADD_FAILURE() << "cannot start hold-file";
        posix_spawn_file_actions_destroy(&actions);
        // The helper creates held.ready only after it has opened the file, so seeing it proves
        // that the lock is in place. The wait is 3000 rounds of 10 ms, about 30 seconds at most,
        // to leave time for a slow start of the launcher.
        for (int waited = 0; !dir.exists("held.ready") && waited < 3000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(dir.exists("held.ready")) << "hold-file did not take the file";
    }
    // Blocks until the helper has slept its full time and exited, so leaving the scope means that
    // the file is free again. The ready file is removed after that, which keeps it out of later
    // folder listings and lets another HeldFile in the same folder wait for a new one.
    ~HeldFile()
    {
        int status = 0;
        if (pid_ > 0)
            waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "hold-file failed";
        unlink(dir_.file("held.ready").c_str());
    }
    // A copy would wait for the same process a second time and remove the ready file twice.
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
    const TempDir &dir_;
    pid_t pid_ = -1;
};

// The steady clock is not moved by changes of the system time, so the limits the caller checks
// hold for the work alone.
double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Explorer's Properties show each program's version resource, and the
// taskbar its icon: read here through the same Windows calls.
TEST(WindowsPrograms, CarryTheirVersionDescriptionAndIcon)
{
    // This test has no fixture, so it has to make the check that WindowsBuild makes in SetUp.
    SKIP_UNLESS_WINDOWS_BUILD("version resources are Windows'");
    const Target &target = testTarget();
    // Takes the folder part of the converter's path, so "build/KEXO2NSF.exe" gives "build". The
    // other programs and version-info.exe are expected in that same folder.
    const std::string programs = target.converter.substr(0, target.converter.rfind('/'));
    const struct {
        std::string exe;
        std::string description;
    } cases[] = {
        {"KEXO2NSF.exe", "KEXO save file to NSF converter"},
        {"DCM2KEXO.exe", "KEXO ROM sample patcher"},
        {"NSF2WAV.exe", "NSF to WAV renderer for KEXO"},
        {"WAV2DMC.exe", "Sound to DPCM sample converter for KEXO"},
    };
    TempDir dir;
    for (const auto &program : cases) {
        const RunResult result = runProgram(
            target.launcher, {programs + "/version-info.exe", programs + "/" + program.exe},
            dir.path());
        const std::string version = KEXO_VERSION;
        // The text is compared whole, so a missing string, a different order or a second icon
        // fails as well. Lines end in CRLF here, unlike the output expected from run in the other
        // tests. The fixed version has four parts: a KEXO_VERSION of 1.2.3 must appear as 1.2.3.0.
        EXPECT_EQ(result.out, "ProductName=KEXO tools\r\n"
                              "ProductVersion=" + version + "\r\n"
                              "FileDescription=" + program.description + "\r\n"
                              "FileVersion=" + version + "\r\n"
                              "OriginalFilename=" + program.exe + "\r\n"
                              "CompanyName=the KEXO tools authors\r\n"
                              "LegalCopyright=Copyright (c) 2026 the KEXO tools authors, MIT "
                              "License\r\n"
                              "Fixed=" + version + ".0\r\n"
                              "Icons=1\r\n")
            << program.exe;
    }
}

TEST_F(WindowsBuild, OutputHeldForAMomentIsReplacedOnceReleased)
{
    // The old content differs from any result, so the comparison below shows that the file was
    // really replaced.
    dir.write("out.nsf", patternBytes(100, 9));
    RunResult result;
    {
        // 400 ms is well inside the second or so for which the replace is retried, so the
        // converter must succeed although its first attempts can meet the lock.
        HeldFile held(dir, "out.nsf", 400);
        result = run(Program::converter, {"song.sav", "out.nsf", "n", "c", "r"}, dir.path());
    }
    EXPECT_EQ(success("out.nsf"), result.out);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_TRUE(dir.read("out.nsf") == nsfFor({"n", "c", "r"}));
    // The helper has ended by now and taken held.ready with it. What remains must be the inputs
    // and the output, with no temporary file.
    EXPECT_EQ((std::vector<std::string>{"ROZEZUZ.BIN", "kexo.nes", "out.nsf", "song.sav"}),
              dir.entries());
}

TEST_F(WindowsBuild, OutputHeldLongerIsRefusedAfterAboutASecond)
{
    dir.write("a.dmc", toneSample(64));
    dir.writeText("list.txt", "a.dmc\n");
    const Bytes previous = patternBytes(100, 9);
    const struct {
        Program program;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {Program::converter, {"song.sav", "out", "n", "c", "r"}, kCannotCreate},
        {Program::patcher, {"list.txt", "out"},
         kChecking + sampleLine("a.dmc", 0, 64) + accepted(64) +
             "\n\nError, could not write output file, out" + because(Cause::denied) + "\n\n"},
    };
    for (const auto &c : cases) {
        // Written anew for each program, and before the listing is taken, so that "out" counts
        // among the files that must still be there afterwards.
        dir.write("out", previous);
        const std::vector<std::string> before = dir.entries();
        RunResult result;
        double seconds;
        {
            // The hold outlasts the retries by far. The measured time must stay below 2.8 seconds,
            // short of the 3 seconds held, so a program that simply waited for the release would
            // fail the test.
            HeldFile held(dir, "out", 3000);
            // Only the run is timed. The helper's start comes before it, and the wait for its end
            // comes when held goes out of scope.
            seconds = secondsOf([&] { result = run(c.program, c.args, dir.path()); });
        }
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_GE(seconds, 0.9) << "the replace is retried for about a second";
        EXPECT_LT(seconds, 2.8) << "and then given up, not waited out";
        EXPECT_TRUE(dir.read("out") == previous);
        EXPECT_EQ(before, dir.entries()) << "the temporary file is removed";
    }
}

TEST_F(WindowsBuild, ReadOnlyOutputIsRefusedAndKept)
{
    dir.write("a.dmc", toneSample(64));
    dir.writeText("list.txt", "a.dmc\n");
    const Bytes previous = patternBytes(100, 9);
    dir.write("locked", previous);
    // On the Windows side, a file without write permission appears as read-only. Replacing it by
    // way of a temporary file must be refused too, not only writing into it.
    ASSERT_EQ(0, chmod(dir.file("locked").c_str(), 0444));
    const std::vector<std::string> before = dir.entries();

    RunResult result = run(Program::converter, {"song.sav", "locked", "n", "c", "r"}, dir.path());
    EXPECT_EQ(kCannotCreate, result.out);
    EXPECT_EQ(1, result.exitStatus);
    result = run(Program::patcher, {"list.txt", "locked"}, dir.path());
    // The patcher reports the samples and the bank before it touches the output. It says "could
    // not open" here, but "could not write" for a file that is held.
    EXPECT_EQ(kChecking + sampleLine("a.dmc", 0, 64) + accepted(64) +
                  "\n\nError, could not open output file, locked\n\n",
              result.out);
    EXPECT_EQ(1, result.exitStatus);
    // WAV2DMC's own message says why, in Windows' words.
    dir.write("tone.wav", toneWav(0.1));
    result = run(Program::encoder, {"tone.wav", "locked"}, dir.path());
    EXPECT_EQ("\nError, could not open output file, locked: Access is denied\n\n", result.out);
    EXPECT_EQ(1, result.exitStatus);
    // tone.wav was made after the listing was taken, so it has to go before the two listings are
    // compared.
    ASSERT_EQ(0, unlink(dir.file("tone.wav").c_str()));
    EXPECT_TRUE(dir.read("locked") == previous);
    EXPECT_EQ(before, dir.entries());
}

TEST_F(WindowsBuild, UnicodeNamesWorkEverywhere)
{
    const std::string saveName = kUberschall + ".sav";
    const std::string sampleName = kDrum + ".dmc";
    ASSERT_EQ(0, mkdir(dir.file(kOutputFolder).c_str(), 0755));
    dir.write(saveName, save);
    dir.write(sampleName, toneSample(100));
    dir.writeText(kDrum + ".txt", sampleName + "\r\n");

    // The program gets a backslash path, while the test reads the same file back with a slash,
    // since it runs on the host system.
    const std::string nsf = kOutputFolder + "\\" + kDrum + ".nsf";
    RunResult result = run(Program::converter, {saveName, nsf, kUberschall, kDrum, "(c)"},
                           dir.path());
    EXPECT_EQ(success(nsf), result.out);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_TRUE(dir.read(kOutputFolder + "/" + kDrum + ".nsf") ==
                nsfFor({kUberschall, kDrum, "(c)"}));

    const std::string nes = kOutputFolder + "\\" + kUberschall + ".nes";
    result = run(Program::patcher, {kDrum + ".txt", nes}, dir.path());
    EXPECT_EQ(kChecking + sampleLine(sampleName, 0, 100) + accepted(100), result.out);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(131088u, dir.read(kOutputFolder + "/" + kUberschall + ".nes").size());
    // One .nsf and one .nes, so neither program left a temporary file in the folder with the
    // Russian name.
    EXPECT_EQ(2u, folderEntries(dir.file(kOutputFolder)).size());
}

TEST_F(WindowsBuild, ListLineThatIsNotUtf8IsReadInTheAnsiCodePage)
{
    // Windows-1252, the ANSI code page of an English or German Windows.
    dir.write(kUberschall + ".dmc", toneSample(40));
    // 0xDC is Ü in Windows-1252. Followed by "b" it cannot be UTF-8, where such a byte needs a
    // continuation byte after it. The literal is split because "b" and "e" would otherwise be read
    // as more digits of the escape. The report must still name the file in UTF-8.
    dir.writeText("list.txt", "\xDC" "berschall.dmc\r\n");
    const RunResult result = run(Program::patcher, {"list.txt", "out.nes"}, dir.path());
    EXPECT_EQ(kChecking + sampleLine(kUberschall + ".dmc", 0, 40) + accepted(40), result.out);
    EXPECT_EQ(0, result.exitStatus);
}

TEST_F(WindowsBuild, PathsLongerThan260CharactersWork)
{
    std::string deep;
    // Each round adds 51 characters, 306 in all, while each single folder name stays short enough
    // for the file system. The folders are made from the outside in, as mkdir creates one level at
    // a time.
    for (int i = 0; i < 6; ++i) {
        deep += std::string(50, static_cast<char>('a' + i)) + "/";
        ASSERT_EQ(0, mkdir(dir.file(deep).c_str(), 0755));
    }
    ASSERT_GT(dir.file(deep).size(), 300u);
    dir.write(deep + "song.sav", save);
    dir.write("kick.dmc", toneSample(64));
    // The same folder spelled for the programs; deep keeps its slashes for the test's own file
    // access.
    std::string windowsDeep = deep;
    for (char &c : windowsDeep)
        if (c == '/')
            c = '\\';
    dir.writeText(deep + "list.txt", "kick.dmc\n");

    const RunResult converted = run(Program::converter,
        {windowsDeep + "song.sav", windowsDeep + "out.nsf", "n", "c", "r"}, dir.path());
    EXPECT_EQ(success(windowsDeep + "out.nsf"), converted.out);
    EXPECT_TRUE(dir.read(deep + "out.nsf") == nsfFor({"n", "c", "r"}));

    // The list's samples are named from the working folder.
    const RunResult patched =
        run(Program::patcher, {windowsDeep + "list.txt", windowsDeep + "out.nes"}, dir.path());
    EXPECT_EQ(kChecking + sampleLine("kick.dmc", 0, 64) + accepted(64), patched.out);
    EXPECT_EQ(0, patched.exitStatus);
    EXPECT_EQ(131088u, dir.read(deep + "out.nes").size());
    EXPECT_EQ((std::vector<std::string>{"list.txt", "out.nes", "out.nsf", "song.sav"}),
              folderEntries(dir.file(deep)));
}

TEST_F(WindowsBuild, CrlfListsAreReadAsText)
{
    // With its newline this name makes exactly 127 characters. If the carriage return were counted
    // too, the line would be 128 long and break into two pieces, and the sample would not be found
    // under its name.
    const std::string name126(126, 'k');
    dir.write("kick.dmc", toneSample(64));
    dir.write("snare.dmc", toneSample(32));
    dir.write(name126, toneSample(16));
    // CRLF is one newline before the 127-character pieces are counted: 126
    // characters and CRLF are one piece.
    dir.writeText("list.txt", "kick.dmc\r\n" + name126 + "\r\nsnare.dmc");
    RunResult result = run(Program::patcher, {"list.txt", "out.nes"}, dir.path());
    // The offsets follow from the sizes: 0, then 64, then 64 + 16 = 80. The last line has no
    // newline and must still be read.
    EXPECT_EQ(kChecking + sampleLine("kick.dmc", 0, 64) + sampleLine(name126, 64, 16) +
                  sampleLine("snare.dmc", 80, 32) + accepted(112),
              result.out);
    EXPECT_EQ(0, result.exitStatus);

    // A lone carriage return stays part of the name.
    dir.writeText("list.txt", "kick.dmc\r\nsna\rre.dmc\r\n");
    result = run(Program::patcher, {"list.txt", "out2.nes"}, dir.path());
    // The first sample is reported before the second fails to open, and the bank summary never
    // comes. The message repeats the name with its carriage return.
    EXPECT_EQ(kChecking + sampleLine("kick.dmc", 0, 64) +
                  "\nError, could not open file sna\rre.dmc\n\n",
              result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_FALSE(dir.exists("out2.nes"));

    // A byte-order mark and CRLF together, as Notepad saves a list.
    dir.writeText("list.txt", "\xEF\xBB\xBFkick.dmc\r\n");
    // The three bytes of the mark must not become part of the first name, or kick.dmc would not be
    // found.
    result = run(Program::patcher, {"list.txt", "out3.nes"}, dir.path());
    EXPECT_EQ(kChecking + sampleLine("kick.dmc", 0, 64) + accepted(64), result.out);
}

TEST_F(WindowsBuild, BackslashesAndSlashesBothSeparateFolders)
{
    ASSERT_EQ(0, mkdir(dir.file("samples").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.file("out").c_str(), 0755));
    dir.write("samples/kick.dmc", toneSample(64));
    dir.write("samples/snare.dmc", toneSample(32));
    dir.writeText("samples/list.txt", "samples\\kick.dmc\r\nsamples/snare.dmc\r\n");
    const RunResult result =
        run(Program::patcher, {"samples\\list.txt", "out\\new.nes"}, dir.path());
    // Each name is reported as the list spells it; the separators are not made alike.
    EXPECT_EQ(kChecking + sampleLine("samples\\kick.dmc", 0, 64) +
                  sampleLine("samples/snare.dmc", 64, 32) + accepted(96),
              result.out);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(131088u, dir.read("out/new.nes").size());
}

// The same inputs through the native and the Windows programs give the same
// output files, byte for byte.
// Only a program on a console of its own (started from Explorer) waits for
// Enter at the end: never one whose input or output is redirected, as from
// a script.
TEST_F(WindowsBuild, NoProgramWaitsWhenItsStreamsAreRedirected)
{
    // The limit keeps a program that does wait for a key from blocking the whole test run; it then
    // shows up as ended by a signal.
    RunOptions bounded;
    bounded.timeoutSeconds = 60;
    for (Program program : {Program::converter, Program::patcher, Program::encoder}) {
        const RunResult result = run(program, {}, dir.path(), bounded);
        EXPECT_EQ(0, result.signal) << "the program waited";
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ(std::string::npos, result.out.find("Press Enter")) << result.out;
    }
}

TEST_F(WindowsBuild, BothBuildsWriteTheSameBytes)
{
    // The native programs get a folder of their own, so both builds can use the same relative
    // names without overwriting each other's files.
    TempDir native;
    const struct {
        const char *what;
        Program program;
        std::vector<std::string> args;
        std::string list; // for the patcher
        // Cases that name no outputs compare the single file "out"; those that write previews or a
        // kit list theirs.
        std::vector<std::string> outputs = {"out"};
    } cases[] = {
        {"plain texts", Program::converter, {"song.sav", "out", "Song", "Me", "(c) 2026"}, ""},
        {"UTF-8 texts", Program::converter,
         {"song.sav", "out", kUberschall, kDrum, kOutputFolder}, ""},
        {"texts cut to 31", Program::converter,
         {"song.sav", "out", std::string(40, 'x'), "%s%n", ""}, ""},
        {"a bank", Program::patcher, {"list.txt", "out"}, "kick.dmc\nsnare.dmc\nkick.dmc\n"},
        {"an empty bank", Program::patcher, {"list.txt", "out"}, ""},
        {"a recorded tone", Program::encoder, {"tone.wav", "out", "--gain", "-2"}, ""},
        {"a tone at rate 4", Program::encoder, {"tone.wav", "out", "--rate", "4"}, ""},
        {"a tone ending free", Program::encoder, {"tone.wav", "out", "--start", "30", "--end", "free"},
         ""},
        {"a tone at rate 0 with its preview", Program::encoder,
         {"tone.wav", "out", "--rate", "0", "--preview", "out.wav"}, "", {"out", "out.wav"}},
        {"a fitted kit with previews", Program::encoder,
         {"--out-dir", "kit", "--list", "kit.txt", "--fit", "--previews", "--start", "40",
          "tone.wav", "long.wav"},
         "",
         {"kit/tone.dmc", "kit/long.dmc", "kit.txt", "kit/tone-preview.wav",
          "kit/long-preview.wav"}},
        {"a kit with a rate and a gain for each sample", Program::encoder,
         {"--out-dir", "kit", "--list", "kit.txt", "--fit-each", "--gain-of", "long.wav", "-5",
          "tone.wav", "long.wav"},
         "",
         {"kit/tone.dmc", "kit/long.dmc", "kit.txt"}},
        {"a tone kept whole", Program::encoder,
         {"long.wav", "out", "--no-trim", "--full-length", "--rate", "12"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The inputs are written again for each case, the same bytes in both folders. Outputs of
        // earlier cases stay, so a later case also replaces an existing "out", in both folders
        // alike.
        for (const TempDir *folder : {&dir, &native}) {
            folder->write("ROZEZUZ.BIN", templ);
            folder->write("song.sav", save);
            folder->write("kexo.nes", rom);
            folder->write("kick.dmc", toneSample(700));
            folder->write("snare.dmc", quietSample(333));
            folder->writeText("list.txt", c.list);
            folder->write("tone.wav", toneWav(0.3));
            folder->write("long.wav", toneWav(3.1));
        }
        const RunResult windows = run(c.program, c.args, dir.path());
        const RunResult linux = runTarget(nativeTarget(), c.program, c.args, native.path());
        EXPECT_EQ(0, windows.exitStatus);
        EXPECT_EQ(0, linux.exitStatus);
        // Each build names a kit's files with its own separator.
        const auto slashes = [](std::string text) {
            // Each round turns one match into "kit/", which no longer matches, so the search can
            // start from the beginning again and still ends: "kit\tone.dmc" becomes
            // "kit/tone.dmc".
            for (size_t at; (at = text.find("kit\\")) != std::string::npos;)
                text[at + 3] = '/';
            return text;
        };
        EXPECT_EQ(linux.out, slashes(windows.out)) << "the same report, line ends and separators aside";
        for (const std::string &output : c.outputs) {
            const Bytes written = dir.read(output);
            const Bytes expected = native.read(output);
            // The list is the one output compared as text. Samples, previews, NSF files and ROMs
            // must match byte for byte.
            if (output == "kit.txt") {
                // A list is each platform's text file: CRLF on Windows.
                std::string lines = slashes(std::string(written.begin(), written.end()));
                // Removes just the carriage return of each pair and leaves the newline. A lone
                // carriage return would stay and fail the comparison.
                for (size_t at; (at = lines.find("\r\n")) != std::string::npos;)
                    lines.erase(at, 1);
                EXPECT_EQ(std::string(expected.begin(), expected.end()), lines);
            }
            else
                EXPECT_TRUE(written == expected) << output << ": not the same bytes";
        }
    }
}

} // namespace

namespace {

// A name Windows would change (a dot or a blank at its end is taken away) or
// send to a device is refused before any work, and no file is written.
TEST_F(WindowsBuild, NamesWindowsWouldChangeOrSendToADeviceAreRefused)
{
    // An extension does not free a device name: COM1.nsf and nul.nsf are refused like CON. Case
    // does not matter either, and the message names the device in capitals, AUX for aux. For
    // "a.nsf " the message has two blanks in a row, one of them from the name itself.
    const struct {
        std::string output;
        std::string message;
    } cases[] = {
        {"a.nsf.", "\nError, a.nsf. ends with a dot or a blank, which Windows takes away from a "
                   "name: it would write a.nsf instead.\n\n"},
        {"a.nsf ", "\nError, a.nsf  ends with a dot or a blank, which Windows takes away from a "
                   "name: it would write a.nsf instead.\n\n"},
        {"COM1.nsf", "\nError, COM1.nsf is a name Windows keeps for its device COM1: the bytes "
                     "would go to the device, not to a file.\n\n"},
        {"CON", "\nError, CON is a name Windows keeps for its device CON: the bytes would go to the "
                "device, not to a file.\n\n"},
        {"aux", "\nError, aux is a name Windows keeps for its device AUX: the bytes would go to the "
                "device, not to a file.\n\n"},
        {"nul.nsf", "\nError, nul.nsf is a name Windows keeps for its device NUL: the bytes would "
                    "go to the device, not to a file.\n\n"},
    };
    const std::vector<std::string> before = dir.entries();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const RunResult result =
            run(Program::converter, {"song.sav", c.output, "n", "c", "r"}, dir.path());
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        // The listing is checked after each name, so a file written under the shortened name, such
        // as a.nsf, would be noticed at the case that caused it.
        EXPECT_EQ(before, dir.entries());
    }
}

} // namespace
