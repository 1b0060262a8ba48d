// Black-box tests of the built WAV2DMC, each in a fresh folder with sound
// files written here with libsndfile. What the program must write is
// computed from the same decoding and resampling, then trimmed, cut, mapped,
// encoded and padded by the test: every byte of the .dmc and the report are
// compared.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../encoder/audio.h"
#include "../encoder/dmc_encoder.h"
#include "../encoder/nes_output.h"
#include "test_support.h"

namespace {

const char kUsageStart[] = "\nWAV2DMC: turn a recorded sound into a DPCM sample for KEXO\n\n"
                           "Usage : WAV2DMC <input> <output.dmc> [--rate N] [--gain DB] ";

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

// What the run does to a sound's length: trimming (unless --no-trim) and
// the cut to one start (unless --full-length).
struct Shape {
    bool trim = true;
    bool cut = true;
};
const Shape kWhole = {false, false}; // --no-trim --full-length

// One start of the DMC plays 16 * 255 + 1 = 4081 bytes: in whole blocks of
// 64, a sample of 4032 bytes, 32256 steps, fading out over its last quarter.
const size_t kOneStartSteps = 4032 * 8;
const size_t kCutFade = kOneStartSteps / 4;

// The scale at which a sound (full scale 1) is as loud as fits in 0..127
// around `start`, times the gain.
double mappingScale(const std::vector<float> &values, double gainDb, int start)
{
    double highest = 0;
    double lowest = 0;
    for (float value : values) {
        highest = std::max(highest, static_cast<double>(value));
        lowest = std::min(lowest, static_cast<double>(value));
    }
    double scale = 1e30;
    if (highest > 0)
        scale = (127.0 - start) / highest;
    if (lowest < 0)
        scale = std::min(scale, start / -lowest);
    return scale * std::pow(10.0, gainDb / 20.0);
}

// Frame j of a fade of n frames is scaled by (n - j) / (n + 1).
double fadeWeight(size_t j, size_t n)
{
    return static_cast<double>(n - j) / static_cast<double>(n + 1);
}

// The trim as the README states it, on the decoded sound: the head and tail
// where the sound, mapped, stays within one step (2) of its zero go; 4 ms
// past the last move stay, faded towards the zero.
struct Trimmed {
    bool moves = false;
    size_t head = 0;
    size_t tail = 0;
    size_t fade = 0;
};

Trimmed trimModel(std::vector<float> &values, double rate, double gainDb, int start)
{
    Trimmed trim;
    const double scale = mappingScale(values, gainDb, start);
    std::vector<size_t> moves;
    for (size_t i = 0; i < values.size(); ++i)
        if (std::fabs(values[i] * scale) > 2)
            moves.push_back(i);
    if (moves.empty())
        return trim;
    trim.moves = true;
    const size_t fade = static_cast<size_t>(std::max(1.0, std::round(0.004 * rate)));
    const size_t end = std::min(values.size(), moves.back() + 1 + fade);
    trim.head = moves.front();
    trim.tail = values.size() - end;
    values = std::vector<float>(values.begin() + static_cast<long>(trim.head),
                                values.begin() + static_cast<long>(end));
    trim.fade = std::min(fade, values.size());
    for (size_t j = 0; j < trim.fade; ++j) {
        float &value = values[values.size() - trim.fade + j];
        value = static_cast<float>(value * fadeWeight(j, trim.fade));
    }
    return trim;
}

// The sound as WAV2DMC must see it: decoded (and trimmed) and resampled as
// the program does, its zero at the start level, as loud as fits in 0..127
// around it (times the gain), and cut to one start.
struct MappedSound {
    Sound sound;
    std::vector<float> values;
    Trimmed trim;
    size_t uncut = 0;      // steps before the cut
    size_t untrimmed = 0;  // the bytes of the sample of the whole sound
};

std::vector<float> resampledAndMapped(const Sound &sound, int rate, double gainDb, int start)
{
    std::vector<float> values;
    std::string error;
    EXPECT_TRUE(resampleTo(sound, kDmcRateHz[rate], values, error)) << error;
    const double scale = mappingScale(values, gainDb, start);
    for (float &value : values)
        value = static_cast<float>(std::min(127.0, std::max(0.0, start + value * scale)));
    return values;
}

MappedSound targetFor(const TempDir &dir, const std::string &input, int rate, double gainDb,
                      int start, Shape shape = Shape())
{
    MappedSound target;
    std::string error;
    EXPECT_EQ(DecodeResult::ok, decodeSound(dir.read(input), target.sound, error)) << error;
    const auto cut = [&](size_t steps) {
        return shape.cut ? std::min(steps, kOneStartSteps) : steps;
    };
    if (shape.trim) {
        target.untrimmed =
            paddedSize(cut(resampledAndMapped(target.sound, rate, gainDb, start).size()));
        target.trim = trimModel(target.sound.samples, target.sound.rate, gainDb, start);
    }
    target.values = resampledAndMapped(target.sound, rate, gainDb, start);
    target.uncut = target.values.size();
    if (shape.cut && target.values.size() > kOneStartSteps) {
        target.values.resize(kOneStartSteps);
        for (size_t j = 0; j < kCutFade; ++j) {
            float &value = target.values[kOneStartSteps - kCutFade + j];
            value = static_cast<float>(start + (static_cast<double>(value) - start) *
                                                   fadeWeight(j, kCutFade));
        }
    }
    return target;
}

struct Expected {
    std::vector<uint8_t> dmc;
    std::vector<uint8_t> preview;   // the WAV a preview of it must be
    std::vector<uint8_t> reference; // the WAV its reference must be
    std::string report;
    size_t saved = 0;               // the bytes trimming saved
};

const int kStartEnd = -2; // the default end: the start level

// What WAV2DMC must write of `input`, and the report it must print.
Expected expectedFor(const TempDir &dir, const std::string &input, const std::string &output,
                     int rate = 15, double gainDb = 0, int start = 64, int end = kStartEnd,
                     const std::string &preview = "", const std::string &reference = "",
                     Shape shape = Shape())
{
    if (end == kStartEnd)
        end = start;
    const MappedSound target = targetFor(dir, input, rate, gainDb, start, shape);
    Expected expected;
    expected.dmc = encodeHeard(target.values, start, kDmcRateHz[rate], nullptr, end);
    const std::vector<int> path = decodeDmc(expected.dmc, start, target.values.size());
    expected.preview = previewWav(nesOutput(path, start, kDmcRateHz[rate]), 44100);
    expected.reference = previewWav(targetOutput(target.values, start, kDmcRateHz[rate]), 44100);
    const size_t padding = padSample(expected.dmc);
    const int endsAt = decodeDmc(expected.dmc, start, expected.dmc.size() * 8).back();
    if (end != kFreeEnd) {
        EXPECT_EQ(end, endsAt);
    }
    const auto range = std::minmax_element(target.values.begin(), target.values.end());

    const Sound &sound = target.sound;
    char text[2048];
    std::snprintf(text, sizeof text,
                  "Input: %s: %s, %d channel%s at %.0f Hz, %.3f s\n"
                  "DMC rate: %d (%.2f Hz), %zu steps\n",
                  input.c_str(), sound.format.c_str(), sound.channels,
                  sound.channels == 1 ? "" : "s", sound.rate,
                  static_cast<double>(sound.samples.size() + target.trim.head + target.trim.tail) /
                      sound.rate,
                  rate, kDmcRateHz[rate], target.values.size());
    expected.report = text;
    if (shape.trim && target.trim.moves) {
        expected.saved = target.untrimmed - expected.dmc.size();
        std::snprintf(text, sizeof text,
                      "Trimmed: %.1f ms at the start and %.1f ms at the end, where the sound "
                      "stays within one step of its zero, and a fade of %.1f ms to it at the "
                      "end: %zu bytes saved\n",
                      1000.0 * static_cast<double>(target.trim.head) / sound.rate,
                      1000.0 * static_cast<double>(target.trim.tail) / sound.rate,
                      1000.0 * static_cast<double>(target.trim.fade) / sound.rate, expected.saved);
        expected.report += text;
    } else if (shape.trim) {
        expected.report += "Trimmed: nothing, the sound stays within one step of its zero "
                           "throughout\n";
    }
    if (target.uncut > target.values.size()) {
        std::snprintf(text, sizeof text,
                      "Cut to one start: at this rate the sound lasts %.3f s, longer than the "
                      "4081 bytes one start of the DMC plays; it now lasts %.3f s, fading out "
                      "over its last %.3f s (--full-length keeps it whole)\n",
                      static_cast<double>(target.uncut) / kDmcRateHz[rate],
                      static_cast<double>(target.values.size()) / kDmcRateHz[rate],
                      static_cast<double>(kCutFade) / kDmcRateHz[rate]);
        expected.report += text;
    }
    std::snprintf(text, sizeof text,
                  "Levels: %.0f to %.0f, the sound's zero at the start level %d\n"
                  "Written: %s: %zu bytes, %zu of them padding to a multiple of 64\n",
                  *range.first, *range.second, start, output.c_str(), expected.dmc.size(),
                  padding);
    expected.report += text;
    if (expected.dmc.size() > 4081)
        expected.report += "Note: " + std::to_string(expected.dmc.size()) +
                           " bytes is longer than the 4081 bytes the NES's DMC plays from one "
                           "start (its length register counts 16 \xC3\x97 L + 1 bytes, L at most "
                           "255).\n";
    std::snprintf(text, sizeof text, "Ends at level %d%s\n", endsAt,
                  end == kFreeEnd ? " (a free end)" : "");
    expected.report += text;
    if (!preview.empty())
        expected.report += "Preview: " + preview + " (44100 Hz, as an NES puts it out)\n";
    if (!reference.empty())
        expected.report += "Reference: " + reference +
                           " (44100 Hz, the sound the sample aims at, put out as the preview is)\n";
    std::snprintf(text, sizeof text, "Signal-to-noise ratio: %.1f dB against the resampled sound\n",
                  scaleInvariantSnr(path, target.values));
    expected.report += text;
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
        const Expected expected = expectedFor(dir, c.name, "out.dmc");
        const RunResult result = encode({c.name, "out.dmc"});
        EXPECT_EQ(expected.report, result.out);
        EXPECT_EQ(0, result.exitStatus);
        const Bytes written = dir.read("out.dmc");
        EXPECT_EQ(0u, written.size() % 64);
        EXPECT_TRUE(written == expected.dmc) << "the .dmc differs";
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
    // The same file for each build: the expected bytes and report are what
    // the Linux build's libraries make of it.
    const struct {
        const char *name;
        bool lossless;
    } cases[] = {{"mono16.flac", true}, {"stereo24.flac", true}, {"voice.ogg", false},
                 {"voice.opus", false}, {"cbr.mp3", false}, {"vbr.mp3", false},
                 {"mono48.mp3", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Expected expected = expectedFor(dir, c.name, "out.dmc", 12);
        const RunResult result = encode({c.name, "out.dmc", "--rate", "12"});
        EXPECT_EQ(0, result.exitStatus) << result.out;
        const bool same = dir.read("out.dmc") == expected.dmc && result.out == expected.report;
        std::printf("%s: %s\n", c.name, same ? "the same bytes and report as Linux" : "differs");
        RecordProperty(c.name, same ? "same" : "differs");
        EXPECT_TRUE(same || !c.lossless) << "a lossless file must give the same bytes";
        if (!same) {
            // Lossy decoders may round their last bits differently from
            // build to build: the sample must still be nearly all the same
            // bits, and the report's ratio agree to 0.05 dB.
            const auto ratio = [](const std::string &report) {
                const size_t at = report.find("Signal-to-noise ratio: ");
                return at == std::string::npos ? 1e9 : std::stod(report.substr(at + 23));
            };
            const double bits = equalBits(expected.dmc, dir.read("out.dmc"));
            std::printf("%s: %.2f%% of the bits equal, ratio %.1f dB against %.1f dB\n", c.name,
                        100 * bits, ratio(result.out), ratio(expected.report));
            EXPECT_GE(bits, 0.98);
            EXPECT_NEAR(ratio(expected.report), ratio(result.out), 0.05) << result.out;
        }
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
    Sound linux;
    std::string error;
    const RunResult cutOgg = encode({"cut-voice.ogg", "out.dmc"});
    if (decodeSound(dir.read("cut-voice.ogg"), linux, error) == DecodeResult::ok) {
        EXPECT_EQ(expectedFor(dir, "cut-voice.ogg", "out.dmc").report, cutOgg.out);
        EXPECT_EQ(0, cutOgg.exitStatus);
    } else {
        EXPECT_EQ("\nError, could not decode cut-voice.ogg: " + error + "\n\n", cutOgg.out);
        EXPECT_EQ(1, cutOgg.exitStatus);
        EXPECT_FALSE(dir.exists("out.dmc"));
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
        int end;
    } cases[] = {
        {{"--rate", "0"}, 0, 0, 64, kStartEnd},
        {{"--gain", "-6"}, 15, -6, 64, kStartEnd},
        {{"--gain", "+3.5", "--rate", "7"}, 7, 3.5, 64, kStartEnd},
        {{"--start", "20"}, 15, 0, 20, kStartEnd},
        {{"--start", "125", "--rate", "12"}, 12, 0, 125, kStartEnd},
        {{"--end", "free"}, 15, 0, 64, kFreeEnd},
        {{"--end", "free", "--start", "2"}, 15, 0, 2, kFreeEnd},
        {{"--end", "40", "--rate", "3"}, 3, 0, 64, 40},
        {{"--start", "21", "--end", "9"}, 15, 0, 21, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> args = {"tone.wav", "out.dmc"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Expected expected =
            expectedFor(dir, "tone.wav", "out.dmc", c.rate, c.gain, c.start, c.end);
        const RunResult result = encode(args);
        EXPECT_EQ(expected.report, result.out);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_TRUE(dir.read("out.dmc") == expected.dmc);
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
        const Expected expected = expectedFor(dir, "tone.wav", "out.dmc", std::stoi(rate), 0, 64,
                                              kStartEnd, "hear.wav");
        EXPECT_EQ(expected.report, result.out);
        EXPECT_TRUE(dir.read("out.dmc") == expected.dmc);
        EXPECT_TRUE(dir.read("hear.wav") == expected.preview) << "the preview differs";
        Sound preview;
        std::string error;
        ASSERT_EQ(DecodeResult::ok, decodeSound(dir.read("hear.wav"), preview, error)) << error;
        EXPECT_EQ(44100, preview.rate);
        EXPECT_EQ(1, preview.channels);
    }
}

// The RMS level of a WAV file's sound, in dB of full scale.
double rmsDb(const Bytes &wav)
{
    Sound sound;
    std::string error;
    EXPECT_EQ(DecodeResult::ok, decodeSound(wav, sound, error)) << error;
    double sum = 0;
    for (float value : sound.samples)
        sum += static_cast<double>(value) * value;
    return 10 * std::log10(sum / static_cast<double>(std::max<size_t>(1, sound.samples.size())));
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
        const Expected expected = expectedFor(dir, c.name, "out.dmc", c.rate, c.gainDb, 64,
                                              kStartEnd, "p.wav", "r.wav");
        EXPECT_EQ(expected.report, result.out);
        EXPECT_TRUE(dir.read("p.wav") == expected.preview) << "the preview differs";
        EXPECT_TRUE(dir.read("r.wav") == expected.reference) << "the reference differs";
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
        {{"missing.wav", "out.dmc"}, "\nError, could not open input file missing.wav\n\n"},
        {{"folder.wav", "out.dmc"},
         "\nError, folder.wav is a folder, not a regular file: only a file's bytes can be read.\n\n"},
        {{"empty.wav", "out.dmc"}, "\nError, empty.wav holds no sound.\n\n"},
        {{"click.wav", "out.dmc", "--rate", "3"},
         "\nError, click.wav is too short: it lasts less than one step at rate 3.\n\n"},
        {{"silent.aiff", "out.dmc"},
         "\nError, silent.aiff is silent: there is nothing to encode.\n\n"},
        {{"--rate", "3", "tone.wav"}, "\nError, WAV2DMC needs an input and an output file.\n\n"},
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
        {{"tone.wav", "out.dmc", "--end", "high"},
         "\nError, --end takes a counter value from 0 to 127 or free, not high\n\n"},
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

TEST_F(Wav2Dmc, SoundLongerThanTheBankIsRefusedWithTheLongestDuration)
{
    // 3.4 s kept whole: more than 13568 bytes at rate 15 (3.275 s at most),
    // and fine at rate 14.
    ASSERT_TRUE(writeSound(dir.file("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 3.4));
    const Expected tooLong =
        expectedFor(dir, "long.wav", "out.dmc", 15, 0, 64, kStartEnd, "", "", kWhole);
    const RunResult refused = encode({"long.wav", "out.dmc", "--no-trim", "--full-length"});
    EXPECT_EQ("\nError, long.wav would make a sample of " + std::to_string(tooLong.dmc.size()) +
                  " bytes, more than the whole bank of 13568 bytes. At rate 15 (33143.90 Hz) a "
                  "sample lasts at most 3.275 s; a lower --rate holds more.\n\n",
              refused.out);
    EXPECT_EQ(1, refused.exitStatus);
    EXPECT_FALSE(dir.exists("out.dmc"));

    const Expected fits =
        expectedFor(dir, "long.wav", "out.dmc", 14, 0, 64, kStartEnd, "", "", kWhole);
    const RunResult accepted =
        encode({"long.wav", "out.dmc", "--rate", "14", "--no-trim", "--full-length"});
    EXPECT_EQ(0, accepted.exitStatus) << accepted.out;
    EXPECT_TRUE(dir.read("out.dmc") == fits.dmc);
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
    return static_cast<sf_count_t>(steps * 44100 / kDmcRateHz[15]);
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
        {"long.wav", 20 * kDmcRateHz[15], false},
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
            const Expected expected =
                expectedFor(dir, c.name, "out.dmc", 15, 0, 64, kStartEnd, "", "", kWhole);
            EXPECT_EQ(expected.report, result.out);
            EXPECT_EQ(0, result.exitStatus);
            EXPECT_TRUE(dir.read("out.dmc") == expected.dmc);
            EXPECT_EQ(13568u, expected.dmc.size());
            ASSERT_EQ(0, std::remove(dir.file("out.dmc").c_str()));
            continue;
        }
        const size_t bytes =
            paddedSize(targetFor(dir, c.name, 15, 0, 64, kWhole).values.size());
        EXPECT_EQ("\nError, " + std::string(c.name) + " would make a sample of " +
                      std::to_string(bytes) +
                      " bytes, more than the whole bank of 13568 bytes. At rate 15 (33143.90 Hz) "
                      "a sample lasts at most 3.275 s; a lower --rate holds more.\n\n",
                  result.out);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(before, dir.entries());
    }
}

TEST_F(Wav2Dmc, AFormatThatDoesNotKnowItsLengthIsDecodedToFindIt)
{
    // A FLAC stream may leave its total sample count 0, "unknown": WAV2DMC
    // then decodes it and decides from the sound itself, as it must. (The
    // count is the low 36 bits of bytes 21 to 25.)
    for (const auto &c : {std::make_pair("short.flac", 0.5), std::make_pair("long.flac", 4.0)}) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(writeSound(dir.file(c.first), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100,
                               c.second));
        Bytes flac = dir.read(c.first);
        flac[21] &= 0xF0;
        for (size_t i = 22; i <= 25; ++i)
            flac[i] = 0;
        dir.write(c.first, flac);
        SoundLength length = soundLength(flac);
        EXPECT_FALSE(length.known);
        const Expected expected =
            expectedFor(dir, c.first, "out.dmc", 15, 0, 64, kStartEnd, "", "", kWhole);
        const RunResult result = encode({c.first, "out.dmc", "--no-trim", "--full-length"});
        if (c.second < 1) {
            EXPECT_EQ(expected.report, result.out);
            EXPECT_TRUE(dir.read("out.dmc") == expected.dmc);
        } else {
            EXPECT_EQ(0u, result.out.find("\nError, long.flac would make a sample of " +
                                          std::to_string(expected.dmc.size()) + " bytes"))
                << result.out;
            EXPECT_EQ(1, result.exitStatus);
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
        const Expected expected =
            expectedFor(dir, c.name, "out.dmc", 15, 0, 64, kStartEnd, "", "", kWhole);
        ASSERT_EQ(c.bytes, expected.dmc.size());
        const RunResult result = encode({c.name, "out.dmc", "--no-trim", "--full-length"});
        EXPECT_EQ(expected.report, result.out);
        EXPECT_EQ(c.bytes > 4081, result.out.find("\nNote: ") != std::string::npos);
    }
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
            encode({c.input, "out.dmc", "--start", std::to_string(c.start), "--no-trim"});
        ASSERT_EQ(0, result.exitStatus) << result.out;
        EXPECT_EQ(expectedFor(dir, c.input, "out.dmc", 15, 0, c.start, kStartEnd, "", "",
                              Shape{false, true})
                      .report,
                  result.out);
        const Bytes dmc = dir.read("out.dmc");
        const std::vector<int> path = decodeDmc(dmc, c.start, dmc.size() * 8);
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
// the same options, whose file the kit's must equal.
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

    Bytes alone(const std::string &input, const std::vector<std::string> &options)
    {
        std::vector<std::string> args = {input, "alone.dmc"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(0, encode(args).exitStatus);
        return dir.read("alone.dmc");
    }

    const std::vector<std::string> sounds = {"kick.wav", "snare.aiff", "hat.wav"};
};

TEST_F(Wav2DmcKit, EachFileIsWhatOneSoundWritesWithAListAndTheBankTotal)
{
    const std::vector<std::string> options = {"--rate", "12", "--gain", "-3", "--start", "60"};
    std::vector<std::string> args = {"--out-dir", "kit", "--list", "kit.txt"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), sounds.begin(), sounds.end());
    const RunResult result = encode(args);
    ASSERT_EQ(0, result.exitStatus) << result.out;

    std::string report;
    size_t total = 0;
    size_t saved = 0;
    for (const std::string &sound : sounds) {
        SCOPED_TRACE(sound);
        const std::string name = sound.substr(0, sound.find('.'));
        const Expected expected = expectedFor(dir, sound, inFolder("kit", name + ".dmc"), 12, -3, 60);
        report += (report.empty() ? "" : "\n") + expected.report;
        total += expected.dmc.size();
        saved += expected.saved;
        EXPECT_TRUE(dir.read("kit/" + name + ".dmc") == expected.dmc);
        EXPECT_TRUE(dir.read("kit/" + name + ".dmc") == alone(sound, options));
    }
    report += "\nKit: 3 samples, " + std::to_string(total) +
              " bytes in the bank: fits DCM2KEXO's bank of 13568 bytes and 63 samples\n"
              "Trimming saved " + std::to_string(saved) + " bytes of the kit\n"
              "Play every sample at rate 12: the rate a sample is encoded at is the rate to play "
              "it at\nList: kit.txt, 3 lines for DCM2KEXO, run from this folder\n";
    EXPECT_EQ(report, result.out);
    const Bytes list = dir.read("kit.txt");
    EXPECT_EQ(listText({inFolder("kit", "kick.dmc"), inFolder("kit", "snare.dmc"),
                        inFolder("kit", "hat.dmc")}),
              std::string(list.begin(), list.end()));
    EXPECT_EQ((std::vector<std::string>{"alone.dmc", "hat.wav", "kick.wav", "kit", "kit.txt",
                                        "snare.aiff"}),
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
        const std::string stem = sound.substr(0, sound.find('.'));
        const std::string name = "kit/" + stem;
        const Expected expected =
            expectedFor(dir, sound, inFolder("kit", stem + ".dmc"), 9, 0, 64, kStartEnd,
                        inFolder("kit", stem + "-preview.wav"),
                        inFolder("kit", stem + "-reference.wav"));
        EXPECT_NE(std::string::npos, result.out.find(expected.report)) << result.out;
        EXPECT_TRUE(dir.read(name + ".dmc") == expected.dmc);
        ASSERT_EQ(0, encode({sound, "alone.dmc", "--rate", "9", "--preview", "alone.wav",
                             "--reference", "alone-reference.wav"})
                         .exitStatus);
        EXPECT_TRUE(dir.read(name + "-preview.wav") == dir.read("alone.wav"));
        EXPECT_TRUE(dir.read(name + "-preview.wav") == expected.preview);
        EXPECT_TRUE(dir.read(name + "-reference.wav") == dir.read("alone-reference.wav"));
        EXPECT_TRUE(dir.read(name + "-reference.wav") == expected.reference);
    }
    const Bytes list = dir.read("kit.txt");
    EXPECT_EQ(listText({inFolder("kit", "kick.dmc"), inFolder("kit", "snare.dmc"),
                        inFolder("kit", "hat.dmc")}),
              std::string(list.begin(), list.end()));

    // All or nothing: a preview that cannot be written undoes the samples
    // and previews made before it.
    ASSERT_EQ(0, mkdir(dir.file("other").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.file("other/snare-preview.wav").c_str(), 0755));
    const RunResult failed =
        encode({"--out-dir", "other", "--previews", "kick.wav", "snare.aiff", "hat.wav"});
    EXPECT_EQ("\nError, could not open output file, " + inFolder("other", "snare-preview.wav") +
                  "\n"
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
         "\nError, could not open input file missing.wav\n\n"
         "Nothing was written: 1 of 3 sounds was refused.\n\n"},
        {{"--out-dir", "kit", "--gain-of", "snare.wav", "-3", "kick.wav", "hat.wav"},
         "\nError, --gain-of names snare.wav, which is not one of the kit's sounds.\n\n"},
        {{"--out-dir", "kit", "--gain-of", "kick.wav", "-3", "--gain-of", "./kick.wav", "2",
          "kick.wav"},
         "\nError, --gain-of gives ./kick.wav two gains: give it one.\n\n"},
        {{"--out-dir", "kit", "kick.wav", "--gain-of", "kick.wav"},
         "\nError, --gain-of needs a sound and a number of dB (such as --gain-of kick.wav "
         "-4).\n\n"},
        {{"--out-dir", "kit", "--gain-of", "kick.wav", "%s%n", "kick.wav"},
         "\nError, --gain-of kick.wav takes a number of dB (such as -6), not %s%n\n\n"},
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
    EXPECT_EQ("\nError, could not open output file, " + inFolder("kit", "hat.dmc") + "\n"
              "Nothing was written: every file is as it was before the run.\n\n",
              result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ((std::vector<std::string>{"hat.dmc", "kick.dmc"}), folderEntries(dir.file("kit")));
    EXPECT_TRUE(dir.read("kit/kick.dmc") == old) << "the older sample keeps its bytes";

    // The list cannot be written: the folders the run made go too.
    result = encode({"--out-dir", "fresh/kits/v1", "--list", "missing/kit.txt", "kick.wav",
                     "hat.wav"});
    EXPECT_EQ("\nError, could not open output file, missing/kit.txt\n"
              "Nothing was written: every file is as it was before the run.\n\n",
              result.out);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_FALSE(dir.exists("fresh"));
}

TEST_F(Wav2DmcKit, FitChoosesTheHighestRateAtWhichTheKitFits)
{
    // Kept whole, 1.4 s each: 3 x 5824 bytes at rate 15, 3 x 4352 at rate 14.
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_TRUE(writeSound(dir.file(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 1.4));
    // The exact sizes at each rate, from the same resampling.
    auto totalAt = [&](int rate) {
        size_t total = 0;
        for (const char *name : {"a.wav", "b.wav", "c.wav"})
            total += paddedSize(targetFor(dir, name, rate, 0, 64, kWhole).values.size());
        return total;
    };
    int fitted = 15;
    while (fitted > 0 && totalAt(fitted) > 13568)
        --fitted;
    ASSERT_LT(fitted, 15);
    ASSERT_LE(totalAt(fitted), 13568u);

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
                  fitted, kDmcRateHz[fitted], fitted + 1, totalAt(fitted + 1),
                  totalAt(fitted) / 3, fitted);
    EXPECT_NE(std::string::npos, result.out.find(line)) << result.out;
    EXPECT_NE(std::string::npos,
              result.out.find("Kit: 3 samples, " + std::to_string(totalAt(fitted)) + " bytes"));
    for (const char *name : {"a", "b", "c"})
        EXPECT_TRUE(dir.read(std::string("kit/") + name + ".dmc") ==
                    alone(std::string(name) + ".wav",
                          {"--rate", std::to_string(fitted), "--no-trim", "--full-length"}));

    // Nothing fits: 9 s each is more than the bank even at rate 0.
    for (const char *name : {"x.wav", "y.wav", "z.wav"})
        ASSERT_TRUE(writeSound(dir.file(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 9.0));
    const std::vector<std::string> before = dir.entries();
    size_t slowest = 0;
    for (const char *name : {"x.wav", "y.wav", "z.wav"})
        slowest += paddedSize(targetFor(dir, name, 0, 0, 64, kWhole).values.size());
    const RunResult refused = encode(
        {"--out-dir", "long", "--fit", "--no-trim", "--full-length", "x.wav", "y.wav", "z.wav"});
    EXPECT_EQ("\nError, the kit does not fit the bank at any rate: even at rate 0 (4181.71 Hz) it "
              "takes " + std::to_string(slowest) +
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
    const Expected expected = expectedFor(dir, input, output);
    const RunResult result = encode({input, output});
    EXPECT_EQ(expected.report, result.out);
    EXPECT_TRUE(dir.read(output) == expected.dmc);
}

// A mono 16-bit WAV at 44100 Hz of exactly these frames.
bool writeFrames(const std::string &path, const std::vector<short> &frames)
{
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const sf_count_t count = static_cast<sf_count_t>(frames.size());
    const bool written = sf_write_short(file, frames.data(), count) == count;
    return sf_close(file) == 0 && written;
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
    const std::string message = "\nError, could not open output file, nodir/p.wav\n"
                                "Nothing was written: every file is as it was before the run.\n\n";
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
    ASSERT_TRUE(writeFrames(dir.file("dither.wav"), dither));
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
    ASSERT_TRUE(writeFrames(dir.file("click.wav"), {10000, -10000, 10000}));
    const RunResult result = encode({"click.wav", "out.dmc", "--end", "free"});
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_NE(std::string::npos, result.out.find("DMC rate: 15 (33143.90 Hz), 2 steps\n"))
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

// The report's figure after `label`, as a number.
double figureAfter(const std::string &report, const std::string &label)
{
    const size_t at = report.find(label);
    return at == std::string::npos ? -1e9 : std::stod(report.substr(at + label.size()));
}

TEST_F(Wav2Dmc, NoTrimWritesTheBytesOfTheWholeSoundAsBefore)
{
    // The bytes WAV2DMC wrote for this sound before it trimmed.
    ASSERT_TRUE(writeFrames(dir.file("hit.wav"), hitWithAQuietTail()));
    const struct {
        const char *rate;
        size_t bytes;
        uint64_t hash;
    } cases[] = {{"15", 3584, 0x4648805ed8df6e81ull}, {"9", 1216, 0xef806fd79f3a7ec1ull}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        const RunResult result = encode({"hit.wav", "out.dmc", "--rate", c.rate, "--no-trim"});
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
    ASSERT_TRUE(writeFrames(dir.file("hit.wav"), hitWithAQuietTail()));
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
        const RunResult whole = encode({c.name, "whole.dmc", "--rate", rate, "--no-trim"});
        const RunResult result = encode({c.name, "out.dmc", "--rate", rate});
        ASSERT_EQ(0, result.exitStatus) << result.out;
        const Expected expected = expectedFor(dir, c.name, "out.dmc", c.rate);
        EXPECT_EQ(expected.report, result.out);
        EXPECT_TRUE(dir.read("out.dmc") == expected.dmc);

        const double head = figureAfter(result.out, "Trimmed: ");
        const double tail = figureAfter(result.out, " ms at the start and ");
        EXPECT_GE(head, c.head[0]);
        EXPECT_LE(head, c.head[1]);
        EXPECT_GE(tail, c.tail[0]);
        EXPECT_LE(tail, c.tail[1]);
        const size_t saved = static_cast<size_t>(figureAfter(result.out, " ms to it at the end: "));
        EXPECT_EQ(dir.read("whole.dmc").size() - dir.read("out.dmc").size(), saved);

        // The last 10 steps stay near the zero: the fade brought the sound
        // there. The whole sine, stopped at its peak, does not.
        const auto nearZeroAtTheEnd = [&](const std::string &file, const std::string &report) {
            const Bytes dmc = dir.read(file);
            const size_t steps = static_cast<size_t>(figureAfter(report, "Hz), "));
            const std::vector<int> path = decodeDmc(dmc, 64, steps);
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
        Shape shape;
        bool cut;
    } cases[] = {
        {{}, 15, Shape(), true},
        {{"--no-trim"}, 14, Shape{false, true}, true},
        {{"--full-length"}, 15, Shape{true, false}, false},
        {{}, 0, Shape(), false},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"ring.wav", "out.dmc", "--rate", std::to_string(c.rate)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.back());
        const RunResult result = encode(args);
        ASSERT_EQ(0, result.exitStatus) << result.out;
        const Expected expected =
            expectedFor(dir, "ring.wav", "out.dmc", c.rate, 0, 64, kStartEnd, "", "", c.shape);
        EXPECT_EQ(expected.report, result.out);
        EXPECT_TRUE(dir.read("out.dmc") == expected.dmc);
        const Bytes dmc = dir.read("out.dmc");
        EXPECT_EQ(c.cut, result.out.find("\nCut to one start: ") != std::string::npos);
        EXPECT_EQ(c.shape.cut || c.rate == 0, dmc.size() <= 4081) << dmc.size();
        if (!c.cut)
            continue;
        EXPECT_EQ(4032u, dmc.size());
        // Loud through its first half, and faded in its last sixteenth.
        const std::vector<int> path = decodeDmc(dmc, 64, dmc.size() * 8);
        const auto rms = [&](size_t from, size_t to) {
            double sum = 0;
            for (size_t i = from; i < to; ++i)
                sum += (path[i] - 64.0) * (path[i] - 64.0);
            return std::sqrt(sum / static_cast<double>(to - from));
        };
        EXPECT_GT(rms(0, path.size() / 2), 30);
        EXPECT_LT(rms(path.size() * 15 / 16, path.size()), 10);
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
    ASSERT_TRUE(writeFrames(dir.file("mostly-silence.wav"), frames));
    const RunResult result = encode({"mostly-silence.wav", "out.dmc"});
    EXPECT_EQ(0, result.exitStatus) << result.out;
    EXPECT_EQ(expectedFor(dir, "mostly-silence.wav", "out.dmc").report, result.out);
    EXPECT_LE(dir.read("out.dmc").size(), 1280u);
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
        ASSERT_TRUE(writeFrames(dir.file(name), frames));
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
    EXPECT_NE(std::string::npos, trimmed.out.find("\nFitted rate: 15 (33143.90 Hz), the fastest "
                                                  "there is\n"))
        << trimmed.out;
    const Expected each = expectedFor(dir, "a.wav", inFolder("kit", "a.dmc"));
    EXPECT_TRUE(dir.read("kit/d.dmc") == each.dmc);
    EXPECT_NE(std::string::npos,
              trimmed.out.find("Trimming saved " + std::to_string(4 * each.saved) +
                               " bytes of the kit\n"))
        << trimmed.out;
}

// Scale-invariant signal-to-noise ratio of a preview against a reference,
// both less their means, over the reference's length (silence where the
// preview has ended).
double previewSnr(const std::vector<float> &heard, const std::vector<float> &reference)
{
    const size_t n = reference.size();
    const auto at = [&](size_t k) { return k < heard.size() ? static_cast<double>(heard[k]) : 0.0; };
    double heardMean = 0;
    double referenceMean = 0;
    for (size_t k = 0; k < n; ++k) {
        heardMean += at(k) / static_cast<double>(n);
        referenceMean += reference[k] / static_cast<double>(n);
    }
    double dot = 0;
    double energy = 0;
    for (size_t k = 0; k < n; ++k) {
        dot += (at(k) - heardMean) * (reference[k] - referenceMean);
        energy += (reference[k] - referenceMean) * (reference[k] - referenceMean);
    }
    double signal = 0;
    double noise = 0;
    for (size_t k = 0; k < n; ++k) {
        const double t = dot / energy * (reference[k] - referenceMean);
        signal += t * t;
        noise += (at(k) - heardMean - t) * (at(k) - heardMean - t);
    }
    return 10 * std::log10(signal / noise);
}

std::vector<float> samplesOf(const Bytes &wav)
{
    Sound sound;
    std::string error;
    EXPECT_EQ(DecodeResult::ok, decodeSound(wav, sound, error)) << error;
    return sound.samples;
}

// --fit-each against every choice there is: each sound alone at each rate,
// its preview heard against its reference at the fastest rate, and every
// combination of rates within the bank tried.
TEST_F(Wav2Dmc, FitEachChoosesTheBestSumOfHeardQualityThereIs)
{
    // Four sounds of 1 s, each fading out over it: together more than the
    // bank at the fastest rate.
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
    for (const auto &sound : sounds) {
        std::vector<short> frames;
        for (int i = 0; i < 44100; ++i) {
            const double left = 1 - i / 44100.0;
            const double value = (1 - sound.noise) * std::sin(2 * M_PI * sound.frequency * i / 44100) +
                                 sound.noise * noise();
            frames.push_back(static_cast<short>(std::lround(20000 * left * value)));
        }
        ASSERT_TRUE(writeFrames(dir.file(sound.name), frames));
    }
    const size_t count = 4;
    std::vector<std::vector<size_t>> bytes(count, std::vector<size_t>(16));
    std::vector<std::vector<double>> quality(count, std::vector<double>(16));
    std::vector<std::vector<Bytes>> alone(count, std::vector<Bytes>(16));
    for (size_t s = 0; s < count; ++s) {
        const std::string name = sounds[s].name;
        ASSERT_EQ(0, encode({name, "o.dmc", "--full-length", "--reference", "ref.wav"}).exitStatus);
        const std::vector<float> reference = samplesOf(dir.read("ref.wav"));
        for (int rate = 0; rate < 16; ++rate) {
            ASSERT_EQ(0, encode({name, "o.dmc", "--rate", std::to_string(rate), "--preview",
                                 "p.wav"})
                             .exitStatus);
            alone[s][rate] = dir.read("o.dmc");
            bytes[s][rate] = alone[s][rate].size();
            quality[s][rate] = previewSnr(samplesOf(dir.read("p.wav")), reference);
        }
    }
    double best = -1e30;
    std::vector<int> bestRates;
    for (int choice = 0; choice < 16 * 16 * 16 * 16; ++choice) {
        std::vector<int> rates = {choice & 15, (choice >> 4) & 15, (choice >> 8) & 15,
                                  (choice >> 12) & 15};
        size_t total = 0;
        double sum = 0;
        for (size_t s = 0; s < count; ++s) {
            total += bytes[s][rates[s]];
            sum += quality[s][rates[s]];
        }
        if (total <= 13568 && sum > best) {
            best = sum;
            bestRates = rates;
        }
    }
    int oneRate = 15;
    const auto totalAt = [&](int rate) {
        size_t total = 0;
        for (size_t s = 0; s < count; ++s)
            total += bytes[s][rate];
        return total;
    };
    while (totalAt(oneRate) > 13568)
        --oneRate;
    ASSERT_LT(oneRate, 15) << "the kit must not fit at the fastest rate";
    double oneRateSum = 0;
    for (size_t s = 0; s < count; ++s)
        oneRateSum += quality[s][oneRate];

    const RunResult result = encode({"--out-dir", "kit", "--list", "kit.txt", "--fit-each",
                                     "kick.wav", "tom.wav", "snare.wav", "hat.wav"});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    double chosenSum = 0;
    size_t total = 0;
    for (size_t s = 0; s < count; ++s) {
        const std::string stem = std::string(sounds[s].name).substr(0, std::strlen(sounds[s].name) - 4);
        const std::string play = "\nPlay " + inFolder("kit", stem + ".dmc") + " at rate ";
        const size_t at = result.out.find(play);
        ASSERT_NE(std::string::npos, at) << result.out;
        const int rate = std::stoi(result.out.substr(at + play.size()));
        SCOPED_TRACE(stem + " at rate " + std::to_string(rate));
        chosenSum += quality[s][rate];
        total += bytes[s][rate];
        EXPECT_TRUE(dir.read("kit/" + stem + ".dmc") == alone[s][rate]);
        EXPECT_NEAR(quality[s][rate],
                    figureAfter(result.out.substr(at), "heard signal-to-noise ratio "), 0.051);
        EXPECT_NE(std::string::npos,
                  result.out.find("DMC rate: " + std::to_string(rate) + " (")) << result.out;
    }
    std::printf("brute force: rates %d %d %d %d, %.3f dB; --fit-each %.3f dB; one rate (%d) "
                "%.3f dB\n",
                bestRates[0], bestRates[1], bestRates[2], bestRates[3], best, chosenSum, oneRate,
                oneRateSum);
    EXPECT_LE(total, 13568u);
    EXPECT_NEAR(best, chosenSum, 1e-6);
    EXPECT_GE(chosenSum, oneRateSum);
    EXPECT_NEAR(oneRateSum, figureAfter(result.out, " dB over the kit, against "), 0.051);
    EXPECT_NE(std::string::npos,
              result.out.find("with one rate for the kit (rate " + std::to_string(oneRate) +
                              ", as --fit chooses)\n"))
        << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("Play every sample")) << result.out;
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
        const std::string stem = std::string(c.sound).substr(0, std::string(c.sound).find('.'));
        EXPECT_TRUE(dir.read("kit/" + stem + ".dmc") == alone(c.sound, {"--gain", c.gain}));
        std::string report = expectedFor(dir, c.sound, inFolder("kit", stem + ".dmc"), 15, c.db).report;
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

} // namespace
