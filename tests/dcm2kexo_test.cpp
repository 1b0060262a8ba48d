// Black-box tests of the built DCM2KEXO, each in a fresh folder with
// generated samples and ROM images.
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Compared byte for byte with standard output, so any change to the program's usage wording, blank
// lines included, has to be made here too.
const char kUsage[] =
    "\n"
    "DCM2KEXO V1.2: KEXO ROM Patcher\n\n"
    "Usage : DCM2KEXO <patchfile.txt> <output.nes>\n\n"
    "- 'patchfile.txt' needs to be a plain text file that is a list of DCM samples, one per "
    "line, that you would like to patch the KEXO ROM with.\n\n"
    "- 'output.nes' is the patched ROM filename.\n\n";
// Starts the report once the list has been opened. Sample lines follow as samples are accepted,
// then the bank sizes, then either kAccepted or an error, so a refusal test spells out how far the
// run got.
const char kChecking[] = "\nJust checking that your samples will all fit!\n\n";
const char kAccepted[] = "\nBank size is OK\n\nPATCHING ROM : KEXO.NES\n\n";

// The report line for one sample: the offset in hex, the size in decimal. A sample of 128 bytes at
// offset 64 gives "b.dmc : addr:40 size=128".
std::string sampleLine(const std::string &name, uint64_t offset, uint64_t size)
{
    // The longest possible text, 16 hex digits and 20 decimal ones, takes 51 bytes with its
    // terminator. The name is joined on outside the buffer, so its length is not limited and a
    // percent sign in it stays literal.
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, ": addr:%llX size=%llu\n",
                  static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
    return name + " " + numbers;
}

// Printed for accepted banks and for oversized ones alike. The total is 64 bits wide because some
// tests go past 4 GiB.
std::string bankSizes(uint64_t total)
{
    return "\nMaximum bank size: 13568\nYour bank size: " + std::to_string(total) + "\n";
}

std::string cannotOpen(const std::string &name)
{
    return "\nError, could not open file " + name + "\n\n";
}

// The name serves both as a line of the list and as a path in the test folder. The length of bytes
// moves the offset of every sample after it.
struct Sample {
    std::string name;
    Bytes bytes;
};

class Dcm2Kexo : public ::testing::Test {
protected:
    // Some tests call this again after dir.clear() to put back the full-size ROM, in memory and on
    // disk together.
    void SetUp() override
    {
        rom = makeRom(kExampleRomSize);
        dir.write("kexo.nes", rom);
    }

    // Samples are written in order, so a repeated name leaves the last bytes on disk: repeats must
    // carry equal bytes, or the expected image will not match. An empty vector still creates an
    // empty list.txt.
    void writeSamples(const std::vector<Sample> &samples)
    {
        std::string list;
        for (const Sample &sample : samples) {
            dir.write(sample.name, sample.bytes);
            list += sample.name + "\n";
        }
        dir.writeText("list.txt", list);
    }

    RunResult run(const std::vector<std::string> &args, const RunOptions &options = RunOptions())
    {
        // The leading :: is needed: without it the name would resolve to this member, which hides
        // the global function.
        return ::run(Program::patcher, args, dir.path(), options);
    }

    // The report of an accepted bank, and the ROM it must write: table bytes
    // from ((offset + 51520) >> 6) & 0xFF, data back to back from 51536.
    std::string acceptedReport(const std::vector<Sample> &samples)
    {
        std::string report = kChecking;
        uint64_t offset = 0;
        for (const Sample &sample : samples) {
            report += sampleLine(sample.name, offset, sample.bytes.size());
            offset += sample.bytes.size();
        }
        return report + bankSizes(offset) + kAccepted;
    }

    // Builds the expected image independently of the program. It starts from a copy of rom, so
    // comparing whole files also shows that no byte outside the table and the data changed. The
    // caller must pass at most 63 samples that fit in rom, since nothing here checks bounds.
    Bytes patched(const std::vector<Sample> &samples)
    {
        Bytes image = rom;
        uint32_t offset = 0;
        // Runs one step past the last sample to write the end entry. Three samples therefore fill
        // four places, and an empty list still writes one, 0x25.
        for (size_t j = 0; j <= samples.size(); ++j) {
            image[51472 + j] = static_cast<uint8_t>(((offset + 51520) >> 6) & 0xFF);
            if (j < samples.size()) {
                std::copy(samples[j].bytes.begin(), samples[j].bytes.end(),
                          image.begin() + 51536 + offset);
                offset += static_cast<uint32_t>(samples[j].bytes.size());
            }
        }
        return image;
    }

    // The samples must already be on disk and listed in list.txt. This only runs the program and
    // checks report, exit status and output.
    void expectPatch(const std::vector<Sample> &samples, const std::string &output = "out.nes")
    {
        const Bytes want = patched(samples);
        const RunResult result = run({"list.txt", output});
        EXPECT_EQ(acceptedReport(samples), result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_TRUE(dir.read(output) == want) << "patched ROM differs";
        // When the output is the ROM itself it is meant to change, so the unchanged check applies
        // to other outputs only.
        if (output != "kexo.nes") {
            EXPECT_TRUE(dir.read("kexo.nes") == rom) << "kexo.nes must not change";
        }
    }

    // A run that must fail with `message` and change no file.
    void expectRefusal(const std::string &message, int status = 1)
    {
        // Taken before the run, so that a leftover output or temporary file shows up as an extra
        // name.
        const std::vector<std::string> before = dir.entries();
        const RunResult result = run({"list.txt", "out.nes"});
        EXPECT_EQ(message, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(status, result.exitStatus);
        EXPECT_EQ(before, dir.entries()) << "no output, no temporary file";
        EXPECT_TRUE(dir.read("kexo.nes") == rom);
    }

    TempDir dir;
    // Must mirror kexo.nes on disk, since expectations are computed from this copy. A test that
    // replaces one has to write the other.
    Bytes rom;
};

TEST_F(Dcm2Kexo, TooFewArgumentsPrintUsageAndTouchNothing)
{
    // No arguments and one argument both fall short of the two needed. Usage goes to standard
    // output and the status is 0, not an error.
    for (const auto &args : std::vector<std::vector<std::string>>{{}, {"list.txt"}}) {
        const RunResult result = run(args);
        EXPECT_EQ(kUsage, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ(std::vector<std::string>{"kexo.nes"}, dir.entries());
    }
}

TEST_F(Dcm2Kexo, PatchesSamplesBackToBack)
{
    writeSamples({});
    expectPatch({});
    writeSamples({{"a.dmc", patternBytes(64, 1)}, {"b.dmc", patternBytes(128, 2)},
                  {"c.dmc", patternBytes(100, 3)}});
    expectPatch({{"a.dmc", patternBytes(64, 1)}, {"b.dmc", patternBytes(128, 2)},
                 {"c.dmc", patternBytes(100, 3)}});
    // The literal table for these sizes, and the places after it untouched.
    const Bytes out = dir.read("out.nes");
    // Worked by hand, so it does not lean on patched(): the offsets 0, 64, 192 and 292 give 805,
    // 806, 808 and 809 after the shift, and the low bytes are 0x25, 0x26, 0x28 and 0x29.
    EXPECT_EQ((Bytes{0x25, 0x26, 0x28, 0x29}), Bytes(out.begin() + 51472, out.begin() + 51476));
    EXPECT_EQ(rom[51476], out[51476]);
}

TEST_F(Dcm2Kexo, EmptySamplesAndRepeatedNamesArePlacedLikeAnyOther)
{
    // Offsets are 0, 100, 100 and 200. The empty sample takes a table place but no data, so its
    // entry equals the next one, and the repeated name is stored twice. Blanks inside a line
    // belong to the name.
    const std::vector<Sample> samples = {{"a.dmc", patternBytes(100, 1)},
                                         {"empty.dmc", Bytes()},
                                         {"a.dmc", patternBytes(100, 1)},
                                         {"extra args too", patternBytes(3, 2)}};
    writeSamples(samples);
    // Run directly, not through expectPatch, because two surplus arguments are passed and must
    // make no difference.
    const RunResult result = run({"list.txt", "out.nes", "ignored", "also ignored"});
    EXPECT_EQ(acceptedReport(samples), result.out);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_TRUE(dir.read("out.nes") == patched(samples));
}

TEST_F(Dcm2Kexo, ListLinesAreTakenAsTheyStand)
{
    SKIP_UNLESS_POSIX_BUILD("Windows reads the list in text mode: CRLF is one newline");
    const Bytes tone = toneSample(20);
    // A carriage return stays part of the path; so does a blank.
    dir.write("cr.dmc\r", tone);
    dir.write(" lead.dmc", tone);
    dir.write("last.dmc", tone);
    // The last line has no newline and must still count as a sample.
    dir.writeText("list.txt", "cr.dmc\r\n lead.dmc\nlast.dmc");
    expectPatch({{"cr.dmc\r", tone}, {" lead.dmc", tone}, {"last.dmc", tone}});
}

TEST_F(Dcm2Kexo, LongLinesAreReadInPiecesOf127)
{
    const std::string name127(127, 'p');
    dir.write(name127, toneSample(10));
    dir.write("abc", toneSample(5));
    // 130 characters: a 127-character piece, then "abc".
    dir.writeText("list.txt", name127 + "abc\n");
    expectPatch({{name127, toneSample(10)}, {"abc", toneSample(5)}});

    // Exactly 127 characters and its newline: the newline arrives as an
    // empty piece, which names no file.
    dir.writeText("list.txt", name127 + "\n");
    expectRefusal(kChecking + sampleLine(name127, 0, 10) +
                  "\nError, line 1 of the sample list list.txt is 127 characters or longer: "
                  "DCM2KEXO reads at most 126 characters of a line as one name.\n\n");
}

TEST_F(Dcm2Kexo, UnopenableSamplesStopTheRun)
{
    dir.write("good.dmc", toneSample(8));
    ASSERT_EQ(0, mkdir(dir.file("folder.dmc").c_str(), 0755));
    // Good samples before the bad line are still reported; those after it are not. A single final
    // newline ends the last line, but a second one makes an empty line, which is refused. The last
    // case shows that format characters in a name are printed as they stand.
    const struct {
        const char *list;
        std::string report;
    } cases[] = {
        {"good.dmc\nmissing.dmc\ngood.dmc\n",
         kChecking + sampleLine("good.dmc", 0, 8) + cannotOpen("missing.dmc")},
        {"good.dmc\n\ngood.dmc\n",
         kChecking + sampleLine("good.dmc", 0, 8) +
             "\nError, line 2 of the sample list list.txt is empty: each line names one sample "
             "file.\n\n"},
        {"good.dmc\ngood.dmc\n\n",
         kChecking + sampleLine("good.dmc", 0, 8) + sampleLine("good.dmc", 8, 8) +
             "\nError, line 3 of the sample list list.txt is empty: each line names one sample "
             "file.\n\n"},
        {"folder.dmc\n", kChecking + notAFile("folder.dmc", "a folder")},
        {"%s%n%x\n", kChecking + cannotOpen("%s%n%x")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        dir.writeText("list.txt", c.list);
        expectRefusal(c.report);
    }
}

TEST_F(Dcm2Kexo, CarriageReturnStaysPartOfThePath)
{
    SKIP_UNLESS_POSIX_BUILD("Windows reads the list in text mode: CRLF is one newline");
    dir.write("good.dmc", toneSample(8));
    // good.dmc exists, so only the carriage return kept in the name can make the open fail.
    dir.writeText("list.txt", "good.dmc\r\n");
    expectRefusal(kChecking + cannotOpen("good.dmc\r"));
}

TEST_F(Dcm2Kexo, ByteOrderMarkAtTheStartOfTheListIsSkipped)
{
    const std::string mark = "\xEF\xBB\xBF";
    // The 3 bytes of the mark and 124 letters make 127, exactly one full piece, so counting the
    // mark would leave the newline as a piece of its own.
    const std::string name124(124, 'q');
    dir.write(name124, toneSample(32));
    dir.write("kick.dmc", toneSample(64));
    // The mark is skipped before the piece is counted: 124 characters and
    // the newline make one piece, not the mark and 124 then a blank piece.
    dir.writeText("list.txt", mark + name124 + "\nkick.dmc\n");
    expectPatch({{name124, toneSample(32)}, {"kick.dmc", toneSample(64)}});

    // A mark alone is an empty list; a mark anywhere else is part of its line.
    dir.writeText("list.txt", mark);
    expectPatch({});
    dir.writeText("list.txt", "kick.dmc\n" + mark + "kick.dmc\n");
    expectRefusal(kChecking + sampleLine("kick.dmc", 0, 64) + cannotOpen(mark + "kick.dmc"));
    // Only the first mark is skipped; the second becomes part of the name, which then matches no
    // file.
    dir.writeText("list.txt", mark + mark + "kick.dmc\n");
    expectRefusal(kChecking + cannotOpen(mark + "kick.dmc"));
}

// Notepad's "Unicode" is UTF-16: the list is refused with what to do.
TEST_F(Dcm2Kexo, AUtf16ListIsRefusedWithHowToSaveIt)
{
    dir.write("a.dmc", toneSample(4));
    for (const std::string &mark : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
        std::string list = mark;
        // Each character becomes two bytes, with the zero byte second after the mark FF FE and
        // first after FE FF, so both byte orders are covered.
        for (char c : std::string("a.dmc\r\n"))
            list += mark[0] == '\xFF' ? std::string{c, '\0'} : std::string{'\0', c};
        dir.writeText("list.txt", list);
        expectRefusal(std::string(kChecking) +
                      "\nError, the sample list list.txt is saved as UTF-16 (Notepad's "
                      "\"Unicode\"): save it as UTF-8 and run DCM2KEXO again.\n\n");
    }
}

TEST_F(Dcm2Kexo, ListThatCannotBeOpenedOrHoldsNulIsRefused)
{
    // No list exists yet. The message comes without kChecking, because the list is opened before
    // that line is printed.
    expectRefusal("\n\nError, could not open sample list list.txt\n\n");
    ASSERT_EQ(0, mkdir(dir.file("list.txt").c_str(), 0755));
    expectRefusal(notAFile("list.txt", "a folder"));
    // The folder has to go before a file of the same name can be written.
    ASSERT_EQ(0, rmdir(dir.file("list.txt").c_str()));

    dir.write("a.dmc", toneSample(4));
    // The explicit length of 13 keeps the text after the NUL; without it the string would end at
    // "a".
    const std::string withNul("a.dmc\na\0.dmc\n", 13);
    dir.writeText("list.txt", withNul);
    expectRefusal(kChecking + sampleLine("a.dmc", 0, 4) +
                  "\nError, the sample list list.txt holds a NUL character, which no file name "
                  "can contain.\n\n");
}

TEST_F(Dcm2Kexo, BankLimitIsExactly13568Bytes)
{
    // 13000 + 568 is exactly 13568, the largest bank accepted. One more byte below gives 13569,
    // refused with status 255 instead of the usual 1.
    const std::vector<Sample> fits = {{"big.dmc", patternBytes(13000, 1)},
                                      {"rest.dmc", patternBytes(568, 2)}};
    writeSamples(fits);
    expectPatch(fits);

    dir.clear();
    SetUp();
    writeSamples({{"big.dmc", patternBytes(13000, 1)}, {"rest.dmc", patternBytes(569, 2)}});
    expectRefusal(kChecking + sampleLine("big.dmc", 0, 13000) + sampleLine("rest.dmc", 13000, 569) +
                      bankSizes(13569) +
                      "\nYou were a bit optimistic, bank is 1 bytes too big! Quitting.\n\n",
                  255);
}

TEST_F(Dcm2Kexo, HugeSamplesKeepTheirTrueSizes)
{
    // Sizes that 32-bit arithmetic would get wrong: 3221225472 turns negative as a signed value,
    // 2^32 + 100 shrinks to 100, and in the last case each file is below 2^32 but the sum wraps to
    // 100. Each could then pass as a bank that fits.
    const struct {
        std::vector<long long> sizes;
        uint64_t total;
    } cases[] = {
        {{3221225472LL}, 3221225472ull},
        {{(1LL << 32) + 100}, (1ull << 32) + 100},
        {{1LL << 31, 1LL << 31, 100}, (1ull << 32) + 100},
    };
    for (const auto &c : cases) {
        dir.clear();
        SetUp();
        std::string list;
        std::string report = kChecking;
        uint64_t offset = 0;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const std::string name = "huge" + std::to_string(i) + ".dmc";
            // truncate needs an existing file. It then sets the length without the test having to
            // write gigabytes of data.
            dir.write(name, Bytes());
            ASSERT_EQ(0, truncate(dir.file(name).c_str(), c.sizes[i]));
            list += name + "\n";
            report += sampleLine(name, offset, static_cast<uint64_t>(c.sizes[i]));
            offset += static_cast<uint64_t>(c.sizes[i]);
        }
        dir.writeText("list.txt", list);
        expectRefusal(report + bankSizes(c.total) + "\nYou were a bit optimistic, bank is " +
                          std::to_string(c.total - 13568) + " bytes too big! Quitting.\n\n",
                      255);
    }
}

TEST_F(Dcm2Kexo, SixtyThreeSamplesFitTheTableASixtyFourthIsRefused)
{
    std::vector<Sample> samples;
    // 63 samples of 200 bytes total 12600, below the bank limit, so the table is what fills up
    // here.
    for (int i = 0; i < 63; ++i)
        samples.push_back({"s" + std::to_string(i) + ".dmc", patternBytes(200, i)});
    writeSamples(samples);
    expectPatch(samples);
    const Bytes out = dir.read("out.nes");
    // (12600 + 51520) >> 6 is 1001, or 0xE9 after the mask. It lands at 51535, the last byte
    // before the sample data.
    EXPECT_EQ(((63 * 200 + 51520) >> 6) & 0xFF, out[51472 + 63]) << "end entry in the last place";

    // With 8 more bytes the bank is 12608, still within the limit, so only the count can cause the
    // refusal. The report has no line for the 64th sample and no bank sizes.
    samples.push_back({"s63.dmc", patternBytes(8, 63)});
    dir.clear();
    SetUp();
    writeSamples(samples);
    std::string report = kChecking;
    for (int i = 0; i < 63; ++i)
        report += sampleLine(samples[i].name, 200u * i, 200);
    expectRefusal(report + "\nError, too many samples: the bank holds at most 63 samples.\n\n");
}

TEST_F(Dcm2Kexo, RomMustHoldTheTableAndTheBank)
{
    const std::vector<Sample> samples = {{"a.dmc", patternBytes(300, 1)}};
    writeSamples(samples);
    // The data starts at 51536, so this ROM ends exactly where the 300-byte sample does and is
    // just long enough.
    rom = makeRom(51536 + 300);
    dir.write("kexo.nes", rom);
    expectPatch(samples);

    rom = makeRom(51536 + 299);
    // Removes the earlier out.nes as well. SetUp is not called here, because it would replace the
    // shortened rom with the full-size one.
    dir.clear();
    writeSamples(samples);
    dir.write("kexo.nes", rom);
    // The full accepted report comes first: the ROM's length is judged only after the bank itself
    // has passed.
    expectRefusal(acceptedReport(samples) +
                  "\nError, kexo.nes is too short for this sample bank: it holds 51835 bytes, "
                  "the bank needs 51836.\n\n");
}

TEST_F(Dcm2Kexo, MissingRomIsReported)
{
    writeSamples({{"a.dmc", patternBytes(3, 1)}});
    ASSERT_EQ(0, unlink(dir.file("kexo.nes").c_str()));
    // Checked by hand because expectRefusal compares kexo.nes with rom, and here that file is
    // gone.
    const std::vector<std::string> before = dir.entries();
    const RunResult result = run({"list.txt", "out.nes"});
    EXPECT_EQ(acceptedReport({{"a.dmc", patternBytes(3, 1)}}) +
                  "\n\nError, could not find KEXO ROM, kexo.nes\n\n",
              result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ(before, dir.entries());
}

TEST_F(Dcm2Kexo, OutputMayBeTheRomItself)
{
    const std::vector<Sample> samples = {{"a.dmc", patternBytes(77, 1)}};
    writeSamples(samples);
    expectPatch(samples, "kexo.nes");
    // The exact list of names shows that patching in place leaves no helper file behind.
    EXPECT_EQ((std::vector<std::string>{"a.dmc", "kexo.nes", "list.txt"}), dir.entries());
}

TEST_F(Dcm2Kexo, OutputThatCannotBeCreatedOrWrittenKeepsWhatWasThere)
{
    const std::vector<Sample> samples = {{"a.dmc", patternBytes(77, 1)}};
    writeSamples(samples);
    const std::string report = acceptedReport(samples);

    // A folder that does not exist, a regular file used as a folder, and an empty name. All three
    // are reported only after the bank was accepted.
    for (const char *output : {"missing/out.nes", "a.dmc/out.nes", ""}) {
        const RunResult result = run({"list.txt", output});
        EXPECT_EQ(report + "\n\nError, could not open output file, " + output + "\n\n",
                  result.out);
        EXPECT_EQ(1, result.exitStatus);
    }

    // A file-size limit below the ROM's size makes the write fail part way.
    RunOptions limited;
    // The table and the 77 bytes of data end at 51613, below this limit, so the write fails later,
    // in the rest of the ROM.
    limited.fileSizeLimit = 65536;
    // Covers overwriting the ROM itself and overwriting an unrelated older file. Either must keep
    // its old content when the write fails.
    for (const char *output : {"kexo.nes", "old.nes"}) {
        SCOPED_TRACE(output);
        // Written before names is taken, so the same files are expected before and after the run.
        dir.write("old.nes", patternBytes(1000, 5));
        const Bytes before = dir.read(output);
        const std::vector<std::string> names = dir.entries();
        const RunResult result = run({"list.txt", output}, limited);
        EXPECT_EQ(report + "\n\nError, could not write output file, " + output +
                      because(Cause::fileTooLarge) + "\n\n",
                  result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_TRUE(dir.read(output) == before);
        EXPECT_EQ(names, dir.entries());
    }
}

} // namespace
