// Black-box tests of the built WAV2DMC, each in a fresh folder with sound
// files written here with libsndfile. What a valid run writes is checked
// for what it must be whatever the encoder chooses: the size rule, the
// padding, the level the counter ends at, the decoded path following the
// sound, a kit's samples and reports being the one-sound runs', and the
// Windows build writing what the native one writes; a few whole runs are
// compared byte for byte with kept files (wav2dmc_golden_test.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "dmc_model.h"
#include "test_support.h"

namespace {

using dmc_model::counterPath;
using dmc_model::endLevel;
using dmc_model::figureAfter;
using dmc_model::rateHz;
using dmc_model::sampleBytes;

const char kUsageStart[] = "\nWAV2DMC: turn a recorded sound into a DPCM sample for KEXO\n\n"
                           "Usage : WAV2DMC <input> <output.dmc> [--rate N] [--gain DB] ";

// The first channel of a sine of `seconds` at `rate` (the second, when
// there is one, is the same at half the amplitude: the mono sound has its
// shape).
std::vector<double> sine(int rate, double seconds, double frequency = 440, double amplitude = 0.8)
{
    std::vector<double> samples;
    const long frames = static_cast<long>(seconds * rate);
    for (long f = 0; f < frames; ++f)
        samples.push_back(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(f) / rate));
    return samples;
}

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
    std::vector<double> samples;
    for (double value : sine(rate, seconds, frequency, amplitude))
        for (int c = 0; c < channels; ++c)
            samples.push_back(value * (c == 0 ? 1.0 : 0.5));
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool written = sf_writef_double(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

const int kStartEnd = -2; // the default end: a quiet one, at an edge
const int kFreeEnd = -1;  // --end free

// One start of the DMC plays 16 * 255 + 1 = 4081 bytes: in whole blocks of
// 64, a sample of 4032 bytes.
const size_t kOneStartBytes = 4032;

// A sample as its run must have written it, checked against the rules every
// sample follows: its report's steps in whole bytes padded with 0x55 to a
// multiple of 64, the report's sizes those of the file, and the counter
// ending where it must and where the report says.
struct Sample {
    Bytes dmc;
    size_t steps = 0;
    size_t rise = 0; // the steps of a quiet end after the sound's
    int rate = -1;
    std::vector<int> path; // the counter after each step of the sound
};

Sample checkedSample(const TempDir &dir, const std::string &file, const std::string &report,
                     const std::string &shownAs, int start = 64, int end = kStartEnd)
{
    Sample sample;
    sample.dmc = dir.read(file);
    const std::string rateLine = "DMC rate: ";
    sample.rate = static_cast<int>(figureAfter(report, rateLine));
    EXPECT_TRUE(sample.rate >= 0 && sample.rate < 16) << report;
    const double steps = figureAfter(report, "Hz), ");
    EXPECT_GE(steps, 1) << report;
    sample.steps = static_cast<size_t>(std::max(0.0, steps));
    // A quiet end may rise to its edge over steps after the sound's.
    const double rise = figureAfter(report, "as it dies away (and over ");
    sample.rise = static_cast<size_t>(std::max(0.0, rise));
    const size_t soundBytes = (sample.steps + sample.rise + 7) / 8;
    EXPECT_EQ(sampleBytes(sample.steps), sample.dmc.size()) << file;
    EXPECT_EQ(0u, sample.dmc.size() % 64);
    // Without --end the sample ends quietly: at the edge of the start's
    // parity nearer to it, where the padding holds the counter still.
    // A sound that ends loud with too little padding to rise gently ends at
    // its start level, as with --end.
    const bool quiet = end == kStartEnd && report.find("\nQuiet end: none, ") == std::string::npos;
    const int edge = start >= 64 ? 126 + (start & 1) : (start & 1);
    const int padding = quiet ? (edge > 64 ? 0xFF : 0x00) : 0x55;
    for (size_t i = soundBytes; i < sample.dmc.size(); ++i)
        EXPECT_EQ(padding, sample.dmc[i]) << "padding byte " << i << " of " << file;
    EXPECT_NE(std::string::npos,
              report.find("Written: " + shownAs + ": " + std::to_string(sample.dmc.size()) +
                          " bytes, " + std::to_string(sample.dmc.size() - soundBytes) +
                          " of them padding to a multiple of 64\n"))
        << report;
    const int ends = endLevel(sample.dmc, start);
    if (end != kFreeEnd) {
        EXPECT_EQ(quiet ? edge : end == kStartEnd ? start : end, ends) << file;
    }
    if (quiet) {
        const std::vector<int> played = counterPath(sample.dmc, start, sample.dmc.size() * 8);
        for (size_t i = soundBytes * 8; i < played.size(); ++i)
            EXPECT_EQ(edge, played[i]) << "bit " << i << " of the padding of " << file;
        EXPECT_NE(std::string::npos,
                  report.find("\nQuiet end: the sound's zero rises to level " +
                              std::to_string(edge) + " as it dies away"))
            << report;
    }
    EXPECT_NE(std::string::npos,
              report.find("\nEnds at level " + std::to_string(ends) +
                          (end == kFreeEnd ? " (a free end)\n" : "\n")))
        << report;
    EXPECT_NE(std::string::npos,
              report.find(", the sound's zero at the start level " + std::to_string(start) + "\n"))
        << report;
    sample.path = counterPath(sample.dmc, start, sample.steps);
    return sample;
}

// The part of a kit's report about one of its sounds, from its Input line
// to the empty line after it.
std::string sectionFor(const std::string &report, const std::string &sound)
{
    const size_t at = report.find("Input: " + sound + ": ");
    EXPECT_NE(std::string::npos, at) << report;
    if (at == std::string::npos)
        return "";
    const size_t end = report.find("\n\n", at);
    return report.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// How closely the sample's path follows `sound` (at `soundRate`), taken to
// the sample's rate by straight lines, less the head the report says was
// trimmed: its correlation, over shifts of up to half a millisecond (a
// resampler's delay, the trim's rounding), far less than half a period of
// the tones the tests use.
double follows(const Sample &sample, const std::vector<double> &sound, double soundRate,
               const std::string &report)
{
    if (sample.rate < 0 || sample.rate > 15)
        return 0;
    const double head = std::max(0.0, figureAfter(report, "Trimmed: "));
    const size_t skip = std::min(sound.size(), static_cast<size_t>(head / 1000 * soundRate));
    const std::vector<double> kept(sound.begin() + static_cast<long>(skip), sound.end());
    const double rate = rateHz(sample.rate);
    return dmc_model::followCorrelation(sample.path, dmc_model::linearResample(kept, soundRate, rate),
                                        std::max(2L, static_cast<long>(0.0005 * rate)));
}

// The first channel of a 16-bit WAV file the run wrote.
std::vector<double> samplesOf(const Bytes &wav)
{
    const dmc_model::Wav read = dmc_model::readWav(wav);
    EXPECT_TRUE(read.ok) << "not a 16-bit PCM WAV file";
    return read.samples;
}

// A preview or reference of a sample: a mono 16-bit WAV file at 44100 Hz as
// long as the whole sample plays, padding included.
void expectAPreviewOf(const Bytes &wav, const Sample &sample)
{
    const dmc_model::Wav read = dmc_model::readWav(wav);
    ASSERT_TRUE(read.ok) << "not a 16-bit PCM WAV file";
    EXPECT_EQ(44100, read.rate);
    EXPECT_EQ(1, read.channels);
    const double lasts = static_cast<double>(sample.dmc.size() * 8) / rateHz(sample.rate) * 44100;
    EXPECT_NEAR(lasts, static_cast<double>(read.samples.size()), 2 + lasts * 1e-4);
}

// The Input line of a report: the file's name, channels, rate and length.
std::string inputLineEnd(int channels, int rate, double seconds)
{
    char text[128];
    std::snprintf(text, sizeof text, ", %d channel%s at %d Hz, %.3f s\n", channels,
                  channels == 1 ? "" : "s", rate, seconds);
    return text;
}

std::string textOf(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A path in a folder as it is on the disk, whichever separator named it.
std::string onDisk(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

class Wav2Dmc : public ::testing::Test {
protected:
    // Its report with the console's wrapping undone: these tests look for
    // whole lines (the wrapping has a test of its own).
    RunResult encode(const std::vector<std::string> &args)
    {
        RunResult result = run(Program::encoder, args, dir.path());
        result.out = unwrapped(result.out);
        return result;
    }

    // A one-sound run of a sound of this folder, in a folder of its own, for
    // what a kit's or another run's files and report must agree with. Its
    // files are in `elsewhere`.
    RunResult alone(const std::string &sound, const std::string &output,
                    const std::vector<std::string> &options)
    {
        elsewhere.clear();
        elsewhere.write(sound, dir.read(sound));
        const std::string path = onDisk(output);
        if (path.find('/') != std::string::npos) {
            EXPECT_EQ(0, mkdir(elsewhere.file(path.substr(0, path.rfind('/'))).c_str(), 0755));
        }
        std::vector<std::string> args = {sound, output};
        args.insert(args.end(), options.begin(), options.end());
        RunResult result = run(Program::encoder, args, elsewhere.path());
        EXPECT_EQ(0, result.exitStatus) << result.out;
        result.out = unwrapped(result.out);
        return result;
    }

    Bytes alone(const std::string &sound, const std::vector<std::string> &options)
    {
        alone(sound, "alone.dmc", options);
        return elsewhere.read("alone.dmc");
    }

    TempDir dir;
    TempDir elsewhere;
};

// Whether `bytes` could be the size of a sample of about `steps` steps: a
// resampler's length may differ from the exact ratio by a few.
bool aboutTheSizeOf(size_t bytes, double steps)
{
    return bytes >= sampleBytes(static_cast<size_t>(std::max(0.0, steps - 4))) &&
           bytes <= sampleBytes(static_cast<size_t>(steps + 4));
}

TEST_F(Wav2Dmc, NoArgumentsPrintUsage)
{
    const RunResult result = encode({});
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(0u, result.out.find(kUsageStart)) << result.out;
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(Wav2Dmc, EncodesEveryFormatPaddedTo64FollowingTheSound)
{
    const struct {
        const char *name;
        int format;
        int channels;
        int rate;
    } cases[] = {
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000},
        {"bytes.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000},
        {"deep.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 22050},
        {"packed.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSound(dir.file(c.name), c.format, c.channels, c.rate, 0.23));
        const RunResult result = encode({c.name, "out.dmc"});
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ(0u, result.out.find(std::string("Input: ") + c.name + ": ")) << result.out;
        EXPECT_NE(std::string::npos, result.out.find(inputLineEnd(c.channels, c.rate, 0.23)))
            << result.out;
        const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc");
        EXPECT_EQ(15, sample.rate);
        // The tone lasts 0.23 s; a trim takes at most a step from its head
        // and adds a fade of 4 ms past its end.
        EXPECT_NEAR(0.232 * rateHz(15), static_cast<double>(sample.steps), 0.003 * rateHz(15));
        const double correlation = follows(sample, sine(c.rate, 0.23), c.rate, result.out);
        std::printf("%s: the path's correlation with the sound %.4f\n", c.name, correlation);
        EXPECT_GT(correlation, 0.98);
    }
}

// Compressed fixtures made by Debian's own encoders from a generated sound,
// as sample packs come: FLAC (lossless), Ogg Vorbis and Opus (lossy).
bool encodeWith(const TempDir &dir, const std::string &tool, const std::vector<std::string> &args)
{
    const RunResult result = runProgram("/usr/bin/" + tool, args, dir.path());
    EXPECT_EQ(0, result.exitStatus) << tool << ": " << result.out << result.err;
    return result.exitStatus == 0;
}

// The share of bits two samples of one size have in common.
double equalBits(const Bytes &a, const Bytes &b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    size_t equal = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int bit = 0; bit < 8; ++bit)
            equal += ((a[i] ^ b[i]) >> bit & 1) == 0 ? 1 : 0;
    return static_cast<double>(equal) / static_cast<double>(a.size() * 8);
}

// A report less its first line, which names the input and its format.
std::string afterTheInputLine(const std::string &report)
{
    const size_t end = report.find('\n');
    return end == std::string::npos ? report : report.substr(end + 1);
}

// The native build's run of the same command on a copy of `sounds`: what
// the Windows build must agree with.
struct NativeRun {
    RunResult result;
    Bytes dmc;
};

NativeRun runNatively(const TempDir &dir, const std::vector<std::string> &sounds,
                      const std::vector<std::string> &args, const std::string &output)
{
    TempDir native;
    for (const std::string &sound : sounds)
        native.write(sound, dir.read(sound));
    NativeRun ran;
    ran.result = runTarget(nativeTarget(), Program::encoder, args, native.path());
    ran.result.out = unwrapped(ran.result.out); // as encode gives the build's own
    if (ran.result.exitStatus == 0)
        ran.dmc = native.read(output);
    return ran;
}

// The same file for each build: a lossless one must give the same bytes and
// report, and lossy decoders may round their last bits differently from
// build to build: the sample must still be nearly all the same bits, and the
// report's ratio agree to 0.05 dB.
void expectTheSameAsNatively(const TempDir &dir, const std::string &sound, bool lossless,
                             const std::vector<std::string> &args, const RunResult &result)
{
    if (!testTarget().windows)
        return;
    const NativeRun native = runNatively(dir, {sound}, args, "out.dmc");
    ASSERT_EQ(native.result.exitStatus, result.exitStatus) << native.result.out;
    if (result.exitStatus != 0) {
        EXPECT_EQ(native.result.out, result.out);
        return;
    }
    const bool same = dir.read("out.dmc") == native.dmc && result.out == native.result.out;
    std::printf("%s: %s\n", sound.c_str(), same ? "the same bytes and report as Linux" : "differs");
    ::testing::Test::RecordProperty(sound, same ? "same" : "differs");
    EXPECT_TRUE(same || !lossless) << "a lossless file must give the same bytes";
    if (!same) {
        const std::string label = "Signal-to-noise ratio: ";
        const double bits = equalBits(native.dmc, dir.read("out.dmc"));
        std::printf("%s: %.2f%% of the bits equal, ratio %.1f dB against %.1f dB\n", sound.c_str(),
                    100 * bits, figureAfter(result.out, label), figureAfter(native.result.out, label));
        EXPECT_GE(bits, 0.98);
        EXPECT_NEAR(figureAfter(native.result.out, label), figureAfter(result.out, label), 0.05)
            << result.out;
    }
}

TEST_F(Wav2Dmc, ReadsFlacOggVorbisOpusAndMp3AsTheLinuxBuildDoes)
{
    ASSERT_TRUE(writeSound(dir.file("mono16.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.3,
                           330));
    ASSERT_TRUE(writeSound(dir.file("stereo24.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 48000,
                           0.3, 196));
    ASSERT_TRUE(writeSound(dir.file("voice.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 0.4,
                           262));
    ASSERT_TRUE(encodeWith(dir, "flac", {"--silent", "-8", "-o", "mono16.flac", "mono16.wav"}));
    ASSERT_TRUE(encodeWith(dir, "flac", {"--silent", "-o", "stereo24.flac", "stereo24.aiff"}));
    ASSERT_TRUE(encodeWith(dir, "oggenc", {"--quiet", "-q", "4", "-o", "voice.ogg", "voice.wav"}));
    ASSERT_TRUE(encodeWith(dir, "opusenc", {"--quiet", "--bitrate", "96", "voice.wav",
                                            "voice.opus"}));
    // MP3 as sample packs have it: CBR 128 kbit/s stereo at 44.1 kHz, VBR mono
    // at 22.05 kHz, and mono at 48 kHz.
    ASSERT_TRUE(writeSound(dir.file("stereo44.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
                           0.4, 294));
    ASSERT_TRUE(writeSound(dir.file("mono22.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050,
                           0.4, 440));
    ASSERT_TRUE(encodeWith(dir, "lame", {"--quiet", "-b", "128", "stereo44.wav", "cbr.mp3"}));
    ASSERT_TRUE(encodeWith(dir, "lame", {"--quiet", "-V", "4", "mono22.wav", "vbr.mp3"}));
    ASSERT_TRUE(encodeWith(dir, "lame", {"--quiet", "-m", "m", "voice.wav", "mono48.mp3"}));
    const struct {
        const char *name;
        const char *source; // the sound it was made from
        int rate;
        double seconds;
        double frequency;
        bool lossless;
    } cases[] = {{"mono16.flac", "mono16.wav", 44100, 0.3, 330, true},
                 {"stereo24.flac", "stereo24.aiff", 48000, 0.3, 196, true},
                 {"voice.ogg", "voice.wav", 48000, 0.4, 262, false},
                 {"voice.opus", "voice.wav", 48000, 0.4, 262, false},
                 {"cbr.mp3", "stereo44.wav", 44100, 0.4, 294, false},
                 {"vbr.mp3", "mono22.wav", 22050, 0.4, 440, false},
                 {"mono48.mp3", "voice.wav", 48000, 0.4, 262, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> args = {c.name, "out.dmc", "--rate", "12"};
        const RunResult result = encode(args);
        EXPECT_EQ(0, result.exitStatus) << result.out;
        const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc");
        // A lossy codec's delay is trimmed with the silence it adds.
        const double correlation = follows(sample, sine(c.rate, c.seconds, c.frequency), c.rate, result.out);
        std::printf("%s: the path's correlation with the sound %.4f\n", c.name, correlation);
        EXPECT_GT(correlation, 0.98);
        if (c.lossless) {
            // The sound itself, as its own file, makes the same sample.
            const RunResult source = encode({c.source, "source.dmc", "--rate", "12"});
            EXPECT_TRUE(dir.read("source.dmc") == sample.dmc);
            std::string expected = afterTheInputLine(source.out);
            const size_t written = expected.find("Written: source.dmc");
            ASSERT_NE(std::string::npos, written) << source.out;
            expected.replace(written, 19, "Written: out.dmc");
            EXPECT_EQ(expected, afterTheInputLine(result.out));
        }
        expectTheSameAsNatively(dir, c.name, c.lossless, args, result);
    }

    // A FLAC file cut in the middle is refused, with nothing written; an Ogg
    // file cut in the middle is taken as the Linux build's libraries take it
    // (Debian's libsndfile refuses it as malformed).
    ASSERT_EQ(0, std::remove(dir.file("out.dmc").c_str()));
    for (const char *name : {"mono16.flac", "voice.ogg"}) {
        const Bytes whole = dir.read(name);
        dir.write(std::string("cut-") + name, Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    }
    const RunResult cutFlac = encode({"cut-mono16.flac", "out.dmc"});
    EXPECT_EQ(0u, cutFlac.out.find("\nError, could not decode cut-mono16.flac: ")) << cutFlac.out;
    EXPECT_EQ(1, cutFlac.exitStatus);
    EXPECT_FALSE(dir.exists("out.dmc"));
    const std::vector<std::string> cutArgs = {"cut-voice.ogg", "out.dmc"};
    const RunResult cutOgg = encode(cutArgs);
    if (cutOgg.exitStatus == 0) {
        checkedSample(dir, "out.dmc", cutOgg.out, "out.dmc");
    } else {
        EXPECT_EQ(0u, cutOgg.out.find("\nError, could not decode cut-voice.ogg: ")) << cutOgg.out;
        EXPECT_EQ(1, cutOgg.exitStatus);
        EXPECT_FALSE(dir.exists("out.dmc"));
    }
    expectTheSameAsNatively(dir, "cut-voice.ogg", false, cutArgs, cutOgg);
}

// The mean level of a path.
double mean(const std::vector<int> &path)
{
    double sum = 0;
    for (int level : path)
        sum += level;
    return sum / static_cast<double>(path.size());
}

// The text after the lowest level in a report's Levels line.
std::string lowestText(int lowest)
{
    return "Levels: " + std::to_string(lowest) + " to ";
}

TEST_F(Wav2Dmc, OptionsChangeRateGainAndStart)
{
    ASSERT_TRUE(writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.3));
    const std::vector<double> tone = sine(44100, 0.3);
    const struct {
        std::vector<std::string> options;
        int rate;
        double gain;
        int start;
        int end;
        double correlation; // at least: a slow rate cannot follow the tone's slopes
    } cases[] = {
        {{"--rate", "0"}, 0, 0, 64, kStartEnd, 0.85},
        {{"--gain", "-6"}, 15, -6, 64, kStartEnd, 0.99},
        {{"--gain", "+3.5", "--rate", "7"}, 7, 3.5, 64, kStartEnd, 0.9},
        {{"--start", "20"}, 15, 0, 20, kStartEnd, 0.99},
        {{"--start", "125", "--rate", "12"}, 12, 0, 125, kStartEnd, 0.75},
        {{"--end", "free"}, 15, 0, 64, kFreeEnd, 0.99},
        {{"--end", "free", "--start", "2"}, 15, 0, 2, kFreeEnd, 0.75},
        {{"--end", "40", "--rate", "3"}, 3, 0, 64, 40, 0.85},
        {{"--start", "21", "--end", "9"}, 15, 0, 21, 9, 0.99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> args = {"tone.wav", "out.dmc"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = encode(args);
        EXPECT_EQ(0, result.exitStatus);
        const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc", c.start, c.end);
        EXPECT_EQ(c.rate, sample.rate);
        EXPECT_NEAR(0.302 * rateHz(c.rate), static_cast<double>(sample.steps),
                    0.003 * rateHz(c.rate));
        const double correlation = follows(sample, tone, 44100, result.out);
        std::printf("%s: the path's correlation with the sound %.4f, mean level %.2f\n",
                    (c.options[0] + " " + c.options[1]).c_str(), correlation, mean(sample.path));
        EXPECT_GT(correlation, c.correlation);
        // The sound's zero is the start level, and the tone, which goes both
        // ways, swings no further on one side than the room on the other
        // lets it.
        EXPECT_NEAR(c.start, mean(sample.path), 2.5);
        const auto range = std::minmax_element(sample.path.begin(), sample.path.end());
        EXPECT_LE(*range.second - c.start, std::max(c.start, 2) + 4);
        EXPECT_LE(c.start - *range.first, std::max(127 - c.start, 2) + 4);
        // The path stays within the levels the report gives the sound.
        const int lowest = static_cast<int>(figureAfter(result.out, "Levels: "));
        const int highest = static_cast<int>(figureAfter(result.out, lowestText(lowest)));
        EXPECT_GE(*range.first, lowest - 4) << result.out;
        EXPECT_LE(*range.second, highest + 4) << result.out;
        if (c.gain != 0) {
            // Against the same rate at 0 dB: quieter by the gain, or louder
            // (and clipped) than the room lets it be.
            const RunResult plain = alone("tone.wav", "plain.dmc", {"--rate", std::to_string(c.rate)});
            const int plainLowest = static_cast<int>(figureAfter(plain.out, "Levels: "));
            const double ratio =
                (highest - lowest) /
                (figureAfter(plain.out, lowestText(plainLowest)) - plainLowest);
            if (c.gain < 0) {
                EXPECT_NEAR(std::pow(10, c.gain / 20), ratio, 0.02);
            } else {
                EXPECT_GE(ratio, 1);
                EXPECT_FALSE(elsewhere.read("plain.dmc") == sample.dmc);
            }
        }
    }
}

TEST_F(Wav2Dmc, PreviewIsWhatAnNesPutsOutAt44100Hz)
{
    ASSERT_TRUE(writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.2));
    for (const std::string rate : {"15", "0"}) {
        SCOPED_TRACE(rate);
        const RunResult result =
            encode({"tone.wav", "out.dmc", "--rate", rate, "--preview", "hear.wav"});
        EXPECT_EQ(0, result.exitStatus);
        const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc");
        EXPECT_NE(std::string::npos,
                  result.out.find("\nPreview: hear.wav (44100 Hz, as an NES puts it out)\n"))
            << result.out;
        expectAPreviewOf(dir.read("hear.wav"), sample);
        // The console's filters shift the tone's phase by less than a
        // quarter of its period (0.57 ms), which a search over shifts of up
        // to half a millisecond takes back.
        const std::vector<double> heard = samplesOf(dir.read("hear.wav"));
        const std::vector<double> tone = sine(44100, 0.2);
        double best = -1;
        for (long lag = -22; lag <= 22; ++lag)
            best = std::max(best, dmc_model::correlationAt(heard, tone, lag));
        std::printf("rate %s: the preview's correlation with the sound %.4f\n", rate.c_str(), best);
        EXPECT_GT(best, rate == "15" ? 0.95 : 0.6);
        // The same sample without a preview: the same bytes.
        EXPECT_TRUE(alone("tone.wav", {"--rate", rate}) == sample.dmc);
    }
}

// The RMS level of a WAV file's sound, in dB of full scale.
double rmsDb(const Bytes &wav)
{
    const std::vector<double> samples = samplesOf(wav);
    double sum = 0;
    for (double value : samples)
        sum += value * value;
    return 10 * std::log10(sum / static_cast<double>(std::max<size_t>(1, samples.size())));
}

// The reference is the sound the sample aims at, put out as the preview is:
// the same length and scale, so that where the DMC follows the sound the two
// are as loud as each other, and where it cannot (a fast, loud high tone at a
// slow rate) the preview falls short of it.
TEST_F(Wav2Dmc, TheReferenceIsTheTargetPutOutAsThePreviewIs)
{
    const struct {
        const char *name;
        double frequency;
        int rate;
        double gainDb;
        bool followed; // the DMC follows it well: it never asks for more than a step a bit
    } cases[] = {{"low.wav", 110, 15, 0, true},
                 {"mid.wav", 440, 15, -12, true},
                 {"high.wav", 3000, 4, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSound(dir.file(c.name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.3,
                               c.frequency, 0.7));
        const RunResult result =
            encode({c.name, "out.dmc", "--rate", std::to_string(c.rate), "--gain",
                    std::to_string(c.gainDb), "--preview", "p.wav", "--reference", "r.wav"});
        ASSERT_EQ(0, result.exitStatus) << result.out;
        const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc");
        EXPECT_NE(std::string::npos,
                  result.out.find("\nReference: r.wav (44100 Hz, the sound the sample aims at, "
                                  "put out as the preview is)\n"))
            << result.out;
        expectAPreviewOf(dir.read("p.wav"), sample);
        expectAPreviewOf(dir.read("r.wav"), sample);
        EXPECT_EQ(dir.read("p.wav").size(), dir.read("r.wav").size()) << "not the same length";
        const double preview = rmsDb(dir.read("p.wav"));
        const double reference = rmsDb(dir.read("r.wav"));
        std::printf("%s at rate %d: RMS of the reference %.2f dBFS, of the preview %.2f dBFS\n",
                    c.name, c.rate, reference, preview);
        if (c.followed)
            EXPECT_NEAR(reference, preview, 0.5);
        else
            EXPECT_LT(preview, reference - 3) << "slope overload should make the preview quieter";
    }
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
        {{"missing.wav", "out.dmc"},
         "\nError, could not open input file missing.wav" + because(Cause::noSuchFile) + "\n\n"},
        {{"folder.wav", "out.dmc"},
         "\nError, folder.wav is a folder, not a file.\n\n"},
        {{"empty.wav", "out.dmc"}, "\nError, empty.wav holds no sound.\n\n"},
        {{"click.wav", "out.dmc", "--rate", "3"},
         "\nError, click.wav is too short: it lasts less than one step at rate 3.\n\n"},
        {{"silent.aiff", "out.dmc"},
         "\nError, silent.aiff is silent: there is nothing to encode.\n\n"},
        {{"--rate", "3", "tone.wav"}, "\nError, WAV2DMC needs an input and an output file.\n\n"},
        {{"tone.wav", "out.dmc", "third"},
         "\nError, one input and one output only: what is third?\n\n"},
        {{"tone.wav", "out.dmc", "--loud"}, "\nError, unknown option --loud: WAV2DMC --help lists the options.\n\n"},
        {{"tone.wav", "out.dmc", "--rate"}, "\nError, --rate needs a rate index, such as --rate 15.\n\n"},
        {{"tone.wav", "out.dmc", "--rate", "16"},
         "\nError, --rate takes a rate index from 0 to 15 (such as --rate 15), not 16\n\n"},
        {{"tone.wav", "out.dmc", "--rate", "1x"},
         "\nError, --rate takes a rate index from 0 to 15 (such as --rate 15), not 1x\n\n"},
        {{"tone.wav", "out.dmc", "--start", "128"},
         "\nError, --start takes a counter value from 0 to 127 (such as --start 64), not 128\n\n"},
        {{"tone.wav", "out.dmc", "--start", "-1"},
         "\nError, --start takes a counter value from 0 to 127 (such as --start 64), not -1\n\n"},
        {{"tone.wav", "out.dmc", "--gain", "loud"},
         "\nError, --gain takes a number of dB from -200 to 200 (such as --gain -6), not loud\n\n"},
        {{"tone.wav", "out.dmc", "--gain", "%s%n"},
         "\nError, --gain takes a number of dB from -200 to 200 (such as --gain -6), not %s%n\n\n"},
        {{"tone.wav", "out.dmc", "--end", "high"},
         "\nError, --end takes a counter value from 0 to 127 or free (such as --end 0), not high\n\n"},
        {{"tone.wav", "out.dmc", "--end", "62"},
         "\nError, a sample that starts at level 64 cannot end at level 62: a file is whole "
         "bytes, so the counter ends a multiple of 4 from where it started, and the padding "
         "cannot hold 126 or 127 (--end free lets it end anywhere). The nearest ends that work "
         "are 60 and 64.\n\n"},
        {{"tone.wav", "out.dmc", "--start", "66", "--end", "126"},
         "\nError, a sample that starts at level 66 cannot end at level 126: a file is whole "
         "bytes, so the counter ends a multiple of 4 from where it started, and the padding "
         "cannot hold 126 or 127 (--end free lets it end anywhere). The nearest end that works "
         "is 122.\n\n"},
        {{"tone.wav", "out.dmc", "--end", "free", "--start", "127"},
         "\nError, tone.wav goes both above and below its zero, and --start 127 leaves no room "
         "on one side of it: a start from 2 to 125 has room for both.\n\n"},
        {{"tone.wav", "out.dmc", "--end", "free", "--start", "1"},
         "\nError, tone.wav goes both above and below its zero, and --start 1 leaves no room "
         "on one side of it: a start from 2 to 125 has room for both.\n\n"},
        {{"click.wav", "out.dmc", "--end", "100", "--no-trim"},
         "\nError, click.wav is too short to get from level 64 to level 100 at rate 15.\n\n"},
        {{"tone.wav", "out.dmc", "--list", "kit.txt"},
         "\nError, --list needs --out-dir: it is for a kit of sounds.\n\n"},
        {{"tone.wav", "out.dmc", "--fit"},
         "\nError, --fit needs --out-dir: it is for a kit of sounds.\n\n"},
        {{"tone.wav", "--out-dir", "kit", "--preview", "p.wav"},
         "\nError, --preview is for one sound: it cannot go with --out-dir (--previews writes a "
         "preview beside each sample of a kit).\n\n"},
        {{"tone.wav", "out.dmc", "--previews"},
         "\nError, --previews needs --out-dir: it is for a kit of sounds.\n\n"},
        {{"tone.wav", "out.dmc", "--references"},
         "\nError, --references needs --out-dir: it is for a kit of sounds.\n\n"},
        {{"tone.wav", "--out-dir", "kit", "--reference", "r.wav"},
         "\nError, --reference is for one sound: it cannot go with --out-dir (--references "
         "writes a reference beside each sample of a kit).\n\n"},
        {{"tone.wav", "--out-dir", "kit", "--fit", "--rate", "3"},
         "\nError, --fit chooses the rate for the kit: it cannot go with --rate.\n\n"},
        {{"tone.wav", "out.dmc", "--fit-each"},
         "\nError, --fit-each needs --out-dir: it is for a kit of sounds.\n\n"},
        {{"tone.wav", "out.dmc", "--gain-of", "tone.wav", "-3"},
         "\nError, --gain-of needs --out-dir: it is for a kit of sounds.\n\n"},
        {{"tone.wav", "--out-dir", "kit", "--fit-each", "--rate", "3"},
         "\nError, --fit-each chooses each sample's rate: it cannot go with --rate.\n\n"},
        {{"tone.wav", "--out-dir", "kit", "--fit-each", "--fit"},
         "\nError, --fit-each chooses each sample's rate: it cannot go with --fit.\n\n"},
        {{"--out-dir", "kit"}, "\nError, --out-dir needs at least one sound.\n\n"},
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

// The refusal of a sound too long for the bank, whose size it names: the
// size of about `steps` steps.
void expectTooLongForTheBank(const std::string &name, double steps, const RunResult &result)
{
    const std::string head = "\nError, " + name + " would make a sample of ";
    const std::string tail = " bytes, more than the whole bank of 13568 bytes. At rate 15 "
                             "(33143.94 Hz) a sample lasts at most 3.275 s; a lower --rate holds "
                             "more.\n\n";
    ASSERT_EQ(0u, result.out.find(head)) << result.out;
    const size_t bytes = static_cast<size_t>(std::stoul(result.out.substr(head.size())));
    EXPECT_EQ(head + std::to_string(bytes) + tail, result.out);
    EXPECT_TRUE(aboutTheSizeOf(bytes, steps)) << bytes << " bytes for " << steps << " steps";
    EXPECT_EQ(1, result.exitStatus);
}

TEST_F(Wav2Dmc, SoundLongerThanTheBankIsRefusedWithTheLongestDuration)
{
    // 3.4 s kept whole: more than 13568 bytes at rate 15 (3.275 s at most),
    // and fine at rate 14.
    ASSERT_TRUE(writeSound(dir.file("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 3.4));
    const RunResult refused = encode({"long.wav", "out.dmc", "--no-trim", "--full-length"});
    expectTooLongForTheBank("long.wav", 3.4 * rateHz(15), refused);
    EXPECT_FALSE(dir.exists("out.dmc"));

    const RunResult accepted =
        encode({"long.wav", "out.dmc", "--rate", "14", "--no-trim", "--full-length"});
    EXPECT_EQ(0, accepted.exitStatus) << accepted.out;
    const Sample fits = checkedSample(dir, "out.dmc", accepted.out, "out.dmc");
    EXPECT_NEAR(3.4 * rateHz(14), static_cast<double>(fits.steps), 4);
    EXPECT_LE(fits.dmc.size(), 13568u);
}

// A sound of `frames` frames of a sine at 44.1 kHz.
bool writeFrames(const std::string &path, int format, sf_count_t frames)
{
    return writeSound(path, format, 1, 44100, static_cast<double>(frames) / 44100 + 1e-9);
}

// The frames at 44.1 kHz that make about `steps` steps at rate 15.
sf_count_t framesForSteps(double steps)
{
    return static_cast<sf_count_t>(steps * 44100 / rateHz(15));
}

TEST_F(Wav2Dmc, ASoundTooLongForTheBankIsRefusedFromItsHeaderWithTheSameMessage)
{
    // Kept whole (a trimmed sound, or one cut to one start, is not as long
    // as its header says): 20 s of sound, far more than the bank holds, the
    // message naming the exact size; and sounds right at the limit, where
    // the header's count is too close to call and the sound decides.
    const struct {
        const char *name;
        double steps;
        bool fits;
    } cases[] = {
        {"long.wav", 20 * rateHz(15), false},
        {"just-under.wav", 13568 * 8 - 100, true},
        {"at-the-edge.wav", 13568 * 8 - 1, true},
        {"just-over.wav", 13568 * 8 + 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFrames(dir.file(c.name), SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                framesForSteps(c.steps)));
        const std::vector<std::string> before = dir.entries();
        const RunResult result = encode({c.name, "out.dmc", "--no-trim", "--full-length"});
        if (c.fits) {
            EXPECT_EQ(0, result.exitStatus) << result.out;
            const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc");
            EXPECT_NEAR(c.steps, static_cast<double>(sample.steps), 3);
            EXPECT_EQ(13568u, sample.dmc.size());
            ASSERT_EQ(0, std::remove(dir.file("out.dmc").c_str()));
            continue;
        }
        expectTooLongForTheBank(c.name, c.steps, result);
        EXPECT_EQ(before, dir.entries());
    }
}

TEST_F(Wav2Dmc, AFormatThatDoesNotKnowItsLengthIsDecodedToFindIt)
{
    // A FLAC stream may leave its total sample count 0, "unknown": WAV2DMC
    // then decodes it and decides from the sound itself, as it must: what it
    // writes and says is what it does with the count known. (The count is
    // the low 36 bits of bytes 21 to 25.)
    for (const auto &c : {std::make_pair("short.flac", 0.5), std::make_pair("long.flac", 4.0)}) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(writeSound(dir.file(c.first), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100,
                               c.second));
        const std::vector<std::string> args = {c.first, "out.dmc", "--no-trim", "--full-length"};
        const RunResult known = encode(args);
        const Bytes knownDmc = c.second < 1 ? dir.read("out.dmc") : Bytes();
        std::remove(dir.file("out.dmc").c_str());
        Bytes flac = dir.read(c.first);
        flac[21] &= 0xF0;
        for (size_t i = 22; i <= 25; ++i)
            flac[i] = 0;
        dir.write(c.first, flac);
        const RunResult result = encode(args);
        EXPECT_EQ(known.out, result.out);
        EXPECT_EQ(known.exitStatus, result.exitStatus);
        if (c.second < 1) {
            EXPECT_EQ(0, result.exitStatus);
            EXPECT_TRUE(dir.read("out.dmc") == knownDmc);
            checkedSample(dir, "out.dmc", result.out, "out.dmc");
        } else {
            expectTooLongForTheBank(c.first, c.second * rateHz(15), result);
            EXPECT_FALSE(dir.exists("out.dmc"));
        }
    }
}

TEST_F(Wav2Dmc, ASampleLongerThanOneStartPlaysIsNoted)
{
    // Kept whole, padded samples are multiples of 64 bytes: 4032 is within
    // the 4081 bytes one start of the DMC plays, 4096 is not.
    const struct {
        const char *name;
        double steps;
        size_t bytes;
    } cases[] = {{"4032.wav", 31900, 4032}, {"4096.wav", 32600, 4096}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFrames(dir.file(c.name), SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                framesForSteps(c.steps)));
        const RunResult result = encode({c.name, "out.dmc", "--no-trim", "--full-length"});
        ASSERT_EQ(0, result.exitStatus) << result.out;
        const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc");
        ASSERT_EQ(c.bytes, sample.dmc.size());
        const std::string note = "\nNote: " + std::to_string(c.bytes) +
                                 " bytes is longer than the 4081 bytes the NES's DMC plays from "
                                 "one start (its length register counts 16 \xC3\x97 L + 1 bytes, "
                                 "L at most 255).\nEnds at level ";
        EXPECT_EQ(c.bytes > 4081, result.out.find(note) != std::string::npos) << result.out;
        EXPECT_EQ(c.bytes > 4081, result.out.find("\nNote: ") != std::string::npos);
    }
}

TEST_F(Wav2Dmc, OutputGoesThroughTheSafeWriter)
{
    ASSERT_TRUE(writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1));
    ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0755));
    dir.write("old.dmc", patternBytes(100, 3));
    const std::vector<std::string> before = dir.entries();
    const std::pair<const char *, Cause> outputs[] = {{"folder", Cause::folderInTheWay},
                                                      {"missing/out.dmc", Cause::noSuchFolder}};
    for (const auto &output : outputs) {
        SCOPED_TRACE(output.first);
        const RunResult result = encode({"tone.wav", output.first});
        EXPECT_EQ(std::string("\nError, could not open output file, ") + output.first +
                      because(output.second) + "\n\n",
                  result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
    // The input itself may be replaced; an old output is replaced whole, by
    // what a new one would hold.
    const RunResult replaced = encode({"tone.wav", "old.dmc"});
    EXPECT_EQ(0, replaced.exitStatus);
    EXPECT_EQ(before, dir.entries()) << "no temporary file left";
    checkedSample(dir, "old.dmc", replaced.out, "old.dmc");
    EXPECT_TRUE(dir.read("old.dmc") == alone("tone.wav", {}));
}

TEST_F(Wav2Dmc, MappingPutsTheSoundsZeroAtTheStartLevel)
{
    // A sine from a low start: its mean near the start, its lowest near 0,
    // and no jump at the start. Symmetric from the middle: 1 to 127. One
    // that only goes up: the whole room above the start.
    ASSERT_TRUE(writeSound(dir.file("sine.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.5,
                           220));
    {
        // A sound above zero only: a slow rise, then held.
        SF_INFO info = {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE *file = sf_open(dir.file("up.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(nullptr, file);
        std::vector<float> rise(22050);
        for (size_t i = 0; i < rise.size(); ++i)
            rise[i] = std::min(1.0f, static_cast<float>(i) / 8000.0f) * 0.6f;
        EXPECT_EQ(static_cast<sf_count_t>(rise.size()), sf_writef_float(file, rise.data(), 22050));
        sf_close(file);
    }
    const struct {
        const char *input;
        int start;
        double mean;
        int lowest;
        int highest;
    } cases[] = {
        {"sine.wav", 20, 20, 0, 40},
        {"sine.wav", 64, 64, 1, 127},
        {"up.wav", 20, -1, 20, 127},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.input) + " from " + std::to_string(c.start));
        // The whole sound: a trimmed one ends with a fade, which a sound
        // that ends loud (up.wav) follows down past its zero.
        const RunResult result =
            encode({c.input, "out.dmc", "--start", std::to_string(c.start), "--no-trim", "--end",
                    std::to_string(c.start)});
        ASSERT_EQ(0, result.exitStatus) << result.out;
        checkedSample(dir, "out.dmc", result.out, "out.dmc", c.start, c.start);
        const Bytes dmc = dir.read("out.dmc");
        const std::vector<int> path = counterPath(dmc, c.start, dmc.size() * 8);
        const auto range = std::minmax_element(path.begin(), path.end());
        EXPECT_NEAR(c.lowest, *range.first, 2);
        EXPECT_NEAR(c.highest, *range.second, 2);
        if (c.mean >= 0) {
            double sum = 0;
            for (int level : path)
                sum += level;
            EXPECT_NEAR(c.mean, sum / static_cast<double>(path.size()), 1.5);
        }
        // The first steps stay by the start level: no ramp from elsewhere.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_LE(std::abs(path[i] - c.start), 8) << "step " << i;
        EXPECT_EQ(c.start, path.back()) << "the whole file ends where it started";
    }
}

// The kit tests: sounds of different kinds, and a one-sound run of each with
// the same options, whose file and report the kit's must equal.
class Wav2DmcKit : public Wav2Dmc {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeSound(dir.file("kick.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                               0.2, 60));
        ASSERT_TRUE(writeSound(dir.file("snare.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2,
                               48000, 0.15, 190));
        ASSERT_TRUE(writeSound(dir.file("hat.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
                               0.05, 5000, 0.3));
    }

    using Wav2Dmc::alone;

    const std::vector<std::string> sounds = {"kick.wav", "snare.aiff", "hat.wav"};
};

std::string stemOf(const std::string &sound)
{
    return sound.substr(0, sound.find('.'));
}

TEST_F(Wav2DmcKit, EachFileIsWhatOneSoundWritesWithAListAndTheBankTotal)
{
    const std::vector<std::string> options = {"--rate", "12", "--gain", "-3", "--start", "60"};
    std::vector<std::string> args = {"--out-dir", "kit", "--list", "kit.txt"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), sounds.begin(), sounds.end());
    const RunResult result = encode(args);
    ASSERT_EQ(0, result.exitStatus) << result.out;

    // Each sound's report is the one-sound run's that writes the same file;
    // the bytes trimming saved are what the one-sound run without trimming
    // takes more.
    std::string report;
    size_t total = 0;
    size_t saved = 0;
    for (const std::string &sound : sounds) {
        SCOPED_TRACE(sound);
        const std::string file = inFolder("kit", stemOf(sound) + ".dmc");
        const Sample sample = checkedSample(dir, "kit/" + stemOf(sound) + ".dmc",
                                            sectionFor(result.out, sound), file, 60);
        EXPECT_EQ(12, sample.rate);
        const RunResult one = alone(sound, file, options);
        EXPECT_TRUE(elsewhere.read(onDisk(file)) == sample.dmc);
        report += (report.empty() ? "" : "\n") + one.out;
        total += sample.dmc.size();
        std::vector<std::string> whole = options;
        whole.push_back("--no-trim");
        saved += alone(sound, whole).size() - sample.dmc.size();
    }
    report += "\nKit: 3 samples, " + std::to_string(total) +
              " bytes in the bank: fits DCM2KEXO's bank of 13568 bytes and 63 samples\n"
              "Trimming saved " + std::to_string(saved) + " bytes of the kit\n"
              "Play every sample at rate 12: the rate a sample is encoded at is the rate to play "
              "it at\nList: kit.txt, 3 lines for DCM2KEXO, run from this folder\n";
    EXPECT_EQ(report, result.out);
    EXPECT_EQ(listText({inFolder("kit", "kick.dmc"), inFolder("kit", "snare.dmc"),
                        inFolder("kit", "hat.dmc")}),
              textOf(dir.read("kit.txt")));
    EXPECT_EQ((std::vector<std::string>{"hat.wav", "kick.wav", "kit", "kit.txt", "snare.aiff"}),
              dir.entries());

    // DCM2KEXO, run from the same folder, finds every sample the list names.
    dir.write("kexo.nes", makeRom(131088));
    const RunResult patched = run(Program::patcher, {"kit.txt", "kexo-new.nes"}, dir.path());
    EXPECT_EQ(0, patched.exitStatus) << patched.out;
    EXPECT_NE(std::string::npos, patched.out.find(inFolder("kit", "hat.dmc") + " : addr:"))
        << patched.out;
}

TEST_F(Wav2DmcKit, PreviewsAndReferencesBesideTheSamplesAreWhatOneSoundWrites)
{
    const RunResult result =
        encode({"--out-dir", "kit", "--list", "kit.txt", "--previews", "--references", "--rate",
                "9", "kick.wav", "snare.aiff", "hat.wav"});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    for (const std::string &sound : sounds) {
        SCOPED_TRACE(sound);
        const std::string stem = stemOf(sound);
        const std::string name = "kit/" + stem;
        const Sample sample =
            checkedSample(dir, name + ".dmc", sectionFor(result.out, sound),
                          inFolder("kit", stem + ".dmc"));
        expectAPreviewOf(dir.read(name + "-preview.wav"), sample);
        expectAPreviewOf(dir.read(name + "-reference.wav"), sample);
        const RunResult one =
            alone(sound, inFolder("kit", stem + ".dmc"),
                  {"--rate", "9", "--preview", inFolder("kit", stem + "-preview.wav"),
                   "--reference", inFolder("kit", stem + "-reference.wav")});
        EXPECT_NE(std::string::npos, result.out.find(one.out)) << result.out << one.out;
        for (const std::string &file : {name + ".dmc", name + "-preview.wav", name + "-reference.wav"})
            EXPECT_TRUE(dir.read(file) == elsewhere.read(file)) << file;
    }
    EXPECT_EQ(listText({inFolder("kit", "kick.dmc"), inFolder("kit", "snare.dmc"),
                        inFolder("kit", "hat.dmc")}),
              textOf(dir.read("kit.txt")));

    // All or nothing: a preview that cannot be written undoes the samples
    // and previews made before it.
    ASSERT_EQ(0, mkdir(dir.file("other").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.file("other/snare-preview.wav").c_str(), 0755));
    const RunResult failed =
        encode({"--out-dir", "other", "--previews", "kick.wav", "snare.aiff", "hat.wav"});
    EXPECT_EQ("\nError, could not open output file, " + inFolder("other", "snare-preview.wav") +
                  because(Cause::folderInTheWay) + "\n"
              "Nothing was written: every file is as it was before the run.\n\n",
              failed.out);
    EXPECT_EQ(1, failed.exitStatus);
    EXPECT_EQ((std::vector<std::string>{"snare-preview.wav"}), folderEntries(dir.file("other")));
}

TEST_F(Wav2DmcKit, AKitThatDoesNotFitIsWrittenWithAWarning)
{
    for (const char *name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        ASSERT_TRUE(writeSound(dir.file(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 1.0));
    const RunResult result =
        encode({"--out-dir", "big", "a.wav", "b.wav", "c.wav", "d.wav", "--end", "free"});
    EXPECT_EQ(0, result.exitStatus);
    const size_t each = dir.read("big/a.dmc").size();
    EXPECT_NE(std::string::npos,
              result.out.find("\nKit: 4 samples, " + std::to_string(4 * each) +
                              " bytes in the bank\nWarning: the kit does not fit DCM2KEXO's bank "
                              "of 13568 bytes and 63 samples: it will refuse the kit as one "
                              "list\n"))
        << result.out;
    EXPECT_GT(4 * each, 13568u);
    for (const char *name : {"big/b.dmc", "big/c.dmc", "big/d.dmc"})
        EXPECT_TRUE(dir.exists(name)) << name;
}

TEST_F(Wav2DmcKit, RefusalsBeforeWritingLeaveNothingBehind)
{
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    ASSERT_TRUE(writeSound(dir.file("sub/Kick.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100,
                           0.1));
    ASSERT_TRUE(writeSound(dir.file("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1,
                           440, 0));
    const std::vector<std::string> before = dir.entries();
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--out-dir", "kit", "kick.wav", "hat.wav", "sub/Kick.aiff"},
         "\nError, kick.wav and sub/Kick.aiff would both be written as " +
             inFolder("kit", "Kick.dmc") + " (names are "
         "compared without regard to case, so that the kit also unpacks on Windows).\n\n"},
        {{"--out-dir", "kit", "--list", "kit.txt", "kick.wav", "missing.wav", "hat.wav"},
         "\nError, could not open input file missing.wav" + because(Cause::noSuchFile) + "\n\n"
         "Nothing was written: 1 of 3 sounds was refused.\n\n"},
        {{"--out-dir", "kit", "--gain-of", "snare.wav", "-3", "kick.wav", "hat.wav"},
         "\nError, --gain-of names snare.wav, which is not one of the kit's sounds.\n\n"},
        {{"--out-dir", "kit", "--gain-of", "kick.wav", "-3", "--gain-of", "./kick.wav", "2",
          "kick.wav"},
         "\nError, --gain-of gives ./kick.wav two gains: give it one.\n\n"},
        {{"--out-dir", "kit", "kick.wav", "--gain-of", "kick.wav"},
         "\nError, --gain-of needs a sound and a number of dB, such as --gain-of kick.wav "
         "-4.\n\n"},
        {{"--out-dir", "kit", "--gain-of", "kick.wav", "%s%n", "kick.wav"},
         "\nError, --gain-of kick.wav takes a number of dB from -200 to 200 (such as --gain-of "
         "kick.wav -4), not %s%n\n\n"},
        {{"--out-dir", "kit", "quiet.wav", "kick.wav", "--start", "0"},
         "\nError, quiet.wav is silent: there is nothing to encode.\n\n"
         "\nError, kick.wav goes both above and below its zero, and --start 0 leaves no room on "
         "one side of it: a start from 2 to 125 has room for both.\n\n"
         "Nothing was written: 2 of 2 sounds were refused.\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult result = encode(c.args);
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
}

TEST_F(Wav2DmcKit, AWriteFailureLeavesEveryFileAsItWas)
{
    // kit/kick.dmc is there before, kit/snare.dmc is new, and kit/hat.dmc is a
    // folder, which no file can replace.
    ASSERT_EQ(0, mkdir(dir.file("kit").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.file("kit/hat.dmc").c_str(), 0755));
    const Bytes old = patternBytes(64, 9);
    dir.write("kit/kick.dmc", old);
    RunResult result = encode({"--out-dir", "kit", "kick.wav", "snare.aiff", "hat.wav"});
    EXPECT_EQ("\nError, could not open output file, " + inFolder("kit", "hat.dmc") +
                  because(Cause::folderInTheWay) + "\n"
              "Nothing was written: every file is as it was before the run.\n\n",
              result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ((std::vector<std::string>{"hat.dmc", "kick.dmc"}), folderEntries(dir.file("kit")));
    EXPECT_TRUE(dir.read("kit/kick.dmc") == old) << "the older sample keeps its bytes";

    // The list cannot be written: the folders the run made go too.
    result = encode({"--out-dir", "fresh/kits/v1", "--list", "missing/kit.txt", "kick.wav",
                     "hat.wav"});
    EXPECT_EQ("\nError, could not open output file, missing/kit.txt" + because(Cause::noSuchFolder) +
                  "\n"
              "Nothing was written: every file is as it was before the run.\n\n",
              result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_FALSE(dir.exists("fresh"));
}

TEST_F(Wav2DmcKit, FitChoosesTheHighestRateAtWhichTheKitFits)
{
    // Kept whole, 1.4 s each: 3 x 5824 bytes at rate 15, 3 x 4352 at rate 14.
    const std::vector<std::string> kit = {"a.wav", "b.wav", "c.wav"};
    for (const std::string &name : kit)
        ASSERT_TRUE(writeSound(dir.file(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 1.4));
    // The kit's bytes at a rate: its sounds' one-sound runs'.
    const auto totalAt = [&](const std::vector<std::string> &names, int rate) {
        size_t total = 0;
        for (const std::string &name : names)
            total += alone(name, {"--rate", std::to_string(rate), "--no-trim", "--full-length"})
                         .size();
        return total;
    };
    int fitted = 15;
    while (fitted > 0 && totalAt(kit, fitted) > 13568)
        --fitted;
    ASSERT_LT(fitted, 15);
    const size_t fittedTotal = totalAt(kit, fitted);
    ASSERT_LE(fittedTotal, 13568u);

    const RunResult result =
        encode({"--out-dir", "kit", "--fit", "--list", "kit.txt", "--no-trim", "--full-length",
                "a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    char line[512];
    std::snprintf(line, sizeof line,
                  "Fitted rate: %d (%.2f Hz), the highest at which the kit fits: at rate %d it "
                  "would take %zu bytes\nLargest: a.wav, %zu bytes, 33%% of the kit's bytes\n"
                  "Note: 3 of the samples are longer than the 4081 bytes "
                  "the NES's DMC plays from one start\nPlay every sample at rate %d",
                  fitted, rateHz(fitted), fitted + 1, totalAt(kit, fitted + 1), fittedTotal / 3,
                  fitted);
    EXPECT_NE(std::string::npos, result.out.find(line)) << result.out;
    EXPECT_NE(std::string::npos,
              result.out.find("Kit: 3 samples, " + std::to_string(fittedTotal) + " bytes"));
    for (const char *name : {"a", "b", "c"})
        EXPECT_TRUE(dir.read(std::string("kit/") + name + ".dmc") ==
                    alone(std::string(name) + ".wav",
                          {"--rate", std::to_string(fitted), "--no-trim", "--full-length"}));

    // Nothing fits: 9 s each is more than the bank even at rate 0.
    const std::vector<std::string> longKit = {"x.wav", "y.wav", "z.wav"};
    for (const std::string &name : longKit)
        ASSERT_TRUE(writeSound(dir.file(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 9.0));
    const std::vector<std::string> before = dir.entries();
    const RunResult refused = encode(
        {"--out-dir", "long", "--fit", "--no-trim", "--full-length", "x.wav", "y.wav", "z.wav"});
    EXPECT_EQ("\nError, the kit does not fit the bank at any rate: even at rate 0 (4181.71 Hz) it "
              "takes " + std::to_string(totalAt(longKit, 0)) +
                  " bytes, more than the 13568 the bank holds.\n\n",
              refused.out);
    EXPECT_EQ(1, refused.exitStatus);
    EXPECT_EQ(before, dir.entries());
}

TEST_F(Wav2Dmc, UnicodeNamesWork)
{
    const std::string input = "\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0.wav";
    const std::string output = "\xC3\x9C" "berschall.dmc";
    ASSERT_TRUE(writeSound(dir.file(input), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1));
    const RunResult result = encode({input, output});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    checkedSample(dir, output, result.out, output);
    // What the same sound under plain names makes, named as these are.
    dir.write("plain.wav", dir.read(input));
    std::string plain = alone("plain.wav", "plain.dmc", {}).out;
    EXPECT_TRUE(dir.read(output) == elsewhere.read("plain.dmc"));
    plain.replace(plain.find("plain.wav"), 9, input);
    plain.replace(plain.find("plain.dmc"), 9, output);
    EXPECT_EQ(plain, result.out);
}

// Every file in the folder (and in its folders) with its bytes: what a
// refused run must leave exactly as it was.
std::vector<std::pair<std::string, Bytes>> snapshot(const TempDir &dir)
{
    std::vector<std::pair<std::string, Bytes>> files;
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        for (const std::string &name : folderEntries(dir.file(folder))) {
            const std::string path = folder.empty() ? name : folder + "/" + name;
            struct stat status;
            if (lstat(dir.file(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                pending.push_back(path);
            files.emplace_back(path, S_ISREG(status.st_mode) ? dir.read(path) : Bytes());
        }
    }
    return files;
}

std::string sameFileRefusal(const std::string &first, const std::string &second)
{
    return "\nError, " + first + " and " + second +
           " are the same file: one would be written over the other.\n\n";
}

std::string inputRefusal(const std::string &output, const std::string &sound)
{
    return "\nError, " + output + " and the sound " + sound +
           " are the same file: writing it would destroy the sound.\n\n";
}

struct RefusalCase {
    std::vector<std::string> args;
    std::string message;
};

// A plan in which two outputs, or an output and a sound, are one file is
// refused before any work, naming both, and every file stays as it was.
TEST_F(Wav2DmcKit, OutputsThatAreOneFileOrASoundAreRefusedBeforeAnyWork)
{
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.file("kit").c_str(), 0755));
    dir.write("kit/hat.dmc", patternBytes(64, 4));
    std::vector<RefusalCase> cases = {
        {{"kick.wav", "o.dmc", "--preview", "o.dmc"},
         sameFileRefusal("the sample o.dmc", "the preview o.dmc")},
        {{"kick.wav", "o.dmc", "--preview", "sub/../o.dmc"},
         sameFileRefusal("the sample o.dmc", "the preview sub/../o.dmc")},
        {{"kick.wav", "kick.wav"}, inputRefusal("the sample kick.wav", "kick.wav")},
        {{"--out-dir", "kit", "--list", "kit/kick.dmc", "kick.wav", "hat.wav"},
         sameFileRefusal("the sample " + inFolder("kit", "kick.dmc"), "the list kit/kick.dmc")},
        {{"--out-dir", "kit", "--list", "kit/hat.dmc", "kick.wav", "hat.wav"},
         sameFileRefusal("the sample " + inFolder("kit", "hat.dmc"), "the list kit/hat.dmc")},
        {{"--out-dir", "kit", "--previews", "--list", "kit/hat-preview.wav", "hat.wav"},
         sameFileRefusal("the preview " + inFolder("kit", "hat-preview.wav"),
                         "the list kit/hat-preview.wav")},
        {{"--out-dir", "kit", "--list", "hat.wav", "kick.wav", "snare.aiff", "hat.wav"},
         inputRefusal("the list hat.wav", "hat.wav")},
        {{"kick.wav", "o.dmc", "--preview", "p.wav", "--reference", "p.wav"},
         sameFileRefusal("the preview p.wav", "the reference p.wav")},
        {{"kick.wav", "o.dmc", "--reference", "kick.wav"},
         inputRefusal("the reference kick.wav", "kick.wav")},
        {{"--out-dir", "kit", "--references", "--list", "kit/hat-reference.wav", "hat.wav"},
         sameFileRefusal("the reference " + inFolder("kit", "hat-reference.wav"),
                         "the list kit/hat-reference.wav")},
    };
    if (!testTarget().windows) {
        ASSERT_EQ(0, link(dir.file("kick.wav").c_str(), dir.file("hard.dmc").c_str()));
        ASSERT_EQ(0, symlink("kick.wav", dir.file("soft.dmc").c_str()));
        ASSERT_EQ(0, symlink("sub", dir.file("elsewhere").c_str()));
        cases.push_back({{"kick.wav", "hard.dmc"}, inputRefusal("the sample hard.dmc", "kick.wav")});
        cases.push_back({{"kick.wav", "soft.dmc"}, inputRefusal("the sample soft.dmc", "kick.wav")});
        cases.push_back({{"kick.wav", "sub/o.dmc", "--preview", "elsewhere/o.dmc"},
                         sameFileRefusal("the sample sub/o.dmc", "the preview elsewhere/o.dmc")});
    } else {
        // Windows compares names as its file systems do: without regard to
        // case, in all of Unicode.
        const std::string lower = "\xC3\xA4";  // a with diaeresis
        const std::string upper = "\xC3\x84";  // its capital
        ASSERT_TRUE(writeSound(dir.file(lower + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1,
                               44100, 0.05));
        ASSERT_TRUE(writeSound(dir.file(upper + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1,
                               44100, 0.05, 880));
        cases.push_back({{"kick.wav", "o.dmc", "--preview", "O.DMC"},
                         sameFileRefusal("the sample o.dmc", "the preview O.DMC")});
        cases.push_back({{"kick.wav", "KICK.WAV"}, inputRefusal("the sample KICK.WAV", "kick.wav")});
        cases.push_back({{"kick.wav", lower + ".dmc", "--preview", upper + ".dmc"},
                         sameFileRefusal("the sample " + lower + ".dmc",
                                         "the preview " + upper + ".dmc")});
        // A kit's names are compared so on every build, before its files.
        cases.push_back({{"--out-dir", "kit", "--list", "kit.txt", lower + ".wav", upper + ".wav"},
                         "\nError, " + lower + ".wav and " + upper +
                             ".wav would both be written as " + inFolder("kit", upper + ".dmc") +
                             " (names are compared without regard to case, so that the kit also "
                             "unpacks on Windows).\n\n"});
    }
    const auto before = snapshot(dir);
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult result = encode(c.args);
        EXPECT_EQ(c.message, result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_TRUE(snapshot(dir) == before) << "a file changed";
    }
}

TEST_F(Wav2Dmc, APreviewThatCannotBeWrittenLeavesTheSampleAsItWas)
{
    ASSERT_TRUE(writeSound(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1));
    const std::string message = "\nError, could not open output file, nodir/p.wav" +
                                because(Cause::noSuchFolder) +
                                "\nNothing was written: every file is as it was before the run.\n\n";
    RunResult result = encode({"tone.wav", "o.dmc", "--preview", "nodir/p.wav"});
    EXPECT_EQ(message, result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_FALSE(dir.exists("o.dmc")) << "the new sample is taken back";

    const Bytes older = patternBytes(128, 7);
    dir.write("o.dmc", older);
    result = encode({"tone.wav", "o.dmc", "--preview", "nodir/p.wav"});
    EXPECT_EQ(message, result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_TRUE(dir.read("o.dmc") == older) << "the older sample keeps its bytes";
    EXPECT_EQ((std::vector<std::string>{"o.dmc", "tone.wav"}), dir.entries());
}

// DCM2KEXO reads a list line in pieces of 127 characters with its newline:
// a kit whose list would name a sample in 127 bytes or more is refused, and
// one of 126 is read whole.
TEST_F(Wav2DmcKit, AListLineDcm2KexoCannotReadWholeIsRefused)
{
    const std::string fits(126 - std::string("/kick.dmc").size(), 'd');
    ASSERT_EQ(0, encode({"--out-dir", fits, "--list", "kit.txt", "kick.wav"}).exitStatus);
    const Bytes list = dir.read("kit.txt");
    EXPECT_EQ(listText({inFolder(fits, "kick.dmc")}), std::string(list.begin(), list.end()));
    dir.write("kexo.nes", makeRom(kExampleRomSize));
    const RunResult patched = run(Program::patcher, {"kit.txt", "out.nes"}, dir.path());
    EXPECT_EQ(0, patched.exitStatus) << patched.out;

    const std::string tooLong = fits + "e";
    const auto before = snapshot(dir);
    const RunResult refused = encode({"--out-dir", tooLong, "--list", "kit.txt", "kick.wav"});
    EXPECT_EQ("\nError, the list would name " + inFolder(tooLong, "kick.dmc") +
                  ", 127 bytes long, but DCM2KEXO reads at most 126 bytes of a line as "
                  "one name: a shorter --out-dir (or sound name) makes it fit.\n\n",
              refused.out);
    EXPECT_EQ(1, refused.exitStatus);
    EXPECT_TRUE(snapshot(dir) == before);
}

TEST_F(Wav2DmcKit, OutDirMakesTheFoldersItNeeds)
{
    const RunResult result = encode({"--out-dir", "kits/drums/v1", "--list", "kit.txt", "kick.wav"});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    EXPECT_TRUE(dir.read("kits/drums/v1/kick.dmc") == alone("kick.wav", {}));
    const Bytes list = dir.read("kit.txt");
    EXPECT_EQ(listText({inFolder("kits/drums/v1", "kick.dmc")}),
              std::string(list.begin(), list.end()));
}

TEST_F(Wav2Dmc, HelpPrintsTheUsageWithTheFormatsThisBuildReads)
{
    std::vector<std::vector<std::string>> asks = {{"--help"}, {"-h"}, {"a.wav", "--help"}};
    if (testTarget().windows)
        asks.push_back({"/?"});
    for (const auto &args : asks) {
        SCOPED_TRACE(args.back());
        const RunResult result = encode(args);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ(0u, result.out.find(kUsageStart)) << result.out;
        // The usage breaks its lines between words, anywhere in the list.
        std::string words = result.out;
        for (size_t at; (at = words.find("\n  ")) != std::string::npos;)
            words.replace(at, 3, " ");
        for (const char *format : {" WAV,", " AIFF,", " FLAC,", " OGG (Vorbis, Opus),"})
            EXPECT_NE(std::string::npos, words.find(format)) << format;
        EXPECT_TRUE(dir.entries().empty());
    }
}

// A sound with nothing but the lowest bit of dither in it is raised to full
// scale like any other, and the report says how far.
TEST_F(Wav2Dmc, AVeryQuietSoundIsNotedWithItsPeakAndTheGainItGot)
{
    std::vector<short> dither(4410);
    for (size_t i = 0; i < dither.size(); ++i)
        dither[i] = static_cast<short>((i * 7919 % 3) - 1); // -1, 0 or +1
    dir.write("dither.wav", monoWav(dither));
    const RunResult result = encode({"dither.wav", "out.dmc"});
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_NE(std::string::npos,
              result.out.find("\nNote: the sound's peak is -90.3 dBFS, so it was raised by 90.3 dB "
                              "to fill the counter's range: a sound this quiet may be only noise "
                              "or dither.\nWritten: out.dmc"))
        << result.out;

    // A quiet sound that is still a sound gets no note.
    ASSERT_TRUE(writeSound(dir.file("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1,
                           440, 0.01));
    const RunResult quiet = encode({"quiet.wav", "out.dmc"});
    EXPECT_EQ(0, quiet.exitStatus);
    EXPECT_EQ(std::string::npos, quiet.out.find("Note:")) << quiet.out;
}

TEST_F(Wav2Dmc, ASoundOfTwoStepsGetsNoSignalToNoiseFigure)
{
    dir.write("click.wav", monoWav(std::vector<int16_t>{10000, -10000, 10000}));
    const RunResult result = encode({"click.wav", "out.dmc", "--end", "free"});
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_NE(std::string::npos, result.out.find("DMC rate: 15 (33143.94 Hz), 2 steps\n"))
        << result.out;
    const std::string last = "Signal-to-noise ratio: not measured, the sound lasts only 2 steps\n";
    ASSERT_GE(result.out.size(), last.size());
    EXPECT_EQ(last, result.out.substr(result.out.size() - last.size()));
}

// cmd hands * and ? to the program: the Windows build expands them in a
// kit's sounds, Unicode names included, in name order, without folders.
TEST_F(Wav2Dmc, WindowsExpandsPatternsInAKitsSounds)
{
    SKIP_UNLESS_WINDOWS_BUILD("cmd leaves patterns to the program");
    const std::string drum = "\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0";
    ASSERT_EQ(0, mkdir(dir.file("sounds").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.file("sounds/folder.wav").c_str(), 0755));
    for (const std::string &name : {std::string("b2.wav"), std::string("A1.wav"),
                                    std::string("c.aiff"), drum + ".wav"})
        ASSERT_TRUE(writeSound(dir.file("sounds/" + name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1,
                               22050, 0.05));
    const RunResult result =
        encode({"--out-dir", "kit", "--list", "kit.txt", "sounds\\*.wav", "sounds/c.?iff"});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    const Bytes list = dir.read("kit.txt");
    EXPECT_EQ(listText({"kit\\A1.dmc", "kit\\b2.dmc", "kit\\" + drum + ".dmc", "kit\\c.dmc"}),
              std::string(list.begin(), list.end()));
    EXPECT_NE(std::string::npos, result.out.find("Input: sounds\\A1.wav: ")) << result.out;

    const RunResult none = encode({"--out-dir", "other", "sounds/*.wav", "z*.flac"});
    EXPECT_EQ("\nError, no file matches z*.flac\n\n", none.out);
    EXPECT_EQ(1, none.exitStatus);
    EXPECT_FALSE(dir.exists("other"));
}

// A drum hit made of whole numbers, so that its frames are the same on
// every build: 50 ms of silence, 200 ms of noise decaying to nothing, then
// 600 ms of noise within +-60, well within one counter step of its zero.
std::vector<short> hitWithAQuietTail()
{
    uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>(state >> 16);
    };
    std::vector<short> frames(2205, 0);
    const long long length = 8820;
    for (long long i = 0; i < length; ++i)
        frames.push_back(static_cast<short>((next() % 24001 - 12000) * (length - i) *
                                            (length - i) / (length * length)));
    for (int i = 0; i < 26460; ++i)
        frames.push_back(static_cast<short>(next() % 121 - 60));
    return frames;
}

// 64-bit FNV-1a, to name a file's bytes in one number.
uint64_t fnv1a(const Bytes &bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}


TEST_F(Wav2Dmc, NoTrimWritesTheBytesOfTheWholeSoundAsBefore)
{
    // The bytes WAV2DMC wrote for this sound before it trimmed (at the DMC's
    // exact rates, the CPU clock over each rate's period).
    dir.write("hit.wav", monoWav(hitWithAQuietTail()));
    const struct {
        const char *rate;
        size_t bytes;
        uint64_t hash;
    } cases[] = {{"15", 3584, 0xe1806e5318f4748aull}, {"9", 1216, 0xfd856448a9dac998ull}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        // Ending at the start level, as before quiet ends.
        const RunResult result =
            encode({"hit.wav", "out.dmc", "--rate", c.rate, "--no-trim", "--end", "64"});
        ASSERT_EQ(0, result.exitStatus) << result.out;
        EXPECT_EQ(std::string::npos, result.out.find("Trimmed")) << result.out;
        EXPECT_EQ(c.bytes, dir.read("out.dmc").size());
        EXPECT_EQ(c.hash, fnv1a(dir.read("out.dmc")));
    }
}

// The trimmed sample: what the README's rule makes of the sound, its head
// and tail as long as the fixture's quiet parts, the bytes saved what
// --no-trim's sample takes more, and its end faded, where without trimming
// a sound that stops at its loudest makes the counter dive.
TEST_F(Wav2Dmc, TrimmingLeavesOutTheQuietEndsAndFadesTheLastMove)
{
    dir.write("hit.wav", monoWav(hitWithAQuietTail()));
    // 25.25 periods of 100 Hz: it stops at its peak.
    ASSERT_TRUE(writeSound(dir.file("stop.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                           0.2525, 100));
    const struct {
        const char *name;
        int rate;
        double head[2]; // ms, at least and at most
        double tail[2];
    } cases[] = {
        {"hit.wav", 15, {50.0, 50.5}, {600, 700}},
        {"hit.wav", 4, {50.0, 50.5}, {600, 700}},
        {"stop.wav", 15, {0, 0.1}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at rate " + std::to_string(c.rate));
        const std::string rate = std::to_string(c.rate);
        // Ending at the start level, so that the zero stays there.
        const RunResult whole =
            encode({c.name, "whole.dmc", "--rate", rate, "--no-trim", "--end", "64"});
        const RunResult result = encode({c.name, "out.dmc", "--rate", rate, "--end", "64"});
        ASSERT_EQ(0, result.exitStatus) << result.out;
        const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc", 64, 64);
        checkedSample(dir, "whole.dmc", whole.out, "whole.dmc", 64, 64);

        const double head = figureAfter(result.out, "Trimmed: ");
        const double tail = figureAfter(result.out, " ms at the start and ");
        EXPECT_GE(head, c.head[0]);
        EXPECT_LE(head, c.head[1]);
        EXPECT_GE(tail, c.tail[0]);
        EXPECT_LE(tail, c.tail[1]);
        EXPECT_NE(std::string::npos,
                  result.out.find(" ms at the end, where the sound stays within one step of its "
                                  "zero, and a fade of 4.0 ms to it at the end: "))
            << result.out;
        const size_t saved = static_cast<size_t>(figureAfter(result.out, " ms to it at the end: "));
        EXPECT_EQ(dir.read("whole.dmc").size() - dir.read("out.dmc").size(), saved);
        // What is kept lasts what the sound lasts less its head and tail.
        const double seconds =
            static_cast<double>(c.name == std::string("hit.wav") ? hitWithAQuietTail().size()
                                                                 : 11135) / 44100 -
            (head + tail) / 1000;
        EXPECT_NEAR(seconds * rateHz(c.rate), static_cast<double>(sample.steps),
                    0.001 * rateHz(c.rate) + 4);

        // The last 10 steps stay near the zero: the fade brought the sound
        // there. The whole sine, stopped at its peak, does not.
        const auto nearZeroAtTheEnd = [&](const std::string &file, const std::string &report) {
            const Bytes dmc = dir.read(file);
            const size_t steps = static_cast<size_t>(figureAfter(report, "Hz), "));
            const std::vector<int> path = counterPath(dmc, 64, steps);
            int furthest = 0;
            for (size_t i = path.size() - 10; i < path.size(); ++i)
                furthest = std::max(furthest, std::abs(path[i] - 64));
            return furthest <= 6;
        };
        EXPECT_TRUE(nearZeroAtTheEnd("out.dmc", result.out));
        if (std::string(c.name) == "stop.wav") {
            EXPECT_FALSE(nearZeroAtTheEnd("whole.dmc", whole.out));
        }
    }
}

// A sound longer than one start plays is cut to 4032 bytes, the most one
// start plays in whole blocks, and fades out within it; --full-length keeps
// it whole, with the note. At rate 0 the same sound fits one start.
TEST_F(Wav2Dmc, ASoundLongerThanOneStartFadesOutWithinIt)
{
    ASSERT_TRUE(writeSound(dir.file("ring.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.5,
                           110));
    const struct {
        std::vector<std::string> options;
        int rate;
        bool full; // --full-length
        bool cut;
    } cases[] = {
        {{}, 15, false, true},
        {{"--no-trim"}, 14, false, true},
        {{"--full-length"}, 15, true, false},
        {{}, 0, false, false},
    };
    for (const auto &c : cases) {
        // Ending at the start level, so that the path's zero stays there.
        std::vector<std::string> args = {"ring.wav", "out.dmc", "--rate", std::to_string(c.rate),
                                         "--end", "64"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.back());
        const RunResult result = encode(args);
        ASSERT_EQ(0, result.exitStatus) << result.out;
        const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc", 64, 64);
        const Bytes &dmc = sample.dmc;
        EXPECT_EQ(c.cut, result.out.find("\nCut to one start: ") != std::string::npos);
        EXPECT_EQ(!c.full || c.rate == 0, dmc.size() <= 4081) << dmc.size();
        if (!c.cut) {
            // Whole: as long as the sound (less a step of trimming, with
            // the fade of 4 ms).
            EXPECT_NEAR(1.504 * rateHz(c.rate), static_cast<double>(sample.steps),
                        0.005 * rateHz(c.rate));
            continue;
        }
        EXPECT_EQ(kOneStartBytes, dmc.size());
        char cut[256];
        std::snprintf(cut, sizeof cut,
                      " longer than the 4081 bytes one start of the DMC plays; it now lasts %.3f "
                      "s, fading out over its last %.3f s (--full-length keeps it whole)\n",
                      kOneStartBytes * 8 / rateHz(c.rate), kOneStartBytes * 2 / rateHz(c.rate));
        EXPECT_NE(std::string::npos, result.out.find(cut)) << result.out;
        EXPECT_EQ(kOneStartBytes * 8, sample.steps);
        // Loud through its first half, and faded in its last sixteenth.
        const std::vector<int> path = counterPath(dmc, 64, dmc.size() * 8);
        const auto rms = [&](size_t from, size_t to) {
            double sum = 0;
            for (size_t i = from; i < to; ++i)
                sum += (path[i] - 64.0) * (path[i] - 64.0);
            return std::sqrt(sum / static_cast<double>(to - from));
        };
        EXPECT_GT(rms(0, path.size() / 2), 30);
        EXPECT_LT(rms(path.size() * 15 / 16, path.size()), 10);
        EXPECT_GT(follows(sample, sine(44100, 1.5, 110), 44100, result.out), 0.95);
    }
}

// What the header says is no measure of a trimmed sound: 20 s that hold
// 0.3 s of tone are refused from the header only when kept whole.
TEST_F(Wav2Dmc, AQuietLongSoundIsJudgedOnWhatTrimmingKeeps)
{
    std::vector<short> frames;
    for (int i = 0; i < 13230; ++i)
        frames.push_back(static_cast<short>(std::lround(20000 * std::sin(2 * M_PI * 440 * i / 44100.0))));
    frames.resize(20 * 44100, 0);
    dir.write("mostly-silence.wav", monoWav(frames));
    const RunResult result = encode({"mostly-silence.wav", "out.dmc"});
    EXPECT_EQ(0, result.exitStatus) << result.out;
    const Sample sample = checkedSample(dir, "out.dmc", result.out, "out.dmc");
    EXPECT_NEAR(0.304 * rateHz(15), static_cast<double>(sample.steps), 0.002 * rateHz(15));
    EXPECT_LE(dir.read("out.dmc").size(), 1280u);
    EXPECT_GT(follows(sample, sine(44100, 0.3, 440), 44100, result.out), 0.99);
    const RunResult whole =
        encode({"mostly-silence.wav", "whole.dmc", "--no-trim", "--full-length"});
    EXPECT_EQ(0u, whole.out.find("\nError, mostly-silence.wav would make a sample of ")) << whole.out;
    EXPECT_EQ(1, whole.exitStatus);
    EXPECT_FALSE(dir.exists("whole.dmc"));
}

// A kit of hits with long quiet tails: kept whole it fits at no rate, and
// refused from the headers; trimmed, it fits at the fastest.
TEST_F(Wav2Dmc, AKitThatFitsOnlyOnceTrimmed)
{
    std::vector<short> frames = hitWithAQuietTail();
    for (int i = 0; i < 8 * 44100; ++i)
        frames.push_back(static_cast<short>(static_cast<long long>(i) * 7919 % 101 - 50));
    const std::vector<std::string> sounds = {"a.wav", "b.wav", "c.wav", "d.wav"};
    for (const std::string &name : sounds)
        dir.write(name, monoWav(frames));
    std::vector<std::string> args = {"--out-dir", "kit", "--fit", "--no-trim", "--full-length"};
    args.insert(args.end(), sounds.begin(), sounds.end());
    const RunResult whole = encode(args);
    EXPECT_EQ(0u, whole.out.find("\nError, the kit does not fit the bank at any rate: even at "
                                 "rate 0 (4181.71 Hz) it takes "))
        << whole.out;
    EXPECT_EQ(1, whole.exitStatus);
    EXPECT_FALSE(dir.exists("kit"));

    args.erase(args.begin() + 3, args.begin() + 5);
    const RunResult trimmed = encode(args);
    ASSERT_EQ(0, trimmed.exitStatus) << trimmed.out;
    EXPECT_NE(std::string::npos, trimmed.out.find("\nFitted rate: 15 (33143.94 Hz), the fastest "
                                                  "there is\n"))
        << trimmed.out;
    const RunResult each = alone("a.wav", inFolder("kit", "a.dmc"), {});
    EXPECT_TRUE(dir.read("kit/d.dmc") == elsewhere.read("kit/a.dmc"));
    const size_t saved = static_cast<size_t>(figureAfter(each.out, " ms to it at the end: "));
    EXPECT_GT(saved, 0u);
    EXPECT_NE(std::string::npos,
              trimmed.out.find("Trimming saved " + std::to_string(4 * saved) +
                               " bytes of the kit\n"))
        << trimmed.out;
}

// A sample's rate and heard quality as a --fit-each kit's summary gives
// them: "Play SAMPLE at rate R (... Hz): heard signal-to-noise ratio Q dB".
struct PlayedAt {
    int rate = -1;
    double heardDb = -1e9;
};

PlayedAt playedAt(const std::string &report, const std::string &sample)
{
    PlayedAt played;
    const std::string play = "\nPlay " + sample + " at rate ";
    const size_t at = report.find(play);
    EXPECT_NE(std::string::npos, at) << report;
    if (at == std::string::npos)
        return played;
    const std::string line = report.substr(at + 1, report.find('\n', at + 1) - at);
    played.rate = static_cast<int>(figureAfter(line, " at rate "));
    played.heardDb = figureAfter(line, "heard signal-to-noise ratio ");
    return played;
}

// Four sounds of 1 s, each fading out over it, from a low tone to mostly
// noise: together more than the bank at the fastest rate. A slow rate
// loses the highs, so it costs the noisy sounds the most of what is heard.
TEST_F(Wav2Dmc, FitEachGivesTheNoisySoundsTheFastRatesAndLeavesNoRoomForFaster)
{
    uint32_t state = 7;
    const auto noise = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>(state >> 16) / 32768.0 - 1;
    };
    const struct {
        const char *name;
        double frequency;
        double noise;
    } sounds[] = {{"kick.wav", 55, 0}, {"tom.wav", 110, 0.1}, {"snare.wav", 190, 0.6},
                  {"hat.wav", 0, 0.9}};
    std::vector<std::string> args = {"--out-dir", "kit", "--list", "kit.txt", "--fit-each"};
    for (const auto &sound : sounds) {
        std::vector<short> frames;
        for (int i = 0; i < 44100; ++i) {
            const double left = 1 - i / 44100.0;
            const double value = (1 - sound.noise) * std::sin(2 * M_PI * sound.frequency * i / 44100) +
                                 sound.noise * noise();
            frames.push_back(static_cast<short>(std::lround(20000 * left * value)));
        }
        dir.write(sound.name, monoWav(frames));
        args.push_back(sound.name);
    }
    const RunResult result = encode(args);
    ASSERT_EQ(0, result.exitStatus) << result.out;

    // Each sample is its sound's one-sound run at the rate the kit gives it.
    std::vector<PlayedAt> played;
    std::vector<size_t> bytes;
    for (const auto &sound : sounds) {
        const std::string stem = stemOf(sound.name);
        played.push_back(playedAt(result.out, inFolder("kit", stem + ".dmc")));
        SCOPED_TRACE(stem + " at rate " + std::to_string(played.back().rate));
        ASSERT_TRUE(played.back().rate >= 0 && played.back().rate <= 15) << result.out;
        const Bytes sample = dir.read("kit/" + stem + ".dmc");
        EXPECT_TRUE(sample == alone(sound.name, {"--rate", std::to_string(played.back().rate)}));
        EXPECT_NE(std::string::npos, sectionFor(result.out, sound.name)
                                         .find("DMC rate: " + std::to_string(played.back().rate) + " ("))
            << result.out;
        bytes.push_back(sample.size());
    }
    size_t total = 0;
    for (size_t b : bytes)
        total += b;
    EXPECT_LE(total, 13568u) << result.out;
    EXPECT_NE(std::string::npos, result.out.find("\nKit: 4 samples, " + std::to_string(total) +
                                                 " bytes in the bank: fits DCM2KEXO's bank"))
        << result.out;

    // No sample could take a faster rate within the bank: at its next rate
    // its one-sound run, with the others as they are, is more than the bank.
    for (size_t s = 0; s < bytes.size(); ++s) {
        if (played[s].rate == 15)
            continue;
        SCOPED_TRACE(sounds[s].name);
        const size_t faster =
            alone(sounds[s].name, {"--rate", std::to_string(played[s].rate + 1)}).size();
        EXPECT_GT(total - bytes[s] + faster, 13568u);
    }

    // By the run's own figures: the sum it names is its samples', and more
    // than one rate for the kit gives, which is the rate --fit chooses.
    double sum = 0;
    for (const PlayedAt &sample : played)
        sum += sample.heardDb;
    const double kitSum = figureAfter(result.out, "highest sum of heard signal-to-noise ratio "
                                                  "within the bank: ");
    const double oneRateSum = figureAfter(result.out, " dB over the kit, against ");
    EXPECT_NEAR(sum, kitSum, 0.05 * 5 + 1e-9) << "each figure is rounded to 0.1 dB";
    EXPECT_GT(kitSum, oneRateSum) << result.out;
    std::vector<std::string> fitArgs = {"--out-dir", "fit", "--fit"};
    for (const auto &sound : sounds)
        fitArgs.push_back(sound.name);
    const RunResult fit = encode(fitArgs);
    ASSERT_EQ(0, fit.exitStatus) << fit.out;
    const int fitted = static_cast<int>(figureAfter(fit.out, "\nFitted rate: "));
    EXPECT_NE(std::string::npos,
              result.out.find(" dB with one rate for the kit (rate " + std::to_string(fitted) +
                              ", as --fit chooses)\n"))
        << result.out << fit.out;

    // The noisier a sound, the faster its rate; and the rates differ.
    for (size_t s = 1; s < played.size(); ++s)
        EXPECT_LE(played[s - 1].rate, played[s].rate) << sounds[s].name;
    EXPECT_LT(played.front().rate, played.back().rate);
    EXPECT_EQ(std::string::npos, result.out.find("Play every sample")) << result.out;
}

// A sound too quiet to reach the output at all (at -100 dB its reference
// rounds to silence, and a figure against a reference without change is 0)
// is heard alike at every rate: of equal choices the kit takes the fastest.
TEST_F(Wav2DmcKit, FitEachGivesASoundHeardAlikeAtEveryRateTheFastest)
{
    const RunResult reference =
        alone("kick.wav", "kick.dmc", {"--gain", "-100", "--reference", "kick-reference.wav"});
    const std::vector<double> silence = samplesOf(elsewhere.read("kick-reference.wav"));
    ASSERT_FALSE(silence.empty());
    EXPECT_EQ(silence, std::vector<double>(silence.size(), 0.0)) << "the reference is silent";

    const RunResult result = encode({"--out-dir", "kit", "--fit-each", "--gain-of", "kick.wav",
                                     "-100", "kick.wav", "snare.aiff", "hat.wav"});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    EXPECT_NE(std::string::npos,
              result.out.find("\nPlay " + inFolder("kit", "kick.dmc") +
                              " at rate 15 (33143.94 Hz): heard signal-to-noise ratio 0.0 dB\n"))
        << result.out;
}

// A kit that fills the bank to its last byte fits: four sounds that each
// make 3392 bytes (53 blocks; 4 x 53 is the bank's 212) at the rate the kit
// takes, and more at the next one. For --fit at rate 0 they are kept whole,
// so that their headers are judged too; for --fit-each at rate 15, where
// each is heard best. DCM2KEXO patches the list.
TEST_F(Wav2Dmc, AKitOfExactlyTheBanksSizeFits)
{
    const std::vector<std::string> sounds = {"a.wav", "b.wav", "c.wav", "d.wav"};
    const struct {
        const char *choice;
        int soundRate;
        double frames; // 26880 steps at the rate
        std::vector<std::string> options;
        int rate;
    } cases[] = {
        {"--fit", 8000, 51424.5, {"--no-trim", "--full-length"}, 0},
        {"--fit-each", 44100, 35765.5, {"--no-trim"}, 15},
    };
    dir.write("kexo.nes", makeRom(kExampleRomSize));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice);
        for (size_t s = 0; s < sounds.size(); ++s)
            ASSERT_TRUE(writeSound(dir.file(sounds[s]), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1,
                                   c.soundRate, c.frames / c.soundRate,
                                   110.0 * static_cast<double>(s + 1)));
        std::vector<std::string> args = {"--out-dir", "kit", "--list", "kit.txt", c.choice};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), sounds.begin(), sounds.end());
        const RunResult result = encode(args);
        ASSERT_EQ(0, result.exitStatus) << result.out;
        for (const std::string &sound : sounds)
            EXPECT_EQ(3392u, dir.read("kit/" + stemOf(sound) + ".dmc").size()) << sound;
        EXPECT_NE(std::string::npos, result.out.find("\nKit: 4 samples, 13568 bytes in the bank: "
                                                     "fits DCM2KEXO's bank of 13568 bytes and 63 "
                                                     "samples\n"))
            << result.out;
        if (c.rate == 0) {
            const std::string fitted = "\nFitted rate: 0 (4181.71 Hz), the highest at which the "
                                       "kit fits: at rate 1 it would take ";
            EXPECT_NE(std::string::npos, result.out.find(fitted)) << result.out;
            EXPECT_GT(figureAfter(result.out, fitted), 13568);
        } else {
            for (const std::string &sound : sounds)
                EXPECT_EQ(c.rate, playedAt(result.out, inFolder("kit", stemOf(sound) + ".dmc")).rate)
                    << result.out;
            EXPECT_NE(std::string::npos,
                      result.out.find(" dB with one rate for the kit (rate 15, as --fit chooses)\n"))
                << result.out;
        }
        const RunResult patched = run(Program::patcher, {"kit.txt", "out.nes"}, dir.path());
        EXPECT_EQ(0, patched.exitStatus) << patched.out;
        EXPECT_NE(std::string::npos, patched.out.find("\nMaximum bank size: 13568\nYour bank size: "
                                                      "13568\n\nBank size is OK\n"))
            << patched.out;
        std::filesystem::remove_all(dir.file("kit"));
    }
}

// A sound's own gain in a kit: its sample is what a one-sound run with that
// gain writes, the others keep the kit's, and its report says so.
TEST_F(Wav2DmcKit, ASoundsOwnGainIsWhatOneSoundWritesWithThatGain)
{
    const RunResult result = encode({"--out-dir", "kit", "--gain", "-2", "--gain-of", "kick.wav",
                                     "-8", "--gain-of", "./hat.wav", "+1", "kick.wav",
                                     "snare.aiff", "hat.wav"});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    const struct {
        const char *sound;
        const char *gain;
        double db;
        bool own;
    } cases[] = {{"kick.wav", "-8", -8, true}, {"snare.aiff", "-2", -2, false},
                 {"hat.wav", "+1", 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sound);
        const std::string stem = stemOf(c.sound);
        const std::string file = inFolder("kit", stem + ".dmc");
        std::string report = alone(c.sound, file, {"--gain", c.gain}).out;
        EXPECT_TRUE(dir.read("kit/" + stem + ".dmc") == elsewhere.read("kit/" + stem + ".dmc"));
        if (c.own) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "Gain: %.1f dB, this sound's own (--gain-of), where the kit's is "
                          "-2.0 dB\n",
                          c.db);
            const size_t written = report.find("Written: ");
            report.insert(written, line);
        }
        EXPECT_NE(std::string::npos, result.out.find(report)) << result.out;
    }
}

// Every file under a folder, by its path with "/", and its bytes.
std::vector<std::pair<std::string, Bytes>> filesIn(const TempDir &dir)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto &entry : snapshot(dir))
        if (!std::filesystem::is_directory(dir.file(entry.first)))
            files.push_back(entry);
    std::sort(files.begin(), files.end());
    return files;
}

// The Windows build against the native one: the same command on the same
// sounds writes the same files, byte for byte, and prints the same report
// (folders named with "\" in it and in a kit's list, which is a Windows
// text file).
TEST_F(Wav2Dmc, TheWindowsBuildWritesWhatTheNativeBuildWrites)
{
    SKIP_UNLESS_WINDOWS_BUILD("it compares the .exe files with the native programs");
    ASSERT_TRUE(writeSound(dir.file("stereo.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.23));
    ASSERT_TRUE(writeSound(dir.file("float.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 0.23));
    ASSERT_TRUE(writeSound(dir.file("bytes.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 0.23));
    ASSERT_TRUE(writeSound(dir.file("deep.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 22050, 0.23));
    ASSERT_TRUE(writeSound(dir.file("packed.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100,
                           0.23));
    ASSERT_TRUE(writeSound(dir.file("ring.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.5,
                           110));
    dir.write("hit.wav", monoWav(hitWithAQuietTail()));
    const std::vector<std::vector<std::string>> runs = {
        {"stereo.wav", "out.dmc"},
        {"float.wav", "out.dmc"},
        {"bytes.wav", "out.dmc"},
        {"deep.aiff", "out.dmc"},
        {"packed.flac", "out.dmc"},
        {"stereo.wav", "out.dmc", "--rate", "0", "--preview", "p.wav", "--reference", "r.wav"},
        {"float.wav", "out.dmc", "--gain", "+3.5", "--rate", "7", "--start", "21", "--end", "9"},
        {"hit.wav", "out.dmc", "--end", "free", "--start", "2", "--rate", "4"},
        {"hit.wav", "out.dmc", "--no-trim", "--preview", "p.wav"},
        {"ring.wav", "out.dmc"},
        {"ring.wav", "out.dmc", "--rate", "14", "--no-trim", "--full-length"},
        {"--out-dir", "kit", "--list", "kit.txt", "--previews", "--references", "--fit-each",
         "stereo.wav", "deep.aiff", "hit.wav", "ring.wav"},
        {"--out-dir", "kit", "--list", "kit.txt", "--fit", "--gain-of", "hit.wav", "-6",
         "--start", "40", "stereo.wav", "float.wav", "hit.wav"},
    };
    const std::vector<std::string> sounds = {"stereo.wav", "float.wav", "bytes.wav", "deep.aiff",
                                             "packed.flac", "ring.wav", "hit.wav"};
    const auto asWindowsNamesThem = [](std::string text) {
        for (size_t at = 0; (at = text.find("kit/", at)) != std::string::npos; at += 4)
            text[at + 3] = '\\';
        return text;
    };
    for (const auto &args : runs) {
        std::string command;
        for (const std::string &arg : args)
            command += " " + arg;
        SCOPED_TRACE(command);
        TempDir windows;
        TempDir native;
        for (const std::string &sound : sounds) {
            windows.write(sound, dir.read(sound));
            native.write(sound, dir.read(sound));
        }
        const RunResult fromWindows = run(Program::encoder, args, windows.path());
        const RunResult fromNative = runTarget(nativeTarget(), Program::encoder, args, native.path());
        EXPECT_EQ(0, fromNative.exitStatus) << fromNative.out;
        EXPECT_EQ(fromNative.exitStatus, fromWindows.exitStatus);
        EXPECT_EQ(asWindowsNamesThem(fromNative.out), fromWindows.out);
        auto expected = filesIn(native);
        for (auto &file : expected)
            if (file.first == "kit.txt") {
                // The Windows build's list is a Windows text file.
                std::vector<std::string> names;
                const std::string list = textOf(file.second);
                for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos;
                     at = end + 1)
                    names.push_back(asWindowsNamesThem(list.substr(at, end - at)));
                const std::string text = listText(names);
                file.second = Bytes(text.begin(), text.end());
            }
        EXPECT_TRUE(filesIn(windows) == expected) << "the files differ";
    }
}

} // namespace
