// Black-box tests of the built WAV2DMC, each in a fresh folder with sound
// files written here with libsndfile. What the program must write is
// computed from the same decoding and resampling, then mapped, encoded and
// padded by the test: every byte of the .dmc and the report are compared.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../encoder/audio.h"
#include "../encoder/dmc_encoder.h"
#include "test_support.h"

namespace {

const char kUsageStart[] = "\nWAV2DMC: turn a recorded sound into a DPCM sample for KEXO\n\n"
                           "Usage : WAV2DMC <input> <output.dmc> [--rate N] [--gain DB] "
                           "[--start LEVEL] [--preview FILE.wav]\n\n";

// A sound file of `seconds` of a sine (amplitude 0 is silence) in `format`.
bool writeSound(const std::string &path, int format, int channels, int rate, double seconds,
                double frequency = 440, double amplitude = 0.8)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<double> samples;
    for (sf_count_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(amplitude * std::sin(2 * M_PI * frequency * f / rate) *
                              (c == 0 ? 1.0 : 0.5));
    const bool written = sf_writef_double(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// The sound as WAV2DMC must see it: decoded and resampled as the program
// does, its peak mapped to 0..127 (times the gain).
struct MappedSound {
    Sound sound;
    std::vector<float> values;
};

MappedSound targetFor(const TempDir &dir, const std::string &input, int rate, double gainDb)
{
    MappedSound target;
    std::string error;
    EXPECT_EQ(DecodeResult::ok, decodeSound(dir.read(input), target.sound, error)) << error;
    EXPECT_TRUE(resampleTo(target.sound, kDmcRateHz[rate], target.values, error)) << error;
    double peak = 0;
    for (float value : target.values)
        peak = std::max(peak, std::fabs(static_cast<double>(value)));
    const double scale = 63.5 / peak * std::pow(10.0, gainDb / 20.0);
    for (float &value : target.values)
        value = static_cast<float>(std::min(127.0, std::max(0.0, 63.5 + value * scale)));
    return target;
}

struct Expected {
    std::vector<uint8_t> dmc;
    std::string report;
};

// What WAV2DMC must write of `input`, and the report it must print.
Expected expectedFor(const TempDir &dir, const std::string &input, const std::string &output,
                     int rate = 15, double gainDb = 0, int start = 64)
{
    const MappedSound target = targetFor(dir, input, rate, gainDb);
    Expected expected;
    expected.dmc = encodeOptimal(target.values, start);
    const std::vector<int> path = decodeDmc(expected.dmc, start, target.values.size());
    const size_t padding = padSample(expected.dmc);

    const Sound &sound = target.sound;
    char text[2048];
    std::snprintf(text, sizeof text,
                  "Input: %s: %s, %d channel%s at %.0f Hz, %.3f s\n"
                  "DMC rate: %d (%.2f Hz), %zu steps\n"
                  "Written: %s: %zu bytes, %zu of them padding to a multiple of 64\n"
                  "Signal-to-noise ratio: %.1f dB against the resampled sound\n",
                  input.c_str(), sound.format.c_str(), sound.channels,
                  sound.channels == 1 ? "" : "s", sound.rate,
                  static_cast<double>(sound.samples.size()) / sound.rate, rate, kDmcRateHz[rate],
                  target.values.size(), output.c_str(), expected.dmc.size(), padding,
                  scaleInvariantSnr(path, target.values));
    expected.report = text;
    return expected;
}

class Wav2Dmc : public ::testing::Test {
protected:
    RunResult encode(const std::vector<std::string> &args)
    {
        return run(Program::encoder, args, dir.path());
    }

    TempDir dir;
};

TEST_F(Wav2Dmc, NoArgumentsPrintUsage)
{
    const RunResult result = encode({});
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(0u, result.out.find(kUsageStart)) << result.out;
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(Wav2Dmc, EncodesEveryFormatPaddedTo64WithAReport)
{
    const struct {
        const char *name;
        int format;
        int channels;
        int rate;
        bool everywhere; // FLAC needs libsndfile's external codecs
    } cases[] = {
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, true},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, true},
        {"bytes.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, true},
        {"deep.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 22050, true},
        {"packed.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, false},
    };
    for (const auto &c : cases) {
        if (!c.everywhere && testTarget().windows)
            continue;
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSound(dir.file(c.name), c.format, c.channels, c.rate, 0.23));
        const Expected expected = expectedFor(dir, c.name, "out.dmc");
        const RunResult result = encode({c.name, "out.dmc"});
        EXPECT_EQ(expected.report, result.out);
        EXPECT_EQ(0, result.exitStatus);
        const Bytes written = dir.read("out.dmc");
        EXPECT_EQ(0u, written.size() % 64);
        EXPECT_TRUE(written == expected.dmc) << "the .dmc differs";
    }
}

TEST_F(Wav2Dmc, OptionsChangeRateGainAndStart)
{
    ASSERT_TRUE(writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.3));
    const struct {
        std::vector<std::string> options;
        int rate;
        double gain;
        int start;
    } cases[] = {
        {{"--rate", "0"}, 0, 0, 64},
        {{"--gain", "-6"}, 15, -6, 64},
        {{"--gain", "+3.5", "--rate", "7"}, 7, 3.5, 64},
        {{"--start", "0"}, 15, 0, 0},
        {{"--start", "127", "--rate", "12"}, 12, 0, 127},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> args = {"tone.wav", "out.dmc"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Expected expected = expectedFor(dir, "tone.wav", "out.dmc", c.rate, c.gain, c.start);
        const RunResult result = encode(args);
        EXPECT_EQ(expected.report, result.out);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_TRUE(dir.read("out.dmc") == expected.dmc);
    }
}

TEST_F(Wav2Dmc, PreviewIsTheCountersPathAsA16BitWav)
{
    ASSERT_TRUE(writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.2));
    const RunResult result = encode({"tone.wav", "out.dmc", "--preview", "hear.wav"});
    EXPECT_EQ(0, result.exitStatus);
    const Bytes dmc = dir.read("out.dmc");
    Sound preview;
    std::string error;
    ASSERT_EQ(DecodeResult::ok, decodeSound(dir.read("hear.wav"), preview, error)) << error;
    EXPECT_EQ(33144, preview.rate);
    EXPECT_EQ(1, preview.channels);
    const std::vector<int> path = decodeDmc(dmc, 64, preview.samples.size());
    ASSERT_EQ(path.size(), preview.samples.size());
    for (size_t i = 0; i < path.size(); ++i)
        ASSERT_EQ((path[i] - 64) * 512, std::lround(preview.samples[i] * 32768)) << "step " << i;
    EXPECT_NE(std::string::npos, result.out.find("\nPreview: hear.wav\n"));
}

TEST_F(Wav2Dmc, RefusalsSayWhyAndWriteNothing)
{
    ASSERT_TRUE(writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1));
    ASSERT_TRUE(writeSound(dir.file("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0));
    // Two frames of sound, which resample to no step at all.
    ASSERT_TRUE(writeSound(dir.file("click.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                           2.0 / 44100, 11025));
    ASSERT_TRUE(writeSound(dir.file("silent.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100,
                           0.1, 440, 0));
    dir.writeText("notes.txt", "kick.dmc\nsnare.dmc\n");
    ASSERT_EQ(0, mkdir(dir.file("folder.wav").c_str(), 0755));
    const std::vector<std::string> before = dir.entries();

    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"missing.wav", "out.dmc"}, "\nError, could not open input file missing.wav\n\n"},
        {{"folder.wav", "out.dmc"}, "\nError, could not open input file folder.wav\n\n"},
        {{"empty.wav", "out.dmc"}, "\nError, empty.wav holds no sound.\n\n"},
        {{"click.wav", "out.dmc", "--rate", "3"},
         "\nError, click.wav is too short: it lasts less than one step at rate 3.\n\n"},
        {{"silent.aiff", "out.dmc"},
         "\nError, silent.aiff is silent: there is nothing to encode.\n\n"},
        {{"tone.wav"}, "\nError, WAV2DMC needs an input and an output file.\n\n"},
        {{"tone.wav", "out.dmc", "third"},
         "\nError, one input and one output only: what is third?\n\n"},
        {{"tone.wav", "out.dmc", "--loud"}, "\nError, unknown option --loud\n\n"},
        {{"tone.wav", "out.dmc", "--rate"}, "\nError, --rate needs a value.\n\n"},
        {{"tone.wav", "out.dmc", "--rate", "16"},
         "\nError, --rate takes a rate index from 0 to 15, not 16\n\n"},
        {{"tone.wav", "out.dmc", "--rate", "1x"},
         "\nError, --rate takes a rate index from 0 to 15, not 1x\n\n"},
        {{"tone.wav", "out.dmc", "--start", "128"},
         "\nError, --start takes a counter value from 0 to 127, not 128\n\n"},
        {{"tone.wav", "out.dmc", "--start", "-1"},
         "\nError, --start takes a counter value from 0 to 127, not -1\n\n"},
        {{"tone.wav", "out.dmc", "--gain", "loud"},
         "\nError, --gain takes a number of dB (such as -6), not loud\n\n"},
        {{"tone.wav", "out.dmc", "--gain", "%s%n"},
         "\nError, --gain takes a number of dB (such as -6), not %s%n\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 2 ? " " + c.args[2] : std::string()));
        const RunResult result = encode(c.args);
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }

    // A file libsndfile cannot decode: its own reason follows.
    const RunResult text = encode({"notes.txt", "out.dmc"});
    EXPECT_EQ(0u, text.out.find("\nError, could not decode notes.txt: ")) << text.out;
    EXPECT_EQ(1, text.exitStatus);
    EXPECT_EQ(before, dir.entries());
}

TEST_F(Wav2Dmc, SoundLongerThanTheBankIsRefusedWithTheLongestDuration)
{
    // 3.4 s: more than 13568 bytes at rate 15 (3.275 s at most), and fine at
    // rate 14.
    ASSERT_TRUE(writeSound(dir.file("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 3.4));
    const Expected tooLong = expectedFor(dir, "long.wav", "out.dmc");
    const RunResult refused = encode({"long.wav", "out.dmc"});
    EXPECT_EQ("\nError, long.wav would make a sample of " + std::to_string(tooLong.dmc.size()) +
                  " bytes, more than the whole bank of 13568 bytes. At rate 15 (33143.90 Hz) a "
                  "sample lasts at most 3.275 s; a lower --rate holds more.\n\n",
              refused.out);
    EXPECT_EQ(1, refused.exitStatus);
    EXPECT_FALSE(dir.exists("out.dmc"));

    const Expected fits = expectedFor(dir, "long.wav", "out.dmc", 14);
    const RunResult accepted = encode({"long.wav", "out.dmc", "--rate", "14"});
    EXPECT_EQ(0, accepted.exitStatus) << accepted.out;
    EXPECT_TRUE(dir.read("out.dmc") == fits.dmc);
    EXPECT_LE(fits.dmc.size(), 13568u);
}

TEST_F(Wav2Dmc, OutputGoesThroughTheSafeWriter)
{
    ASSERT_TRUE(writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1));
    ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0755));
    dir.write("old.dmc", patternBytes(100, 3));
    const std::vector<std::string> before = dir.entries();
    for (const char *output : {"folder", "missing/out.dmc"}) {
        SCOPED_TRACE(output);
        const RunResult result = encode({"tone.wav", output});
        EXPECT_EQ(std::string("\nError, could not open output file, ") + output + "\n\n",
                  result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
    // The input itself may be replaced; an old output is replaced whole.
    const Expected expected = expectedFor(dir, "tone.wav", "old.dmc");
    EXPECT_EQ(0, encode({"tone.wav", "old.dmc"}).exitStatus);
    EXPECT_TRUE(dir.read("old.dmc") == expected.dmc);
    EXPECT_EQ(before, dir.entries()) << "no temporary file left";
}

TEST_F(Wav2Dmc, UnicodeNamesWork)
{
    const std::string input = "\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0.wav";
    const std::string output = "\xC3\x9C" "berschall.dmc";
    ASSERT_TRUE(writeSound(dir.file(input), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1));
    const Expected expected = expectedFor(dir, input, output);
    const RunResult result = encode({input, output});
    EXPECT_EQ(expected.report, result.out);
    EXPECT_TRUE(dir.read(output) == expected.dmc);
}

} // namespace
