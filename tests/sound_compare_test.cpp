// The comparer of the test tunes' renderings, on sounds made here: its
// pitch estimator finds the pitch of the console's waveforms, and a copy
// that a correct player would make (delayed, scaled) agrees while the copies
// a broken player would make (a wrong period table, a wrong envelope, a
// missing channel, a wrong mixer, a resampled copy) do not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound_compare.h"

namespace {

using compare::kRate;

enum class Wave { pulse, triangle, noise, silence };

struct Tone {
    double seconds;
    Wave wave;
    double hz = 0;
    double amplitude = 0; // peak
    double duty = 0.5;    // of a pulse
    double decay = 0;     // the level falls by this share over the tone
};

std::vector<double> synthesize(const std::vector<Tone> &tones, double pitchScale = 1)
{
    std::vector<double> samples;
    double phase = 0;
    uint32_t noise = 1;
    for (const Tone &tone : tones) {
        const size_t count = static_cast<size_t>(tone.seconds * kRate);
        for (size_t i = 0; i < count; ++i) {
            const double level = tone.amplitude * (1 - tone.decay * static_cast<double>(i) / count);
            phase += tone.hz * pitchScale / kRate;
            phase -= std::floor(phase);
            double value = 0;
            switch (tone.wave) {
            case Wave::pulse:
                value = phase < tone.duty ? level : -level;
                break;
            case Wave::triangle:
                value = level * (phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
                break;
            case Wave::noise:
                noise = noise * 1664525u + 1013904223u;
                value = level * ((noise >> 8) / 8388608.0 - 1);
                break;
            case Wave::silence:
                break;
            }
            samples.push_back(value);
        }
    }
    return samples;
}

// A short song: two pulse notes, a triangle, a decaying note, noise, and
// silence between.
std::vector<Tone> song()
{
    return {{0.1, Wave::silence},
            {0.4, Wave::pulse, 441.0, 6000, 0.125},
            {0.1, Wave::silence},
            {0.4, Wave::triangle, 329.1, 8000},
            {0.1, Wave::silence},
            {0.5, Wave::pulse, 585.9, 8000, 0.5, 0.9},
            {0.1, Wave::silence},
            {0.4, Wave::pulse, 174.5, 5000, 0.25},
            {0.3, Wave::noise, 0, 6000},
            {0.2, Wave::silence}};
}

TEST(SoundCompare, FindsThePitchOfTheConsolesWaveforms)
{
    struct Case {
        Wave wave;
        double hz, duty;
    };
    for (const Case &tone : {Case{Wave::pulse, 441.0, 0.125}, Case{Wave::pulse, 110.1, 0.25},
                             Case{Wave::pulse, 1035.7, 0.5}, Case{Wave::pulse, 2003.0, 0.75},
                             Case{Wave::pulse, 60.5, 0.5}, Case{Wave::triangle, 65.4, 0},
                             Case{Wave::triangle, 873.9, 0}}) {
        const std::vector<compare::Frame> frames =
            compare::measureFrames(synthesize({{1.0, tone.wave, tone.hz, 8000, tone.duty}}));
        for (size_t index = 1; index + 2 < frames.size(); ++index)
            ASSERT_NEAR(0, compare::cents(frames[index].pitchHz, tone.hz), 4)
                << tone.hz << " Hz, frame " << index;
    }
    int pitched = 0;
    const std::vector<compare::Frame> noise = compare::measureFrames(synthesize({{1.0, Wave::noise, 0, 8000}}));
    for (const compare::Frame &frame : noise)
        pitched += frame.pitchHz > 0;
    EXPECT_EQ(0, pitched);
    for (const compare::Frame &frame : compare::measureFrames(std::vector<double>(kRate, 0.0)))
        ASSERT_TRUE(frame.pitchHz == 0 && frame.levelDb <= compare::kSilenceDb);
}

// The documented filters: first-order high-passes at 90 and 440 Hz and a
// low-pass at 14 kHz, so a sine's level falls by their magnitudes (up to
// 5 kHz, well below where the sampling bends the low-pass).
TEST(SoundCompare, ConsoleFiltersHaveTheirCorners)
{
    for (double hz : {100.0, 440.0, 2000.0, 5000.0}) {
        std::vector<double> sine(kRate);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = 10000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate);
        const std::vector<double> filtered = compare::consoleFilters(sine);
        double in = 0, out = 0;
        for (size_t i = kRate / 2; i < sine.size(); ++i) {
            in += sine[i] * sine[i];
            out += filtered[i] * filtered[i];
        }
        auto highPass = [hz](double corner) { return 1 / std::sqrt(1 + (corner / hz) * (corner / hz)); };
        const double expected = highPass(90) * highPass(440) / std::sqrt(1 + (hz / 14000) * (hz / 14000));
        EXPECT_NEAR(20 * std::log10(expected), 10 * std::log10(out / in), 0.3) << hz << " Hz";
    }
}

TEST(SoundCompare, ADelayedScaledCopyAgrees)
{
    const std::vector<double> reference = synthesize(song());
    std::vector<double> copy(1234, 0.0);
    for (double value : reference)
        copy.push_back(0.5 * value);
    EXPECT_NEAR(-6.02, compare::medianGainDb(reference, copy), 0.05);
    const compare::Agreement agreement =
        compare::compareSounds(reference, copy, -6.02, compare::Tolerances());
    EXPECT_EQ(1234, agreement.lagSamples);
    EXPECT_EQ(agreement.frames, agreement.pitchAgreeing);
    EXPECT_EQ(agreement.frames, agreement.levelAgreeing);
    EXPECT_TRUE(compare::agrees(agreement));
}

// What a broken player would put out, each against the song as it is.
TEST(SoundCompare, ABrokenPlayersCopyDoesNot)
{
    const std::vector<double> reference = synthesize(song());
    struct Broken {
        const char *what;
        std::vector<double> samples;
    };
    std::vector<Tone> noEnvelope = song(), noTriangle = song(), loudTriangle = song(), quieter = song();
    noEnvelope[5].decay = 0;
    quieter[1].amplitude *= 12.0 / 15;
    noTriangle[3].wave = Wave::silence;
    loudTriangle[3].amplitude *= std::pow(10, 3 / 20.0);
    // Resampled by 1%: slower and 17 cents lower.
    std::vector<double> resampled;
    for (double at = 0; at + 1 < reference.size(); at += 0.99) {
        const size_t base = static_cast<size_t>(at);
        resampled.push_back(reference[base] * (1 - (at - base)) + reference[base + 1] * (at - base));
    }
    const std::vector<Broken> copies = {
        {"the PAL clock's periods for NTSC", synthesize(song(), 1662607.0 / 1789773.0)},
        {"every period one longer (around 100)", synthesize(song(), 100.0 / 101.0)},
        {"a constant volume for the envelope", synthesize(noEnvelope)},
        {"volume 12 for 15 on a note", synthesize(quieter)},
        {"no triangle", synthesize(noTriangle)},
        {"the triangle 3 dB too loud in the mix", synthesize(loudTriangle)},
        {"a resampled copy", resampled},
    };
    for (const Broken &copy : copies) {
        // One gain for the whole player: its scale, not a note's.
        const compare::Agreement agreement =
            compare::compareSounds(reference, copy.samples, 0, compare::Tolerances());
        std::printf("comparer against %s: %s\n", copy.what,
                    compare::describe(agreement, compare::Tolerances()).c_str());
        EXPECT_FALSE(compare::agrees(agreement)) << copy.what;
    }
}

} // namespace
