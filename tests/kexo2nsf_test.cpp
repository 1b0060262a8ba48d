// Black-box tests of the built KEXO2NSF, each in a fresh folder with
// generated inputs.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Runs the converter as a separate process and compares its standard output, error output, exit
// status and resulting files with exact expectations. The fixture keeps the template, save and ROM
// bytes in memory and writes the same bytes into its folder, so an expected NSF can be computed
// from the members without rereading the inputs. A test therefore calls writeInputs first, then
// changes the folder if it needs to, and only then runs the program. Successful conversions mostly
// go through expectConversion, while failure tests list the folder before and after a run to show
// that nothing was added or lost. The message constants are matched in full, so a change to the
// wording or line breaks in the program has to be made here too.
const char kUsage[] =
    "\n"
    "KEXO2NSF V1.3: Convert KEXO .sav file to NSF\n\n"
    "Usage : KEXO2NSF <kexo.sav> <output.nsf> <NSF name> <composer name> <copyright name>\n\n"
    "- The file ROZEZUZ.BIN is required. It is included with KEXO.\n"
    "- Your .SAV file must be uncompressed (8192 bytes in size).\n"
    "- Some emulators use compressed .SAV files and these are not compatible with KEXO2NSF.\n"
    "- The resulting .NSF will contain all 8 songs contained in the .SAV file, even some of "
    "them are empty.\n"
    "- the last three parameters, <NSF name>, <composer> and <copyright> get written into the "
    "NSF header.\n\n";
const char kNoTemplate[] = "\nError, could not open ROZEZUZ.BIN\n\n";
// Expected for a template of the wrong length: the cases below use 32895 and 32897 bytes, one
// either side of the accepted 32896.
const char kBadTemplate[] = "\nError, ROZEZUZ.BIN is invalid or corrupted.\n\n";
const char kNoSave[] = "\nError, could not find specified .SAV file.\n\n";
// Expected for a save of any size other than 8192 bytes, longer ones included, although the text
// speaks only of compression.
const char kBadSave[] =
    "\nError, it seems that your .SAV file is compressed. Please unzip it and re-run KEXO2NSF\n\n";
const char kNoRom[] =
    "\nError, could not find KEXO ROM - it's required for patching current sample set into "
    "NSF.\n\n";
// Covers both an output that cannot be opened and one whose writing fails part way.
const char kCannotCreate[] = "\nError creating output file.\n\n";

// The name is repeated just as it was given on the command line, so a link or a device appears
// under its own name and not under what it refers to.
std::string success(const std::string &output)
{
    return "\nSuccessfully written NSF file, " + output + "\n\n";
}

class Kexo2Nsf : public ::testing::Test {
protected:
    // Sets the rom member as well as writing the files. Until this has run, rom is empty and an
    // image computed from it would not match the folder. Calling it again overwrites the three
    // inputs, which lets loops start each round from good files.
    void writeInputs(size_t romSize = kExampleRomSize)
    {
        dir.write("ROZEZUZ.BIN", templ);
        dir.write("song.sav", save);
        rom = makeRom(romSize);
        dir.write("kexo.nes", rom);
    }

    RunResult run(const std::vector<std::string> &args, const RunOptions &options = RunOptions())
    {
        // The leading :: is needed: inside the class, plain run would find this member and hide
        // the helper of the same name.
        return ::run(Program::converter, args, dir.path(), options);
    }

    // Runs a conversion that must succeed and checks every output byte.
    void expectConversion(const std::vector<std::string> &args)
    {
        // args must hold at least five entries, since 2 to 4 are the header texts. The image is
        // built from the members, so files altered after writeInputs would not be reflected in it.
        const Bytes want = expectedNsf(templ, save, {args[2], args[3], args[4]}, rom);
        const RunResult result = run(args);
        EXPECT_EQ(success(args[1]), result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_TRUE(dir.read(args[1]) == want) << "output differs from the expected image";
    }

    TempDir dir;
    Bytes templ = makeTemplate();
    Bytes save = makeSave();
    // Filled by writeInputs, because its size varies between tests, unlike the template and the
    // save.
    Bytes rom;
};

TEST_F(Kexo2Nsf, TooFewArgumentsPrintUsageAndTouchNothing)
{
    writeInputs();
    const std::vector<std::string> before = dir.entries();
    // Four arguments is the closest miss, one below the five required. It already names out.nsf,
    // so a program that opened its output too early would change the listing. Usage counts as a
    // normal exit with status 0.
    const std::vector<std::vector<std::string>> calls = {
        {}, {"song.sav"}, {"song.sav", "out.nsf", "name", "composer"}};
    for (const auto &args : calls) {
        const RunResult result = run(args);
        EXPECT_EQ(kUsage, result.out) << args.size() << " arguments";
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
}

TEST_F(Kexo2Nsf, ConvertsWithEveryRegionInPlace)
{
    writeInputs();
    expectConversion({"song.sav", "out.nsf", "My Song", "Me", "(c) 2026"});
}

// The expected image uses only entries 2 to 4, so "extra" and "more" must leave no mark on the
// output.
TEST_F(Kexo2Nsf, ArgumentsAfterTheFifthAreIgnored)
{
    writeInputs();
    expectConversion({"song.sav", "out.nsf", "A", "B", "C", "extra", "more"});
}

TEST_F(Kexo2Nsf, HeaderTextsAreCutToFitAndStoredAsData)
{
    writeInputs();
    // A 32-byte field holds at most 31 bytes of text and a closing zero: 31 letters just fit, 40
    // digits lose their last nine, and an empty text is the lower limit.
    expectConversion({"song.sav", "out.nsf", std::string(31, 'N'),
                      "0123456789012345678901234567890123456789", ""});
    // The percent signs would be expanded, or crash the program, if the text were used as a printf
    // format. The 32 letters are one more than fits.
    expectConversion({"song.sav", "out2.nsf", "%s%s%n%x", std::string(32, 'c'), "(c) 2026"});
    // UTF-8 texts are stored as their UTF-8 bytes on every platform.
    expectConversion({"song.sav", "out3.nsf", "\xC3\x9C" "berschall",
                      "\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0",
                      "\xD0\xB2\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4"});
}

// A name of katakana or accented letters longer than a field ends on a
// whole character, so that players show it without a broken last byte.
TEST_F(Kexo2Nsf, LongUtf8TextsAreCutAfterTheirLastWholeCharacter)
{
    writeInputs();
    // Three characters of three bytes each, so four copies make 36 bytes.
    const std::string drum = "\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0";
    std::string accents;
    // Sixteen two-byte characters make 32 bytes, one more than the 31 available.
    for (int i = 0; i < 16; ++i)
        accents += "\xC3\xA9";
    // The expected fields are spelled out below instead of coming from expectedNsf, so the cutting
    // rule is checked independently of that helper.
    const RunResult result =
        run({"song.sav", "out.nsf", drum + drum + drum + drum, accents, "\xF0\x9D\x84\x9E" + accents});
    EXPECT_EQ(success("out.nsf"), result.out);
    EXPECT_EQ(0, result.exitStatus);
    const Bytes nsf = dir.read("out.nsf");
    // Must stop the test on failure, because the field lambda reads at fixed offsets and would run
    // past the end of a shorter file.
    ASSERT_EQ(32896u, nsf.size());
    const auto field = [&](size_t offset) {
        return std::string(nsf.begin() + static_cast<long>(offset),
                           nsf.begin() + static_cast<long>(offset) + 32);
    };
    // Ten whole characters take 30 bytes. The eleventh would need bytes 31 to 33, so it is dropped
    // entirely and two zeros fill the field.
    EXPECT_EQ(drum + drum + drum + drum.substr(0, 3) + std::string(2, '\0'), field(14));
    EXPECT_EQ(accents.substr(0, 30) + std::string(2, '\0'), field(46));
    // The four-byte character and thirteen two-byte ones make 30 bytes. A fourteenth would end at
    // byte 32, where the closing zero belongs.
    EXPECT_EQ("\xF0\x9D\x84\x9E" + accents.substr(0, 26) + std::string(2, '\0'), field(78));
}

TEST_F(Kexo2Nsf, HeaderTextsInAnyEncodingAreStoredByteForByte)
{
    SKIP_UNLESS_POSIX_BUILD("a Windows command line is UTF-16 and always becomes UTF-8");
    writeInputs();
    // Byte E9 followed by a plain t is not valid UTF-8, so this text must pass through without
    // being rejected, converted or trimmed.
    expectConversion({"song.sav", "out.nsf", "n", "c", "\xE9t\xE9"});
}

TEST_F(Kexo2Nsf, SampleRegionTakesWhatTheRomHolds)
{
    // Ends before the region, at its start, inside it, at its end, past it.
    for (size_t romSize : {size_t(0), size_t(16), size_t(117008), size_t(117009),
                           size_t(117008 + 5000), size_t(117008 + 14062), size_t(117008 + 14063),
                           size_t(262160)}) {
        SCOPED_TRACE("ROM of " + std::to_string(romSize) + " bytes");
        writeInputs(romSize);
        expectConversion({"song.sav", "out.nsf", "n", "c", "r"});
    }
}

struct FailureCase {
    // Shown by SCOPED_TRACE when the case fails.
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // folder as their parameter. It runs after writeInputs has placed good files.
    void (*breakInputs)(TempDir &dir);
    std::string message;
};

// ASSERT_EQ returns only from this function. The calling lambda and the test loop carry on, with
// the test already marked as failed.
void removeFile(TempDir &dir, const char *name)
{
    ASSERT_EQ(0, unlink(dir.file(name).c_str()));
}

// The cases also fix the order of the checks: with all inputs missing the template is reported,
// and with save and ROM missing the save is. Changing that order in the program changes which
// message a user sees. The table is built before main runs, so notAFile is called that early too.
const std::vector<FailureCase> kFailures = {
    {"all inputs missing",
     [](TempDir &dir) {
         removeFile(dir, "ROZEZUZ.BIN");
         removeFile(dir, "song.sav");
         removeFile(dir, "kexo.nes");
     },
     kNoTemplate},
    {"template one byte short",
     [](TempDir &dir) { dir.write("ROZEZUZ.BIN", patternBytes(32895, 1)); }, kBadTemplate},
    {"template one byte long",
     [](TempDir &dir) { dir.write("ROZEZUZ.BIN", patternBytes(32897, 1)); }, kBadTemplate},
    {"template is a folder",
     [](TempDir &dir) {
         // The file has to go first, as mkdir fails when the name is already taken.
         removeFile(dir, "ROZEZUZ.BIN");
         ASSERT_EQ(0, mkdir(dir.file("ROZEZUZ.BIN").c_str(), 0755));
     },
     notAFile("ROZEZUZ.BIN", "a folder")},
    {"save and ROM missing",
     [](TempDir &dir) {
         removeFile(dir, "song.sav");
         removeFile(dir, "kexo.nes");
     },
     kNoSave},
    {"save one byte short", [](TempDir &dir) { dir.write("song.sav", patternBytes(8191, 2)); },
     kBadSave},
    {"save one byte long", [](TempDir &dir) { dir.write("song.sav", patternBytes(8193, 2)); },
     kBadSave},
    {"save of 4 GiB and 8192 bytes",
     [](TempDir &dir) {
         // The size is 8192 modulo 2^32, so a length held in 32 bits would look like a valid save.
         // Extending with truncate writes no data, which keeps the case cheap on file systems with
         // sparse files.
         ASSERT_EQ(0, truncate(dir.file("song.sav").c_str(), (1LL << 32) + 8192));
     },
     kBadSave},
    {"save is a folder",
     [](TempDir &dir) {
         removeFile(dir, "song.sav");
         ASSERT_EQ(0, mkdir(dir.file("song.sav").c_str(), 0755));
     },
     notAFile("song.sav", "a folder")},
    {"ROM missing", [](TempDir &dir) { removeFile(dir, "kexo.nes"); }, kNoRom},
    {"ROM is a folder",
     [](TempDir &dir) {
         removeFile(dir, "kexo.nes");
         ASSERT_EQ(0, mkdir(dir.file("kexo.nes").c_str(), 0755));
     },
     notAFile("kexo.nes", "a folder")},
};

TEST_F(Kexo2Nsf, EachFailureHasItsMessageAndWritesNothing)
{
    for (const FailureCase &c : kFailures) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left, such as a folder standing where writeInputs must
        // create a file.
        dir.clear();
        writeInputs();
        c.breakInputs(dir);
        // Listed after the inputs are broken, so the case's own removals are not mistaken for
        // changes by the program.
        const std::vector<std::string> before = dir.entries();

        const RunResult result = run({"song.sav", "out.nsf", "n", "c", "r"});

        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries()) << "no output, no temporary file";
    }
}

TEST_F(Kexo2Nsf, OutputThatCannotBeCreatedIsReportedAndLeavesNoTrace)
{
    writeInputs();
    ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0755));
    const std::vector<std::string> before = dir.entries();
    // In turn: a parent folder that does not exist, a name that is already a folder, a parent that
    // is a regular file, and an empty name.
    for (const char *output : {"missing/out.nsf", "folder", "song.sav/out.nsf", ""}) {
        SCOPED_TRACE(output);
        const RunResult result = run({"song.sav", output, "n", "c", "r"});
        EXPECT_EQ(kCannotCreate, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
        // A temporary file could also be left inside the folder named as the output, so that place
        // is checked separately.
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
    }
    // song.sav was used as a path component of one output and must still hold its original bytes.
    EXPECT_TRUE(dir.read("song.sav") == save);
}

TEST_F(Kexo2Nsf, WriteThatFailsPartWayKeepsThePreviousOutput)
{
    writeInputs();
    RunOptions limited;
    limited.fileSizeLimit = 16384; // the save fits, the 32896-byte NSF does not
    // A copy of the save (an output may not be the save itself).
    dir.write("copy.sav", save);
    for (const char *output : {"copy.sav", "old.nsf"}) {
        SCOPED_TRACE(output);
        const Bytes previous = patternBytes(8192, 77);
        // Compared as std::string because == on two char pointers would compare addresses. Only
        // old.nsf is written here; copy.sav keeps the copy of the save made above.
        if (std::string(output) == "old.nsf")
            dir.write(output, previous);
        const Bytes before = dir.read(output);
        const std::vector<std::string> names = dir.entries();

        const RunResult result = run({"song.sav", output, "n", "c", "r"}, limited);

        EXPECT_EQ(kCannotCreate, result.out);
        EXPECT_EQ(1, result.exitStatus);
        // Holds only if the old file stays untouched until the new content is complete. Truncating
        // it first would lose its 8192 bytes when the limit stops the write at 16384.
        EXPECT_TRUE(dir.read(output) == before) << "previous content lost";
        EXPECT_EQ(names, dir.entries()) << "the temporary file must be removed";
    }
}

TEST_F(Kexo2Nsf, ReplacedOutputKeepsItsLinkAndPermissions)
{
    SKIP_UNLESS_POSIX_BUILD("symbolic links and mode bits");
    writeInputs();
    ASSERT_EQ(0, mkdir(dir.file("songs").c_str(), 0755));
    dir.write("songs/old.nsf", Bytes(10, 1));
    // An unusual mode on purpose: a newly created file under the common umask 022 would get 0644,
    // so the loss of the old permissions would show.
    ASSERT_EQ(0, chmod(dir.file("songs/old.nsf").c_str(), 0604));
    // The target is relative to the folder holding the link, so it resolves inside the test
    // folder.
    ASSERT_EQ(0, symlink("songs/old.nsf", dir.file("link.nsf").c_str()));

    expectConversion({"song.sav", "link.nsf", "n", "c", "r"});

    struct stat status;
    // lstat examines the link itself, where stat would follow it. Renaming a finished file over
    // link.nsf would leave a regular file here.
    ASSERT_EQ(0, lstat(dir.file("link.nsf").c_str(), &status));
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link is still a link";
    ASSERT_EQ(0, stat(dir.file("songs/old.nsf").c_str(), &status));
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(0604u, status.st_mode & 07777);
    EXPECT_EQ(32896, status.st_size);
    // The folder of the link's target must not keep a temporary file either.
    EXPECT_EQ((std::vector<std::string>{"old.nsf"}), folderEntries(dir.file("songs")));
}

TEST_F(Kexo2Nsf, NewOutputGetsTheUsualPermissions)
{
    SKIP_UNLESS_POSIX_BUILD("umask and mode bits");
    writeInputs();
    // umask can be read only by setting it, so the old value is put back at once. The converter
    // inherits it, and files made in between would get too wide permissions.
    const mode_t mask = umask(0);
    umask(mask);
    expectConversion({"song.sav", "new.nsf", "n", "c", "r"});
    struct stat status;
    ASSERT_EQ(0, stat(dir.file("new.nsf").c_str(), &status));
    // With a umask of 022, for example, this expects 0644. A temporary file created with mode 0600
    // and renamed without adjustment would fail here.
    EXPECT_EQ(0666u & ~mask, status.st_mode & 07777);
}

// The template is taken from the working directory; only when that has none,
// from the per-user place: the XDG data folder on POSIX systems, the folder
// of KEXO2NSF.exe on Windows.
TEST_F(Kexo2Nsf, TemplateIsTakenFromTheCurrentFolderThenThePerUserPlace)
{
    TempDir home;
    TempDir installed; // on Windows: where the tools were unpacked
    Bytes userTemplate = makeTemplate();
    // Bytes 200 to 299 lie beyond the three header texts and mark this template, so the output
    // tells which of the two was used.
    std::fill(userTemplate.begin() + 200, userTemplate.begin() + 300, 0xEE);
    Target target = testTarget();
    std::string userPlace;
    if (target.windows) {
        // The program looks beside its own executable on Windows, so a copy is run from a
        // temporary folder where a template can be placed and removed freely.
        std::filesystem::copy_file(target.converter, installed.file("KEXO2NSF.exe"));
        target.converter = installed.file("KEXO2NSF.exe");
        userPlace = installed.file("ROZEZUZ.BIN");
    } else {
        ASSERT_EQ(0, mkdir(home.file("kexo-tools").c_str(), 0755));
        userPlace = home.file("kexo-tools/ROZEZUZ.BIN");
    }
    RunOptions options;
    options.environment = {"XDG_DATA_HOME=" + home.path()};
    const std::vector<std::string> args = {"song.sav", "out.nsf", "n", "c", "r"};

    writeInputs();
    // Both places now hold a template, so the first run shows which one wins.
    ASSERT_TRUE(writeBytes(userPlace, userTemplate));
    RunResult result = runTarget(target, Program::converter, args, dir.path(), options);
    EXPECT_EQ(success("out.nsf"), result.out);
    EXPECT_TRUE(dir.read("out.nsf") == expectedNsf(templ, save, {"n", "c", "r"}, rom))
        << "the current folder's template comes first";

    ASSERT_EQ(0, unlink(dir.file("ROZEZUZ.BIN").c_str()));
    // Without this, the next check could read the result of the first run.
    ASSERT_EQ(0, unlink(dir.file("out.nsf").c_str()));
    result = runTarget(target, Program::converter, args, dir.path(), options);
    EXPECT_EQ(success("out.nsf"), result.out);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_TRUE(dir.read("out.nsf") == expectedNsf(userTemplate, save, {"n", "c", "r"}, rom))
        << "the per-user template when the current folder has none";

    // Now neither place has a template, and the run must fail without creating out.nsf.
    ASSERT_EQ(0, unlink(userPlace.c_str()));
    ASSERT_EQ(0, unlink(dir.file("out.nsf").c_str()));
    const std::vector<std::string> before = dir.entries();
    result = runTarget(target, Program::converter, args, dir.path(), options);
    EXPECT_EQ(kNoTemplate, result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ(before, dir.entries());
}

TEST_F(Kexo2Nsf, PerUserPlaceFollowsXdgDataHome)
{
    SKIP_UNLESS_POSIX_BUILD("the XDG base directories");
    TempDir home;
    ASSERT_EQ(0, mkdir(home.file(".local").c_str(), 0755));
    ASSERT_EQ(0, mkdir(home.file(".local/share").c_str(), 0755));
    ASSERT_EQ(0, mkdir(home.file(".local/share/kexo-tools").c_str(), 0755));
    writeInputs();
    // Moved, not copied, so the working folder has no template of its own and success depends on
    // the per-user place alone.
    ASSERT_EQ(0, rename(dir.file("ROZEZUZ.BIN").c_str(),
                        home.file(".local/share/kexo-tools/ROZEZUZ.BIN").c_str()));
    // An entry without an equals sign removes the variable, while NAME= sets it to an empty value.
    // In the fourth case XDG_DATA_HOME is a usable folder without a template, and the run must
    // fail even though ~/.local/share has one: a valid setting replaces the default and is not
    // merely tried before it.
    const struct {
        std::vector<std::string> environment;
        bool found;
    } cases[] = {
        {{"HOME=" + home.path(), "XDG_DATA_HOME"}, true},     // unset: ~/.local/share
        {{"HOME=" + home.path(), "XDG_DATA_HOME="}, true},    // empty counts as unset
        {{"HOME=" + home.path(), "XDG_DATA_HOME=rel"}, true}, // not absolute: ignored
        {{"HOME=" + home.path(), "XDG_DATA_HOME=" + dir.path()}, false},
        {{"HOME", "XDG_DATA_HOME"}, false},                   // no home, no place
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.environment[0] + " " + c.environment[1]);
        RunOptions options;
        options.environment = c.environment;
        const RunResult result = run({"song.sav", "out.nsf", "n", "c", "r"}, options);
        EXPECT_EQ(c.found ? success("out.nsf") : kNoTemplate, result.out);
        EXPECT_EQ(c.found ? 0 : 1, result.exitStatus);
        // The result is ignored because the failing cases leave no file to delete. After a success
        // it keeps the next case from starting with an old output.
        unlink(dir.file("out.nsf").c_str());
    }
}

TEST_F(Kexo2Nsf, DeviceOutputIsWrittenInPlace)
{
    writeInputs();
    const std::vector<std::string> before = dir.entries();
    // Windows device names ignore case, so both spellings must reach the device.
    const std::vector<std::string> devices =
        testTarget().windows ? std::vector<std::string>{"NUL", "nul"}
                             : std::vector<std::string>{"/dev/null"};
    for (const std::string &device : devices) {
        SCOPED_TRACE(device);
        // A device cannot be replaced by renaming a temporary file over it, so the program has to
        // write to it directly and still report success under the given name.
        const RunResult result = run({"song.sav", device, "n", "c", "r"});
        EXPECT_EQ(success(device), result.out);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ(before, dir.entries()) << "no file of that name, no temporary file";
    }
}

} // namespace
