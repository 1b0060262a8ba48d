// The choice of each sample's rate, against every choice there is on small
// kits made here, and the trim and cut of a sound's length on sounds whose
// answer is known.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../encoder/rate_choice.h"
#include "../encoder/shaping.h"

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// What a quality counts for in a sum: at most 200 dB either way, a NaN
// (nothing measured) the least.
double counted(double quality)
{
    if (std::isnan(quality))
        return -200;
    return quality > 200 ? 200 : quality < -200 ? -200 : quality;
}

// Every combination of the sounds' options, the best sum that fits.
double bruteForceBest(const std::vector<std::vector<RateOption>> &sounds, size_t bank)
{
    double best = -1e300;
    std::vector<size_t> pick(sounds.size(), 0);
    while (true) {
        size_t total = 0;
        double sum = 0;
        for (size_t i = 0; i < sounds.size(); ++i) {
            total += sounds[i][pick[i]].bytes;
            sum += counted(sounds[i][pick[i]].quality);
        }
        if (total <= bank && sum > best)
            best = sum;
        size_t i = 0;
        while (i < sounds.size() && ++pick[i] == sounds[i].size())
            pick[i++] = 0;
        if (i == sounds.size())
            return best;
    }
}

TEST(RateChoice, TheChoiceIsTheBestThereIsAndFits)
{
    uint32_t state = 99;
    const auto next = [&](uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    // Qualities from a few values, so that sums tie often; now and then one
    // that is not finite.
    const double qualities[] = {-5, 0, 3, 7.5, 12, 20, 250, kInf, -kInf, kNan};
    for (int kit = 0; kit < 400; ++kit) {
        SCOPED_TRACE(kit);
        std::vector<std::vector<RateOption>> sounds(1 + next(4));
        for (std::vector<RateOption> &options : sounds) {
            const size_t count = 1 + next(5);
            for (size_t o = 0; o < count; ++o) {
                const size_t bytes = 64 * (1 + next(30));
                const double quality = qualities[next(kit % 2 == 0 ? 6 : 10)];
                options.push_back({static_cast<int>(15 - o), bytes, quality});
            }
        }
        const size_t bank = 64 * (10 + next(60));
        const double best = bruteForceBest(sounds, bank);
        std::vector<int> rates;
        const bool chosen = chooseRates(sounds, bank, rates);
        ASSERT_EQ(best > -1e300, chosen);
        if (!chosen)
            continue;
        size_t total = 0;
        double sum = 0;
        std::vector<size_t> picked(sounds.size());
        for (size_t i = 0; i < sounds.size(); ++i) {
            const RateOption *option = optionAt(sounds[i], rates[i]);
            ASSERT_NE(nullptr, option);
            picked[i] = static_cast<size_t>(option - sounds[i].data());
            total += option->bytes;
            sum += counted(option->quality);
        }
        EXPECT_LE(total, bank);
        EXPECT_NEAR(best, sum, 1e-9);
        // Ties go to the options listed first: no sound's option could be
        // one listed before it that counts as much and fits as well.
        for (size_t i = 0; i < sounds.size(); ++i)
            for (size_t o = 0; o < picked[i]; ++o) {
                const bool fits =
                    total - sounds[i][picked[i]].bytes + sounds[i][o].bytes <= bank;
                EXPECT_FALSE(fits && counted(sounds[i][o].quality) >=
                                         counted(sounds[i][picked[i]].quality))
                    << "sound " << i << " takes option " << picked[i] << " where option " << o
                    << " counts as much";
            }
        // One rate for all is a choice too: never better than the best.
        int one = -1;
        if (oneRateForAll(sounds, bank, one)) {
            double oneSum = 0;
            for (const std::vector<RateOption> &options : sounds)
                oneSum += counted(optionAt(options, one)->quality);
            EXPECT_GE(sum + 1e-9, oneSum);
        }
    }
}

// The edges, each worked out by hand: ties, qualities that are not finite,
// and a kit that fills the bank exactly.
TEST(RateChoice, TiesNonFiniteQualitiesAndAFullBank)
{
    const struct {
        const char *what;
        std::vector<std::vector<RateOption>> sounds;
        size_t bank;
        bool chosen;
        std::vector<int> rates;
    } cases[] = {
        {"a tie goes to the option listed first", {{{15, 64, 5}, {14, 64, 5}}}, 640, true, {15}},
        {"even when it takes more of the bank", {{{15, 640, 5}, {14, 64, 5}}}, 640, true, {15}},
        {"in a sound among others", {{{9, 64, 1}}, {{15, 128, 4}, {14, 64, 4}, {13, 64, 4}}},
         640, true, {9, 15}},
        {"a better option listed later wins", {{{15, 64, 5}, {14, 64, 5.5}}}, 640, true, {14}},
        {"an exact match counts as the most", {{{15, 64, 199}, {14, 64, kInf}}}, 640, true, {14}},
        {"and ties with anything above it", {{{15, 64, 250}, {14, 64, kInf}}}, 640, true, {15}},
        {"a NaN counts as the least", {{{15, 64, kNan}, {14, 64, -150}}}, 640, true, {14}},
        {"not as the most", {{{15, 64, kNan}, {14, 64, 150}}}, 640, true, {14}},
        {"as much as nothing heard", {{{15, 64, kNan}, {14, 64, -kInf}}}, 640, true, {15}},
        {"a NaN beside a sound's sure choice",
         {{{15, 64, kNan}, {14, 64, -199}}, {{15, 64, 10}, {14, 64, 0}}}, 640, true, {14, 15}},
        {"a sound heard not at all still gets its rate",
         {{{15, 64, -kInf}}, {{15, 64, 3}, {14, 64, 4}}}, 640, true, {15, 14}},
        {"and a sound measured not at all", {{{15, 64, kNan}}, {{15, 64, 3}}}, 640, true, {15, 15}},
        {"a kit of exactly the bank fits", {{{15, 6784, 9}, {0, 64, 1}}, {{15, 6784, 9}}}, 13568,
         true, {15, 15}},
        {"a block more does not", {{{15, 6848, 9}, {0, 64, 1}}, {{15, 6784, 9}}}, 13568, true,
         {0, 15}},
        {"nor at any rate", {{{15, 6848, 9}}, {{15, 6784, 9}}}, 13568, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> rates;
        EXPECT_EQ(c.chosen, chooseRates(c.sounds, c.bank, rates));
        if (c.chosen) {
            EXPECT_EQ(c.rates, rates);
        }
    }
}

TEST(RateChoice, OneRateForAllTakesAKitOfExactlyTheBank)
{
    // Two sounds' sizes at rate 15 (at rate 14 each takes 64 bytes), and
    // the one rate that fits.
    const struct {
        size_t first;
        size_t second;
        int rate;
    } cases[] = {
        {6784, 6784, 15},
        {6784, 6848, 14},
        {13504, 64, 15},
        {13568, 64, 14},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
        const std::vector<std::vector<RateOption>> sounds = {
            {{15, c.first, 1}, {14, 64, 1}}, {{15, c.second, 1}, {14, 64, 1}}};
        int rate = -1;
        EXPECT_TRUE(oneRateForAll(sounds, 13568, rate));
        EXPECT_EQ(c.rate, rate);
    }
    // No rate that every sound has fits: none.
    int rate = -1;
    EXPECT_FALSE(oneRateForAll({{{15, 13568, 1}}, {{15, 64, 1}}}, 13568, rate));
}

TEST(Trim, TheQuietEndsGoAndTheLastMoveFades)
{
    // 100 frames of silence, 50 at full scale, 300 of a hum far below one
    // step, at 10000 frames per second: the fade is 40 frames.
    std::vector<float> sound(100, 0.0f);
    sound.insert(sound.end(), 50, 0.5f);
    sound.insert(sound.end(), 300, 0.001f);
    const Trim trim = trimSound(sound, 10000, 0, 64);
    EXPECT_TRUE(trim.moves);
    EXPECT_EQ(100u, trim.head);
    EXPECT_EQ(40u, trim.fade);
    EXPECT_EQ(300u - 40u, trim.tail);
    ASSERT_EQ(90u, sound.size());
    EXPECT_EQ(0.5f, sound[49]);
    EXPECT_FLOAT_EQ(0.001f * 40 / 41, sound[50]);
    EXPECT_FLOAT_EQ(0.001f / 41, sound[89]);

    // A sound that stops loud fades its own end; one that never moves is kept.
    std::vector<float> loud(100, -0.7f);
    EXPECT_EQ(0u, trimSound(loud, 10000, 0, 64).tail);
    EXPECT_FLOAT_EQ(-0.7f / 41, loud.back());
    std::vector<float> hum(100, 0.001f);
    hum[50] = 0.0011f;
    EXPECT_FALSE(trimSound(hum, 10000, -60, 64).moves);
    EXPECT_EQ(100u, hum.size());
}

TEST(Trim, ALongTargetIsCutToOneStartAndFadesToItsZero)
{
    // One start keeps 4032 bytes, 32256 steps; the fade is its last quarter,
    // 8064 steps, step j of it (from 0) at (8064 - j) / 8065 of the way from
    // the zero (64) to the sound. The sound is a ramp, so that a fade that
    // starts a step early or late is seen at every step.
    const size_t kept = 32256;
    const size_t fade = 8064;
    const auto sound = [](size_t k) { return static_cast<float>(70 + k % 50); };
    std::vector<float> target(kept + 1000);
    for (size_t k = 0; k < target.size(); ++k)
        target[k] = sound(k);
    EXPECT_TRUE(cutToOneStart(target, 64));
    ASSERT_EQ(kept, target.size());
    for (size_t k = 0; k < kept - fade; ++k)
        ASSERT_EQ(sound(k), target[k]) << "step " << k << " is before the fade";
    for (size_t j = 0; j < fade; ++j) {
        const size_t k = kept - fade + j;
        const double weight = static_cast<double>(fade - j) / (fade + 1);
        ASSERT_NEAR(64 + (sound(k) - 64) * weight, target[k], 1e-4) << "step " << j << " of the fade";
    }
    EXPECT_NEAR(64 + (sound(kept - 1) - 64) / 8065.0, target.back(), 1e-4);
    std::vector<float> shorter(kOneStartSteps, 100.0f);
    EXPECT_FALSE(cutToOneStart(shorter, 64));
    EXPECT_EQ(100.0f, shorter.back());
}

} // namespace
