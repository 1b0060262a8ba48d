// The preview as an NES puts it out, judged by what can be heard in it: its
// spectrum, its level and its length, against what the console does.
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "../encoder/dmc_encoder.h"
#include "../encoder/nes_output.h"

namespace {

const double kRate0 = 4181.71;
const double kRate15 = 33143.9;

std::vector<int16_t> previewOf(const std::vector<uint8_t> &bytes, int start, double rateHz)
{
    return nesOutput(decodeDmc(bytes, start, bytes.size() * 8), start, rateHz);
}

std::vector<uint8_t> repeated(const std::vector<uint8_t> &pattern, size_t times)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < times; ++i)
        bytes.insert(bytes.end(), pattern.begin(), pattern.end());
    return bytes;
}

// The energy of samples [from, from + n) between lowHz and highHz, by a
// plain discrete Fourier transform.
double energyBetween(const std::vector<int16_t> &samples, size_t from, size_t n, double lowHz,
                     double highHz)
{
    double energy = 0;
    for (size_t k = 1; k <= n / 2; ++k) {
        const double hz = static_cast<double>(k) * kPreviewRate / static_cast<double>(n);
        if (hz < lowHz || hz >= highHz)
            continue;
        std::complex<double> sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += static_cast<double>(samples[from + i]) *
                   std::polar(1.0, -2 * M_PI * static_cast<double>(k * i) / static_cast<double>(n));
        energy += std::norm(sum);
    }
    return energy;
}

double totalEnergy(const std::vector<int16_t> &samples, size_t from, size_t n)
{
    return energyBetween(samples, from, n, 1, kPreviewRate);
}

// The amplitude of the component at `hz` over samples [from, from + n).
double amplitudeAt(const std::vector<double> &samples, double rate, double hz, size_t from,
                   size_t n)
{
    std::complex<double> sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += samples[from + i] * std::polar(1.0, -2 * M_PI * hz * static_cast<double>(i) / rate);
    return 2 * std::abs(sum) / static_cast<double>(n);
}

std::vector<double> asDoubles(const std::vector<int16_t> &samples)
{
    return std::vector<double>(samples.begin(), samples.end());
}

double peak(const std::vector<int16_t> &samples, size_t from, size_t to)
{
    double highest = 0;
    for (size_t i = from; i < to; ++i)
        highest = std::max(highest, std::fabs(static_cast<double>(samples[i])));
    return highest;
}

TEST(NesOutput, AHeldLevelHasNothingBelowHalfTheRateAndStartsWithoutAThump)
{
    for (double rate : {kRate0, kRate15}) {
        SCOPED_TRACE(rate);
        // 0x55: up, down, up, down: the level holds, alternating by one step.
        const std::vector<int16_t> preview = previewOf(std::vector<uint8_t>(1024, 0x55), 64, rate);
        const size_t n = 4096;
        ASSERT_GT(preview.size(), n + 4410);
        const size_t steady = preview.size() - n;
        const double below = energyBetween(preview, steady, n, 1, rate / 2 * 0.9);
        EXPECT_LT(below, 0.01 * totalEnergy(preview, steady, n));
        // The console was sitting at the start level: the first 10 ms move by
        // the half step of the alternation's mean, not by the whole start
        // level, as filters started from rest would.
        const double fromRest = mixerOutput(64) * 32767 / 0.6;
        EXPECT_LT(peak(preview, 0, 441), 0.05 * fromRest);
    }
}

TEST(NesOutput, TheConsolesFiltersCutTheBassAndPassTheMiddle)
{
    // A square wave of the level: one byte up (+16), held, one byte down,
    // held. 20 bytes a half period at rate 15 is 103.6 Hz, 1 byte 1036 Hz.
    const struct {
        size_t held;
        double lowest;  // the least and most of its level at the mixer that
        double highest; // the preview keeps
    } cases[] = {{19, 0.10, 0.30}, {1, 0.80, 1.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        std::vector<uint8_t> period = {0xFF};
        period.insert(period.end(), c.held, 0x55);
        period.push_back(0x00);
        period.insert(period.end(), c.held, 0x55);
        const std::vector<uint8_t> bytes = repeated(period, 8000 / period.size());
        const std::vector<int> path = decodeDmc(bytes, 56, bytes.size() * 8);
        const double hz = kRate15 / (period.size() * 8.0);
        std::vector<double> mixed;
        for (int level : path)
            mixed.push_back(mixerOutput(level) * 32767 / 0.6);
        const std::vector<double> preview = asDoubles(nesOutput(path, 56, kRate15));
        // The last whole periods of each.
        const size_t mixedPeriods = static_cast<size_t>(path.size() / (kRate15 / hz)) - 4;
        const size_t mixedLength = static_cast<size_t>(std::lround(mixedPeriods * kRate15 / hz));
        const double atMixer =
            amplitudeAt(mixed, kRate15, hz, mixed.size() - mixedLength, mixedLength);
        const size_t previewLength =
            static_cast<size_t>(std::lround(mixedPeriods * kPreviewRate / hz));
        const double heard = amplitudeAt(preview, kPreviewRate, hz, preview.size() - previewLength -
                                                                        100,
                                         previewLength);
        EXPECT_GE(heard, c.lowest * atMixer);
        EXPECT_LE(heard, c.highest * atMixer);
    }
}

TEST(NesOutput, TheMixerIsLouderNearTheBottomOfTheRange)
{
    // Four up, four down: the same triangle of 8 levels, low and high.
    const std::vector<uint8_t> bytes(2048, 0x0F);
    const std::vector<int16_t> low = previewOf(bytes, 20, kRate15);
    const std::vector<int16_t> high = previewOf(bytes, 110, kRate15);
    const size_t n = 4096;
    EXPECT_GT(totalEnergy(low, low.size() - n, n), 1.5 * 1.5 * totalEnergy(high, high.size() - n, n));
}

TEST(NesOutput, ThePreviewLastsAsLongAsTheSamplePlays)
{
    for (double rate : {kRate0, kRate15}) {
        for (size_t bytes : {1u, 64u, 4081u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(bytes) + " bytes");
            const std::vector<int16_t> preview =
                previewOf(std::vector<uint8_t>(bytes, 0x55), 64, rate);
            const double seconds = static_cast<double>(bytes * 8) / rate;
            EXPECT_GE(static_cast<double>(preview.size()), seconds * kPreviewRate);
            EXPECT_LT(static_cast<double>(preview.size()), seconds * kPreviewRate + 1);
        }
    }
    EXPECT_TRUE(nesOutput({}, 64, kRate15).empty());
}

TEST(NesOutput, HeldStepsAreHeardAtTheLowestRate)
{
    // A 300 Hz tone encoded at rate 0: a smooth resample would have nothing
    // above half the rate (2091 Hz); the held levels put their images there.
    std::vector<float> tone;
    for (size_t i = 0; i < 8192; ++i)
        tone.push_back(static_cast<float>(64 + 30 * std::sin(2 * M_PI * 300 * i / kRate0)));
    std::vector<int> path;
    encodeLeastSquares(tone, 64, &path);
    const std::vector<int16_t> preview = nesOutput(path, 64, kRate0);
    const size_t n = 8192;
    const size_t from = preview.size() - n;
    EXPECT_GT(energyBetween(preview, from, n, kRate0 / 2, kPreviewRate),
              0.01 * totalEnergy(preview, from, n));
}

} // namespace

// The reference takes the preview's timing, mixer, filters and scale: a
// target the counter reaches exactly is put out as the preview of that path,
// sample for sample, and a target between two levels between their outputs.
TEST(NesOutput, ATargetTheCounterReachesIsPutOutAsItsPreview)
{
    std::vector<int> path;
    for (size_t i = 0; i < 3000; ++i)
        path.push_back(64 + 2 * static_cast<int>(20 * std::sin(2 * M_PI * i / 97.0)));
    const std::vector<float> target(path.begin(), path.end());
    for (double rate : {kRate0, kRate15}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(nesOutput(path, 64, rate), targetOutput(target, 64, rate));
    }
    EXPECT_TRUE(targetOutput({}, 64, kRate15).empty());
    EXPECT_LT(mixerOutput(40), mixerOutput(40.5));
    EXPECT_LT(mixerOutput(40.5), mixerOutput(41));
    EXPECT_EQ(0.0, mixerOutput(0.0));
}
