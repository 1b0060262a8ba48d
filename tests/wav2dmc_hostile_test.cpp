// WAV2DMC against hostile sound files made here: a small FLAC that unpacks
// to hours, values that are not numbers, an empty file, an RF64 header whose
// sizes are the largest there are. Each is refused (or read for what it
// holds) with its message, within a bounded time and memory, and leaves
// nothing behind; the sanitizer build runs the same cases.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

void put16(Bytes &bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes &bytes, uint32_t value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

void put64(Bytes &bytes, uint64_t value)
{
    put32(bytes, static_cast<uint32_t>(value));
    put32(bytes, static_cast<uint32_t>(value >> 32));
}

void putText(Bytes &bytes, const char *text)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(text[i]));
}

// A mono 32-bit float WAV at 44100 Hz: 0.1 s of a sine, with `bad` at `frame`.
Bytes floatWavWith(float bad, size_t frame)
{
    Bytes data;
    for (size_t i = 0; i < 4410; ++i) {
        float value = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / 44100.0));
        if (i == frame)
            value = bad;
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        put32(data, bits);
    }
    Bytes wav;
    putText(wav, "RIFF");
    put32(wav, static_cast<uint32_t>(36 + data.size()));
    putText(wav, "WAVE");
    putText(wav, "fmt ");
    put32(wav, 16);
    put16(wav, 3); // IEEE float
    put16(wav, 1);
    put32(wav, 44100);
    put32(wav, 44100 * 4);
    put16(wav, 4);
    put16(wav, 32);
    putText(wav, "data");
    put32(wav, static_cast<uint32_t>(data.size()));
    wav.insert(wav.end(), data.begin(), data.end());
    return wav;
}

// An RF64 file whose RIFF and data sizes say 2^63 - 1 bytes, holding 0.05 s
// of 16-bit sound: a decoder that believes the header seeks to offsets
// near the largest there are.
Bytes hugeRf64()
{
    const uint64_t huge = std::numeric_limits<int64_t>::max();
    Bytes file;
    putText(file, "RF64");
    put32(file, 0xFFFFFFFF);
    putText(file, "WAVE");
    putText(file, "ds64");
    put32(file, 28);
    put64(file, huge);
    put64(file, huge);
    put64(file, huge / 2);
    put32(file, 0);
    putText(file, "fmt ");
    put32(file, 16);
    put16(file, 1);
    put16(file, 1);
    put32(file, 44100);
    put32(file, 88200);
    put16(file, 2);
    put16(file, 16);
    putText(file, "data");
    put32(file, 0xFFFFFFFF);
    for (int i = 0; i < 2205; ++i)
        put16(file, static_cast<uint16_t>(static_cast<int16_t>(
                        12000 * std::sin(2 * M_PI * 220 * i / 44100.0))));
    return file;
}

// A FLAC of 6.5 million frames at 130 Hz, 8-bit, all one value: some 20 KB
// that decode to 14 hours, and whose header, once its sample count is
// cleared as a stream written to a pipe leaves it, does not say how long.
Bytes flacBomb(const TempDir &dir)
{
    SF_INFO info = {};
    info.samplerate = 130;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_S8;
    const std::string path = dir.file("bomb-source.flac");
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(nullptr, file) << sf_strerror(nullptr);
    if (file == nullptr)
        return Bytes();
    const std::vector<short> block(65535, 8000);
    for (int i = 0; i < 100; ++i)
        sf_write_short(file, block.data(), static_cast<sf_count_t>(block.size()));
    sf_close(file);
    Bytes flac = dir.read("bomb-source.flac");
    std::remove(path.c_str());
    // STREAMINFO: the 36-bit sample count ends at byte 25; the MD5 follows.
    if (flac.size() < 42 || std::memcmp(flac.data(), "fLaC", 4) != 0) {
        ADD_FAILURE() << "libsndfile wrote no FLAC stream";
        return Bytes();
    }
    flac[21] &= 0xF0;
    for (size_t i = 22; i < 42; ++i)
        flac[i] = 0;
    return flac;
}

class Wav2DmcHostile : public ::testing::Test {
protected:
    RunResult encode(const std::vector<std::string> &args)
    {
        RunOptions options;
        options.timeoutSeconds = 120;
        // The report with the console's wrapping undone, for its whole lines.
        RunResult result = run(Program::encoder, args, dir.path(), options);
        result.out = unwrapped(result.out);
        return result;
    }

    TempDir dir;
};

TEST_F(Wav2DmcHostile, EachIsRefusedWithItsMessageAndLeavesNothing)
{
    dir.write("bomb.flac", flacBomb(dir));
    dir.write("nan.wav", floatWavWith(std::numeric_limits<float>::quiet_NaN(), 1000));
    dir.write("inf.wav", floatWavWith(std::numeric_limits<float>::infinity(), 2000));
    dir.write("minus-inf.wav", floatWavWith(-std::numeric_limits<float>::infinity(), 0));
    dir.write("empty.wav", Bytes());
    ASSERT_GT(dir.read("bomb.flac").size(), 1000u);
    const std::vector<std::string> before = dir.entries();
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        // Trimmed and cut to one start, a sound's sample is not as long as the
        // sound: the bound is named as what it is.
        {{"bomb.flac", "out.dmc"},
         "\nError, bomb.flac lasts more than 25.972 s, more than WAV2DMC reads of a sound: as "
         "long as the whole bank holds at rate 0, so that a small file that unpacks to hours is "
         "refused at once. Cut it shorter first.\n\n"},
        {{"bomb.flac", "out.dmc", "--no-trim", "--full-length"},
         "\nError, bomb.flac would make a sample of more than 130535 bytes, more than the whole "
         "bank of 13568 bytes. At rate 15 (33143.94 Hz) a sample lasts at most 3.275 s; a lower "
         "--rate holds more.\n\n"},
        {{"bomb.flac", "out.dmc", "--rate", "0", "--no-trim", "--full-length"},
         "\nError, bomb.flac would make a sample of more than 16469 bytes, more than the whole "
         "bank of 13568 bytes. At rate 0 (4181.71 Hz) a sample lasts at most 25.957 s, the "
         "longest at any rate.\n\n"},
        {{"--out-dir", "kit", "--fit", "--list", "kit.txt", "nan.wav", "bomb.flac"},
         "\nError, nan.wav holds a value that is not a number (NaN or infinity) at frame 1000: a "
         "sound file holds finite values only.\n\n"
         "\nError, bomb.flac lasts more than 25.972 s, more than WAV2DMC reads of a sound: as "
         "long as the whole bank holds at rate 0, so that a small file that unpacks to hours is "
         "refused at once. Cut it shorter first.\n\n"
         "Nothing was written: 2 of 2 sounds were refused.\n\n"},
        {{"inf.wav", "out.dmc"},
         "\nError, inf.wav holds a value that is not a number (NaN or infinity) at frame 2000: a "
         "sound file holds finite values only.\n\n"},
        {{"minus-inf.wav", "out.dmc"},
         "\nError, minus-inf.wav holds a value that is not a number (NaN or infinity) at frame "
         "0: a sound file holds finite values only.\n\n"},
        {{"empty.wav", "out.dmc"}, "\nError, could not decode empty.wav: the file is empty.\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1] + " " + c.args.back());
        const RunResult result = encode(c.args);
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        // The bomb's 14 hours would take gigabytes once resampled; decoding
        // stops after the first block past the bank's longest sound.
        EXPECT_LT(result.peakKilobytes, 200 * 1024) << "peak memory";
        EXPECT_EQ(before, dir.entries());
    }
}

// A recording of an hour (a WAV of 635 MB, sparse: its samples are
// silence) is far longer than WAV2DMC reads of a sound, and its header says
// so: it is refused from the header, trimmed or not, before the file is read
// whole, so that the run takes no more memory than a small sound's.
TEST_F(Wav2DmcHostile, ASoundWhoseHeaderIsFarTooLongIsRefusedBeforeItIsRead)
{
    const uint32_t frames = 44100u * 3600u;
    const uint32_t data = frames * 4u; // two channels of 16 bits
    Bytes wav;
    putText(wav, "RIFF");
    put32(wav, 36 + data);
    putText(wav, "WAVE");
    putText(wav, "fmt ");
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 2);
    put32(wav, 44100);
    put32(wav, 44100 * 4);
    put16(wav, 4);
    put16(wav, 16);
    putText(wav, "data");
    put32(wav, data);
    dir.write("hour.wav", wav);
    ASSERT_EQ(0, truncate(dir.file("hour.wav").c_str(), static_cast<off_t>(wav.size()) + data));
    dir.write("kick.wav", drumWav(Drum::kick));
    const std::vector<std::string> before = dir.entries();
    const std::string refusal =
        "\nError, hour.wav lasts more than 25.972 s, more than WAV2DMC reads of a sound: as long "
        "as the whole bank holds at rate 0, so that a small file that unpacks to hours is "
        "refused at once. Cut it shorter first.\n\n";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"hour.wav", "out.dmc"}, refusal},
        {{"hour.wav", "out.dmc", "--no-trim"}, refusal},
        {{"hour.wav", "out.dmc", "--full-length"}, refusal},
        {{"--out-dir", "kit", "--fit", "kick.wav", "hour.wav"},
         refusal + "Nothing was written: 1 of 2 sounds was refused.\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult result = encode(c.args);
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_LT(result.peakKilobytes, 200 * 1024) << "the sound was read whole";
        EXPECT_EQ(before, dir.entries());
    }
}

TEST_F(Wav2DmcHostile, AnRf64HeaderOfTheLargestSizesIsReadForWhatTheFileHolds)
{
    dir.write("huge.rf64", hugeRf64());
    const RunResult result = encode({"huge.rf64", "out.dmc", "--no-trim"});
    EXPECT_EQ(0, result.exitStatus) << result.out;
    EXPECT_EQ(0u, result.out.find("Input: huge.rf64: RF64 (RIFF 64), Signed 16 bit PCM, 1 channel "
                                  "at 44100 Hz, 0.050 s\nDMC rate: 15 (33143.94 Hz), 1657 steps\n"))
        << result.out;
    EXPECT_EQ(256u, dir.read("out.dmc").size());
}

} // namespace

namespace {

// A read or a write the system refuses is said with the system's reason: a
// full disk (/dev/full, which takes no byte), a folder the user may not
// write to, a sound the user may not read. Each run leaves the folder as it
// was.
TEST_F(Wav2DmcHostile, ARefusalOfTheSystemIsSaidWithItsReason)
{
    SKIP_UNLESS_POSIX_BUILD("/dev/full, mode bits and another uid");
    // As root the runs are another user's, from a copy of the program that
    // user can reach.
    const RunOptions other = checkedBySystemPermissions();
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
    const std::string encoder = dir.file("WAV2DMC");
    std::filesystem::copy_file(nativeTarget().encoder, encoder);
    dir.write("tone.wav", toneWav(0.1));
    dir.write("secret.wav", toneWav(0.1));
    ASSERT_EQ(0, chmod(dir.file("secret.wav").c_str(), 0));
    ASSERT_EQ(0, mkdir(dir.file("locked").c_str(), 0555));
    const struct {
        std::vector<std::string> args;
        RunOptions options;
        std::string message;
    } cases[] = {
        {{"tone.wav", "/dev/full"}, RunOptions(),
         "\nError, could not write output file, /dev/full: No space left on device\n\n"},
        {{"tone.wav", "locked/out.dmc"}, other,
         "\nError, could not open output file, locked/out.dmc: Permission denied\n\n"},
        {{"tone.wav", "out.dmc", "--preview", "locked/out.wav"}, other,
         "\nError, could not open output file, locked/out.wav: Permission denied\n"
         "Nothing was written: every file is as it was before the run.\n\n"},
        {{"secret.wav", "out.dmc"}, other,
         "\nError, could not open input file secret.wav: Permission denied\n\n"},
    };
    const std::vector<std::string> before = dir.entries();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        const RunResult result = runProgram(encoder, c.args, dir.path(), c.options);
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
        EXPECT_EQ(std::vector<std::string>(), folderEntries(dir.file("locked")));
    }
}

// An output of any kind that is a FIFO (a sample, a preview, a kit's sample,
// its list) is refused in the plan, before any sound is read: without a
// reader, writing it would hold the run for ever.
TEST_F(Wav2DmcHostile, AnOutputThatIsAFifoIsRefusedBeforeAnyWork)
{
    SKIP_UNLESS_POSIX_BUILD("FIFOs are POSIX files");
    dir.write("tone.wav", floatWavWith(0.25f, 0));
    ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0644));
    ASSERT_EQ(0, mkdir(dir.file("kit").c_str(), 0755));
    ASSERT_EQ(0, mkfifo(dir.file("kit/tone.dmc").c_str(), 0644));
    const struct {
        std::vector<std::string> args;
        std::string fifo;
    } cases[] = {
        {{"tone.wav", "fifo"}, "fifo"},
        {{"tone.wav", "o.dmc", "--preview", "fifo"}, "fifo"},
        {{"tone.wav", "o.dmc", "--reference", "fifo"}, "fifo"},
        {{"--out-dir", "kit", "tone.wav"}, "kit/tone.dmc"},
        {{"--out-dir", "other", "--list", "fifo", "tone.wav"}, "fifo"},
    };
    const std::vector<std::string> before = dir.entries();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fifo);
        RunOptions bounded;
        bounded.timeoutSeconds = 20;
        const RunResult result = run(Program::encoder, c.args, dir.path(), bounded);
        EXPECT_EQ(0, result.signal) << "the run waited on the FIFO";
        EXPECT_EQ("\nError, " + c.fifo + " is a FIFO (a named pipe), not a regular file: an output "
                  "is written as a regular file, or to the null device.\n\n",
                  result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
}

} // namespace

namespace {

// Values as a script or a page could pass them: each refused with its
// option's name, before any file is read.
TEST_F(Wav2DmcHostile, ValuesThatAreNotPlainAreRefusedWithTheOptionsName)
{
    dir.write("tone.wav", floatWavWith(0.25f, 0));
    const std::string gain = "\nError, --gain takes a number of dB from -200 to 200 (such as --gain -6), not ";
    const std::string rate = "\nError, --rate takes a rate index from 0 to 15 (such as --rate 15), not ";
    const std::string start = "\nError, --start takes a counter value from 0 to 127 (such as --start 64), not ";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"tone.wav", "o.dmc", "--gain", "0x10"}, gain + "0x10\n\n"},
        {{"tone.wav", "o.dmc", "--gain", "1e-400"}, gain + "1e-400\n\n"},
        {{"tone.wav", "o.dmc", "--gain", "1e400"}, gain + "1e400\n\n"},
        {{"tone.wav", "o.dmc", "--gain", "inf"}, gain + "inf\n\n"},
        {{"tone.wav", "o.dmc", "--gain", " -6"}, gain + " -6\n\n"},
        {{"tone.wav", "o.dmc", "--gain", "-6 "}, gain + "-6 \n\n"},
        {{"tone.wav", "o.dmc", "--rate", " +5"}, rate + " +5\n\n"},
        {{"tone.wav", "o.dmc", "--rate", "0x5"}, rate + "0x5\n\n"},
        {{"tone.wav", "o.dmc", "--rate", "99999999999999999999"}, rate + "99999999999999999999\n\n"},
        {{"tone.wav", "o.dmc", "--start", "\t64"}, start + "\t64\n\n"},
        {{"tone.wav", "o.dmc", "--gain", ""}, "\nError, --gain was given an empty value: it needs a number of dB, such as --gain -6.\n\n"},
        {{"tone.wav", "o.dmc", "--rate", ""}, "\nError, --rate was given an empty value: it needs a rate index, such as --rate 15.\n\n"},
        {{"tone.wav", "o.dmc", "--preview", ""},
         "\nError, --preview was given an empty value: it needs a WAV file's name, such as --preview snare-preview.wav.\n\n"},
        {{"tone.wav", "o.dmc", "--reference", ""},
         "\nError, --reference was given an empty value: it needs a WAV file's name, such as --reference snare-reference.wav.\n\n"},
        {{"--out-dir", "kit", "--list", "", "tone.wav"},
         "\nError, --list was given an empty value: it needs a file's name, such as --list drums.txt.\n\n"},
        {{"--out-dir", "", "tone.wav"}, "\nError, --out-dir was given an empty value: it needs a folder, such as --out-dir drums.\n\n"},
    };
    const std::vector<std::string> before = dir.entries();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult result = encode(c.args);
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
    // The plain forms are taken.
    for (const char *value : {"-6", "+3", "2.5e-1", ".5", "0"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(0, encode({"tone.wav", "o.dmc", "--gain", value}).exitStatus);
    }
}

// Thousands of sounds (a pattern over a library): a kit over 63 with --fit
// is refused at once, and the plan's checks of the others cost a look per
// path, not per pair.
TEST_F(Wav2DmcHostile, ThousandsOfSoundsAreCheckedInBoundedTime)
{
    std::vector<std::string> args = {"--out-dir", "kit", "--fit"};
    for (int i = 0; i < 3000; ++i)
        args.push_back("s" + std::to_string(i) + ".wav");
    RunOptions bounded;
    bounded.timeoutSeconds = 30;
    RunResult result = run(Program::encoder, args, dir.path(), bounded);
    EXPECT_EQ("\nError, the kit has 3000 sounds: the bank holds 63 samples at most.\n\n", result.out);
    EXPECT_EQ(1, result.exitStatus);

    // Without --fit the plan is checked whole, and then the missing sounds
    // are refused, each with its message.
    args.erase(args.begin() + 2);
    result = run(Program::encoder, args, dir.path(), bounded);
    EXPECT_EQ(0, result.signal) << "the checks took too long";
    EXPECT_EQ(1, result.exitStatus);
    const std::string missing = because(Cause::noSuchFile);
    EXPECT_EQ(0u, result.out.find("\nError, could not open input file s0.wav" + missing + "\n\n"))
        << result.out.substr(0, 200);
    EXPECT_NE(std::string::npos,
              result.out.find("\nError, could not open input file s2999.wav" + missing +
                              "\n\nNothing was written: 3000 of 3000 sounds were refused.\n\n"));
    EXPECT_FALSE(dir.exists("kit"));
}

} // namespace

namespace {

// Damaged MP3 frames (bytes changed, a file cut short) are what sample packs
// downloaded in part hold: libmpg123 would write notes about them to
// standard error, which stays empty on every build.
TEST_F(Wav2DmcHostile, DamagedMp3sLeaveStandardErrorEmpty)
{
    dir.write("tone.wav", floatWavWith(0.25f, 0));
    const RunResult made = runProgram("/usr/bin/lame", {"--quiet", "-b", "64", "tone.wav", "tone.mp3"},
                                      dir.path());
    ASSERT_EQ(0, made.exitStatus) << made.out;
    const Bytes mp3 = dir.read("tone.mp3");
    ASSERT_GT(mp3.size(), 400u);
    uint32_t state = 38;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        Bytes damaged(mp3.begin(), k == 11 ? mp3.begin() + static_cast<long>(mp3.size() / 2 + 7)
                                           : mp3.end());
        for (int i = 0; k < 11 && i < 24; ++i)
            damaged[mp3.size() / 8 + next() % (mp3.size() * 7 / 8)] = static_cast<uint8_t>(next());
        dir.write("damaged.mp3", damaged);
        const RunResult result = encode({"damaged.mp3", "out.dmc"});
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0, result.signal);
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.out;
    }
}

} // namespace

namespace {

// A kit's names are checked against every system's rules on every build,
// before any sound is read (none of these sounds need exist): a name
// Windows keeps for a device, a character one system refuses or that makes
// a name show as another, and names that differ only in case, in all of
// Unicode.
TEST_F(Wav2DmcHostile, AKitsNamesWorkOnEverySystem)
{
    const std::string tail = ": a kit's names must work on every system (rename the sound).\n\n";
    auto device = [&](const std::string &sound, const std::string &stem, const char *name) {
        return "\nError, the sound " + sound + " would make the sample " + inFolder("kit", stem + ".dmc") +
               ", a name Windows keeps for its device " + name + tail;
    };
    auto character = [&](const std::string &sound, const std::string &stem, const std::string &why) {
        return "\nError, the sound " + sound + " would make the sample " + inFolder("kit", stem + ".dmc") +
               ", whose name holds " + why + tail;
    };
    std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"CON.wav"}, device("CON.wav", "CON", "CON")},
        {{"nul.wav"}, device("nul.wav", "nul", "NUL")},
        {{"com1.wav"}, device("com1.wav", "com1", "COM1")},
        {{"Lpt9.take2.wav"}, device("Lpt9.take2.wav", "Lpt9.take2", "LPT9")},
        {{"x\xE2\x80\xAEgnp.wav"},
         character("x\xE2\x80\xAEgnp.wav", "x\xE2\x80\xAEgnp",
                   "the character U+202E, which changes the direction text is shown in, so that "
                   "the name would show as another")},
        {{"a<b.wav"}, character("a<b.wav", "a<b", "the character <, which Windows does not allow in a name")},
        {{"\xC3\x84.wav", "\xC3\xA4.wav"},
         "\nError, \xC3\x84.wav and \xC3\xA4.wav would both be written as " +
             inFolder("kit", "\xC3\xA4.dmc") +
             " (names are compared without regard to case, so that the kit also unpacks on "
             "Windows).\n\n"},
    };
    if (!testTarget().windows) {
        cases.push_back({{"..\\..\\evil.wav"},
                         character("..\\..\\evil.wav", "..\\..\\evil",
                                   "a backslash (\\), which separates folders on Windows")});
        cases.push_back({{"x:y.wav"},
                         character("x:y.wav", "x:y",
                                   "a colon (:), which Windows keeps for drives and streams")});
        cases.push_back({{"bell\a.wav"},
                         character("bell\a.wav", "bell\a", "the control character U+0007")});
    }
    const std::vector<std::string> before = dir.entries();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        std::vector<std::string> args = {"--out-dir", "kit"};
        args.insert(args.end(), c.first.begin(), c.first.end());
        const RunResult result = encode(args);
        EXPECT_EQ(c.second, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
}

} // namespace
