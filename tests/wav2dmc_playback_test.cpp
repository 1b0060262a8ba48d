// A WAV2DMC sample played by a real NSF player: put into a ROM's sample set,
// made into an NSF with KEXO2NSF and the example template (whose player
// starts the first sample at the middle level, at rate 15), and rendered by
// Game_Music_Emu, it sounds like WAV2DMC's --preview, which models the
// console's output at the player's rate: the two correlate, allowing for the
// player's own start-up delay.
#include <cmath>
#include <string>
#include <vector>

#include <gme/gme.h>
#include <gtest/gtest.h>

#include "dmc_model.h"
#include "test_support.h"

namespace {

const int kRate = 44100;

// 0.3 s of two sines, a 16-bit mono WAV file at 44100 Hz.
Bytes toneOf(double low, double high)
{
    std::vector<double> samples;
    for (int i = 0; i < kRate * 3 / 10; ++i)
        samples.push_back(0.5 * std::sin(2 * M_PI * low * i / kRate) +
                          0.3 * std::sin(2 * M_PI * high * i / kRate));
    return monoWav(samples);
}

// The preview, at the player's rate already.
std::vector<double> previewSamples(const Bytes &wav)
{
    const dmc_model::Wav preview = dmc_model::readWav(wav);
    EXPECT_TRUE(preview.ok) << "not a 16-bit PCM WAV file";
    EXPECT_EQ(kRate, preview.rate);
    return preview.samples;
}

std::vector<double> render(const Bytes &nsf)
{
    Music_Emu *emu = nullptr;
    EXPECT_EQ(nullptr, gme_open_data(nsf.data(), static_cast<long>(nsf.size()), &emu, kRate));
    std::vector<short> stereo(kRate * 2);
    if (emu != nullptr) {

        EXPECT_EQ(nullptr, gme_start_track(emu, 0));
        EXPECT_EQ(nullptr, gme_play(emu, static_cast<int>(stereo.size()), stereo.data()));
        gme_delete(emu);
    }
    // The player models one of the console's high-passes (its "bass", 80 Hz);
    // the second, at 440 Hz, which the preview has, is added here.
    const double rc = 1 / (2 * M_PI * 440);
    const double a = rc / (rc + 1.0 / kRate);
    std::vector<double> left;
    double input = 0;
    double output = 0;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        output = a * (output + stereo[i] - input);
        input = stereo[i];
        left.push_back(output);
    }
    return left;
}

// The largest normalised correlation of a stretch of `a` with `b` delayed by
// up to 100 ms, both with their means removed over the stretch.
double bestCorrelation(const std::vector<double> &played, const std::vector<double> &expected,
                       size_t length)
{
    double best = -1;
    for (size_t lag = 0; lag < kRate / 10 && lag + length <= played.size(); lag += 1) {
        double ma = 0, mb = 0;
        for (size_t i = 0; i < length; ++i) {
            ma += played[lag + i];
            mb += expected[i];
        }
        ma /= static_cast<double>(length);
        mb /= static_cast<double>(length);
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < length; ++i) {
            const double a = played[lag + i] - ma;
            const double b = expected[i] - mb;
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

TEST(Wav2DmcPlayback, TheNesPlaysWhatThePreviewSays)
{
    TempDir dir;
    dir.write("tone.wav", toneOf(220, 660));
    dir.write("other.wav", toneOf(310, 1250));
    for (const char *name : {"tone", "other"}) {
        const RunResult result = runTarget(nativeTarget(), Program::encoder,
                                           {std::string(name) + ".wav", std::string(name) + ".dmc",
                                            "--preview", std::string(name) + "-preview.wav"},
                                           dir.path());
        ASSERT_EQ(0, result.exitStatus) << result.out;
    }
    Bytes rom = makeRom(kExampleRomSize);
    placeSampleSet(rom, kConverterRomArea, {dir.read("tone.dmc"), quietSample(64)});
    dir.write("ROZEZUZ.BIN", makeTemplate());
    dir.write("song.sav", makeSave());
    dir.write("kexo.nes", rom);
    const RunResult converted = runTarget(nativeTarget(), Program::converter,
                                          {"song.sav", "out.nsf", "n", "c", "r"}, dir.path());
    ASSERT_EQ(0, converted.exitStatus) << converted.out;

    const std::vector<double> played = render(dir.read("out.nsf"));
    const std::vector<double> preview = previewSamples(dir.read("tone-preview.wav"));
    const std::vector<double> otherPreview = previewSamples(dir.read("other-preview.wav"));
    const size_t length = kRate / 5; // the first 200 ms, inside the first pass
    ASSERT_GE(preview.size(), length);
    const double same = bestCorrelation(played, preview, length);
    const double different = bestCorrelation(played, otherPreview, length);
    std::printf("correlation with its preview %.3f, with another sound's %.3f\n", same, different);
    RecordProperty("correlation", std::to_string(same));
    EXPECT_GT(same, 0.9);
    EXPECT_LT(different, 0.5);
}

} // namespace
