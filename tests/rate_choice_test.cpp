// The choice of each sample's rate, against every choice there is on small
// kits made here, and the trim and cut of a sound's length on sounds whose
// answer is known.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "../encoder/rate_choice.h"
#include "../encoder/shaping.h"

namespace {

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
            sum += sounds[i][pick[i]].quality;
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
    for (int kit = 0; kit < 200; ++kit) {
        SCOPED_TRACE(kit);
        std::vector<std::vector<RateOption>> sounds(1 + next(4));
        for (std::vector<RateOption> &options : sounds) {
            const size_t count = 1 + next(5);
            for (size_t o = 0; o < count; ++o)
                options.push_back({static_cast<int>(15 - o), 64 * (1 + next(60)),
                                   static_cast<double>(next(4000)) / 100.0 - 5});
        }
        const size_t bank = 64 * (20 + next(120));
        const double best = bruteForceBest(sounds, bank);
        std::vector<int> rates;
        const bool chosen = chooseRates(sounds, bank, rates);
        ASSERT_EQ(best > -1e300, chosen);
        if (!chosen)
            continue;
        size_t total = 0;
        double sum = 0;
        for (size_t i = 0; i < sounds.size(); ++i) {
            const RateOption *option = optionAt(sounds[i], rates[i]);
            ASSERT_NE(nullptr, option);
            total += option->bytes;
            sum += option->quality;
        }
        EXPECT_LE(total, bank);
        EXPECT_NEAR(best, sum, 1e-9);
        // One rate for all is a choice too: never better than the best.
        int one = -1;
        if (oneRateForAll(sounds, bank, one)) {
            double oneSum = 0;
            for (const std::vector<RateOption> &options : sounds)
                oneSum += optionAt(options, one)->quality;
            EXPECT_GE(sum + 1e-9, oneSum);
        }
    }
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
    std::vector<float> target(kOneStartSteps + 1000, 100.0f);
    EXPECT_TRUE(cutToOneStart(target, 64));
    ASSERT_EQ(4032u * 8, target.size());
    EXPECT_EQ(100.0f, target[target.size() - kCutFadeSteps - 1]);
    EXPECT_NEAR(64, target.back(), 0.01);
    std::vector<float> shorter(kOneStartSteps, 100.0f);
    EXPECT_FALSE(cutToOneStart(shorter, 64));
    EXPECT_EQ(100.0f, shorter.back());
}

} // namespace
