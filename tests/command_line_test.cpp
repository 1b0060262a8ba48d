// WAV2DMC and NSF2WAV read their command lines alike: one kind of number,
// one way to say a value is missing (with an example), one usage that fits a
// console, and reports broken between words within 79 columns; and what
// WAV2DMC says of a file that is no sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Characters, not bytes: a UTF-8 name takes its width.
size_t columnsOf(const std::string &line)
{
    size_t columns = 0;
    for (unsigned char c : line)
        columns += (c & 0xC0) != 0x80 ? 1 : 0;
    return columns;
}

const char *nameOf(Program program)
{
    return program == Program::encoder ? "WAV2DMC" : "NSF2WAV";
}

} // namespace

// Each value refused the same way in both programs: a number is written in
// decimal (0x10 is no number of seconds, nor of dB), and a value that is
// missing (at the end, or where the next option stands) is asked for with
// an example.
TEST(CommandLine, ValuesAreReadAndAskedForInOneVoice)
{
    TempDir dir;
    dir.write("tone.wav", toneWav(0.1));
    dir.write("song.nsf", Bytes(200, 0));
    const std::vector<std::string> before = dir.entries();
    const struct {
        Program program;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {Program::player, {"song.nsf", "out.wav", "--seconds", "0x10"},
         "\nError, --seconds takes a number of seconds above 0 and up to 3600 (such as "
         "--seconds 90), not 0x10\n\n"},
        {Program::encoder, {"tone.wav", "out.dmc", "--gain", "0x10"},
         "\nError, --gain takes a number of dB from -200 to 200 (such as --gain -6), not "
         "0x10\n\n"},
        {Program::player, {"song.nsf", "out.wav", "--track", "0x2"},
         "\nError, --track takes a track number from 1 to 255 (such as --track 2), not 0x2\n\n"},
        {Program::encoder, {"tone.wav", "out.dmc", "--rate", "0x5"},
         "\nError, --rate takes a rate index from 0 to 15 (such as --rate 15), not 0x5\n\n"},
        {Program::player, {"song.nsf", "out.wav", "--fade", "inf"},
         "\nError, --fade takes a number of seconds from 0 to 60 (such as --fade 5), not "
         "inf\n\n"},
        {Program::player, {"song.nsf", "out.wav", "--seconds"},
         "\nError, --seconds needs a number of seconds, such as --seconds 90.\n\n"},
        {Program::player, {"song.nsf", "out.wav", "--track", "--seconds", "5"},
         "\nError, --track needs a track number, such as --track 2.\n\n"},
        {Program::player, {"song.nsf", "out.wav", "--fade", ""},
         "\nError, --fade was given an empty value: it needs a number of seconds, such as "
         "--fade 5.\n\n"},
        {Program::encoder, {"tone.wav", "out.dmc", "--gain"},
         "\nError, --gain needs a number of dB, such as --gain -6.\n\n"},
        {Program::encoder, {"tone.wav", "out.dmc", "--preview", "--rate", "3"},
         "\nError, --preview needs a WAV file's name, such as --preview "
         "snare-preview.wav.\n\n"},
        {Program::encoder, {"--out-dir", "kit", "tone.wav", "--gain-of", "tone.wav"},
         "\nError, --gain-of needs a sound and a number of dB, such as --gain-of kick.wav "
         "-4.\n\n"},
        {Program::encoder, {"--out-dir"}, "\nError, --out-dir needs a folder, such as --out-dir "
                                          "drums.\n\n"},
        {Program::player, {"--fade", "2"},
         "\nError, NSF2WAV needs the NSF file to render (such as NSF2WAV song.nsf "
         "song.wav).\n\n"},
        {Program::player, {"song.nsf", "out.wav", "--loud"},
         "\nError, unknown option --loud: NSF2WAV --help lists the options.\n\n"},
        {Program::encoder, {"tone.wav", "out.dmc", "--loud"},
         "\nError, unknown option --loud: WAV2DMC --help lists the options.\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.program)) + " " + ::testing::PrintToString(c.args));
        const RunResult result = run(c.program, c.args, dir.path());
        EXPECT_EQ(c.out, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
}

// A program started without arguments (WAV2DMC.exe double-clicked) shows a
// usage that fits a console window of 25 lines, and points to --help for
// the rest, which names every option the brief one does and more.
TEST(CommandLine, TheUsageWithoutArgumentsFitsAWindow)
{
    TempDir dir;
    for (Program program : {Program::encoder, Program::player}) {
        SCOPED_TRACE(nameOf(program));
        const RunResult brief = run(program, {}, dir.path());
        const RunResult whole = run(program, {"--help"}, dir.path());
        EXPECT_EQ(0, brief.exitStatus);
        EXPECT_EQ(0, whole.exitStatus);
        const std::vector<std::string> lines = linesOf(brief.out);
        EXPECT_LE(lines.size(), 24u) << brief.out;
        for (const std::string &line : linesOf(brief.out + whole.out))
            EXPECT_LE(columnsOf(line), 79u) << line;
        EXPECT_NE(std::string::npos,
                  brief.out.find(std::string(nameOf(program)) + " --help shows all of it"))
            << brief.out;
        EXPECT_GT(linesOf(whole.out).size(), lines.size() + 4);
        // The brief usage is the start of the whole one, up to its pointer.
        const size_t pointer = brief.out.rfind("\n- ");
        ASSERT_NE(std::string::npos, pointer);
        EXPECT_EQ(0u, whole.out.find(brief.out.substr(0, pointer + 1)));
        EXPECT_TRUE(dir.entries().empty());
    }
}

// A report's long lines are broken between words within 79 columns, the
// following lines indented: nothing is cut mid-word.
TEST(CommandLine, ReportsAreWrappedAtWordsWithin79Columns)
{
    TempDir dir;
    const std::string sound = "a-snare-drum-with-a-rather-long-name-\xC3\xA9t\xC3\xA9.wav";
    dir.write(sound, toneWav(0.1));
    const RunResult result = run(Program::encoder, {sound, "out.dmc"}, dir.path());
    ASSERT_EQ(0, result.exitStatus) << result.out;
    size_t continued = 0;
    for (const std::string &line : linesOf(result.out)) {
        EXPECT_LE(columnsOf(line), 79u) << line;
        continued += line.compare(0, 2, "  ") == 0 ? 1 : 0;
    }
    EXPECT_GE(continued, 2u) << result.out; // the input's line and the trim's were long
    const std::string joined = unwrapped(result.out);
    EXPECT_NE(std::string::npos, joined.find("Input: " + sound + ": WAV (Microsoft), Signed 16 "
                                             "bit PCM, 1 channel at 44100 Hz, 0.100 s\n"))
        << result.out;
    EXPECT_NE(std::string::npos,
              joined.find(", where the sound stays within one step of its zero, and a fade of "
                          "4.0 ms to it at the end: "))
        << result.out;
}

// The usage speaks the platform's own words: Windows' backslashes in a
// pattern and the README.txt its zip holds; elsewhere slashes and README.md.
TEST(CommandLine, TheUsageNamesThePlatformsOwnPathsAndManual)
{
    TempDir dir;
    const std::string usage = unwrapped(run(Program::encoder, {"--help"}, dir.path()).out);
    const bool windows = testTarget().windows;
    EXPECT_NE(std::string::npos,
              usage.find(windows ? "such as drums\\*.wav for every" : "such as drums/*.wav for every"))
        << usage;
    EXPECT_NE(std::string::npos,
              usage.find(windows ? "(README.txt describes its fields)"
                                 : "(README.md describes its fields)"))
        << usage;
    EXPECT_EQ(std::string::npos, usage.find(windows ? "README.md" : "README.txt")) << usage;
}

// A file in no sound format is refused with what WAV2DMC reads, and an NSF,
// a tune rather than a recording, with the program that plays it.
TEST(Wav2DmcInputs, ATextFileOrAnNsfIsToldWhatWav2DmcReads)
{
    TempDir dir;
    dir.write("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    Bytes nsf = {'N', 'E', 'S', 'M', 0x1A, 1, 1, 1};
    nsf.resize(256, 0);
    dir.write("song.nsf", nsf);
    const std::vector<std::string> before = dir.entries();
    const struct {
        std::string input;
        std::string out;
    } cases[] = {
        {"notes.txt", "\nError, could not decode notes.txt: it is not a sound file WAV2DMC reads "
                      "(WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and others: WAV2DMC --help lists "
                      "them).\n\n"},
        {"song.nsf", "\nError, could not decode song.nsf: it is an NSF file, a tune for an NES "
                     "player, not a recorded sound. NSF2WAV plays it to a WAV file, which "
                     "WAV2DMC reads.\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult result = run(Program::encoder, {c.input, "out.dmc"}, dir.path());
        EXPECT_EQ(c.out, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
}
