// The DMC model and the encoders, against a decoder and a brute-force search
// written here from the counter's rules, and the heard search against the
// plain one on how quiet passages and loud sounds come out.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../encoder/dmc_encoder.h"
#include "../tools/sound_measures.h"

namespace {

// The counter's rules, written out again: +2 for a 1, -2 for a 0, LSB first,
// no step that would leave 0..127.
std::vector<int> referenceDecode(const std::vector<uint8_t> &bytes, int counter, size_t bits)
{
    std::vector<int> path;
    for (size_t i = 0; i < bits; ++i) {
        const bool one = (bytes[i / 8] >> (i % 8)) & 1;
        if (one && counter + 2 <= 127)
            counter += 2;
        else if (!one && counter - 2 >= 0)
            counter -= 2;
        path.push_back(counter);
    }
    return path;
}

// The least squared error any bit sequence reaches, by trying them all.
double bruteForceError(const std::vector<float> &target, int start)
{
    double best = std::numeric_limits<double>::infinity();
    const size_t n = target.size();
    for (uint32_t bits = 0; bits < (1u << n); ++bits) {
        std::vector<uint8_t> bytes((n + 7) / 8);
        for (size_t i = 0; i < n; ++i)
            if ((bits >> i) & 1)
                bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (1u << (i % 8)));
        best = std::min(best, squaredError(referenceDecode(bytes, start, n), target));
    }
    return best;
}

std::vector<float> sine(size_t n, double amplitude, double period, double centre = 63.5)
{
    std::vector<float> s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(static_cast<float>(centre + amplitude * std::sin(2 * M_PI * i / period)));
    return s;
}

TEST(DmcDecoder, ReadsBitsLeastSignificantFirst)
{
    // 0x01: up, then seven downs; 0xFE: down, then seven ups.
    EXPECT_EQ((std::vector<int>{66, 64, 62, 60, 58, 56, 54, 52}), decodeDmc({0x01}, 64, 8));
    EXPECT_EQ((std::vector<int>{62, 64, 66, 68, 70, 72, 74, 76}), decodeDmc({0xFE}, 64, 8));
    EXPECT_EQ((std::vector<int>{66, 64, 66, 64, 62}), decodeDmc({0x05, 0xFF}, 64, 5));
    EXPECT_EQ(referenceDecode({0x35, 0xCA, 0x0F}, 9, 24), decodeDmc({0x35, 0xCA, 0x0F}, 9, 24));
}

TEST(DmcDecoder, StepsThatWouldLeaveTheRangeAreNotTaken)
{
    EXPECT_EQ((std::vector<int>{127, 127, 125}), decodeDmc({0x03}, 125, 3));
    EXPECT_EQ((std::vector<int>{126, 126, 124}), decodeDmc({0x03}, 126, 3));
    EXPECT_EQ((std::vector<int>{0, 0, 2}), decodeDmc({0x04}, 2, 3));
    EXPECT_EQ((std::vector<int>{1, 1, 3}), decodeDmc({0x04}, 1, 3));
}

struct SignalCase {
    const char *name;
    std::vector<float> target;
    int start;
};

std::vector<SignalCase> smallSignals()
{
    return {
        {"flat at the start", std::vector<float>(12, 64.0f), 64},
        {"step up", {64, 64, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}, 64},
        {"beyond the top", std::vector<float>(14, 140.0f), 120},
        {"at the bottom", std::vector<float>(14, -5.0f), 6},
        {"odd start", {3, 1, 0, 0, 2, 9, 12, 15, 15, 15}, 5},
        {"a fast sine", sine(16, 40, 5), 64},
        {"noise", {10, 90, 30, 70, 50, 64, 20, 100, 0, 127, 64, 64}, 64},
    };
}

TEST(DmcEncoder, LeastSquaresPathIsTheBestOfAllSequences)
{
    for (const SignalCase &c : smallSignals()) {
        SCOPED_TRACE(c.name);
        std::vector<int> claimed;
        const std::vector<uint8_t> bytes = encodeLeastSquares(c.target, c.start, &claimed);
        const std::vector<int> path = referenceDecode(bytes, c.start, c.target.size());
        EXPECT_EQ(claimed, path) << "the bits give the path the search found";
        EXPECT_EQ(path, decodeDmc(bytes, c.start, c.target.size()));
        EXPECT_NEAR(bruteForceError(c.target, c.start), squaredError(path, c.target), 1e-6);
    }
}

// The least squared error of the paths whose whole file ends at `end`: every
// bit sequence of whole bytes, the sound's bits costed and the rest free.
double bruteForceEndedError(const std::vector<float> &target, int start, int end)
{
    double best = std::numeric_limits<double>::infinity();
    const size_t n = target.size();
    const size_t steps = (n + 7) / 8 * 8;
    for (uint32_t bits = 0; bits < (1u << steps); ++bits) {
        std::vector<uint8_t> bytes(steps / 8);
        for (size_t i = 0; i < steps; ++i)
            if ((bits >> i) & 1)
                bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (1u << (i % 8)));
        const std::vector<int> path = referenceDecode(bytes, start, steps);
        if (path.back() == end)
            best = std::min(best, squaredError(path, target));
    }
    return best;
}

TEST(DmcEncoder, EndedLeastSquaresPathIsTheBestOfAllThatEndThere)
{
    const struct {
        const char *name;
        std::vector<float> target;
        int start;
        int end;
    } cases[] = {
        {"flat, ends where it started", std::vector<float>(12, 64.0f), 64, 64},
        {"step up, back down", {64, 64, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}, 64, 64},
        {"step up, ends up there", {64, 64, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}, 64, 80},
        {"a fast sine, ends low", sine(14, 40, 5, 64), 64, 56},
        {"near the top", std::vector<float>(13, 140.0f), 120, 124},
        {"at the bottom", std::vector<float>(11, -5.0f), 6, 2},
        {"odd start", {3, 1, 0, 0, 2, 9, 12, 15, 15, 15}, 5, 1},
        {"one bit: the fill bits travel", {90}, 64, 72},
        {"noise", {10, 90, 30, 70, 50, 64, 20, 100, 0, 127, 64, 64}, 64, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(isPossibleEnd(c.start, c.end));
        std::vector<int> claimed;
        std::vector<uint8_t> bytes = encodeLeastSquares(c.target, c.start, &claimed, c.end);
        ASSERT_EQ((c.target.size() + 7) / 8, bytes.size());
        const std::vector<int> path = referenceDecode(bytes, c.start, c.target.size());
        EXPECT_EQ(claimed, path) << "the bits give the path the search found";
        EXPECT_NEAR(bruteForceEndedError(c.target, c.start, c.end), squaredError(path, c.target),
                    1e-6);
        // The whole file ends there, padding included, and a free end is
        // never worse.
        padSample(bytes);
        EXPECT_EQ(c.end, referenceDecode(bytes, c.start, bytes.size() * 8).back());
        const std::vector<uint8_t> free = encodeLeastSquares(c.target, c.start);
        EXPECT_LE(squaredError(decodeDmc(free, c.start, c.target.size()), c.target),
                  squaredError(path, c.target) + 1e-6);
    }
    // Too short to get there: 3 bits and 5 free ones travel 16 at most.
    EXPECT_TRUE(encodeLeastSquares({64, 64, 64}, 64, nullptr, 84).empty());
    EXPECT_EQ(1u, encodeLeastSquares({64, 64, 64}, 64, nullptr, 80).size());
}

TEST(DmcEncoder, LeastSquaresIsNeverWorseThanGreedy)
{
    std::vector<SignalCase> cases = smallSignals();
    cases.push_back({"a long loud sine", sine(5000, 63, 75), 64});
    cases.push_back({"a quiet sine off centre", sine(3000, 5, 40, 90), 64});
    cases.push_back({"a slow ramp", sine(3000, 60, 6000), 0});
    for (const SignalCase &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.target.size();
        const double optimal = squaredError(decodeDmc(encodeLeastSquares(c.target, c.start), c.start, n),
                                            c.target);
        const double greedy = squaredError(decodeDmc(encodeGreedy(c.target, c.start), c.start, n),
                                           c.target);
        EXPECT_LE(optimal, greedy + 1e-6);
    }
}

const double kFastest = 33143.9;

// The heard search is no exact optimum of anything the tests can compute;
// what holds: its bits give the path it claims, an end level is met by the
// whole padded file, and its squared error stays within a stated bound of
// the least there is.
TEST(DmcHeard, PathsAreWhatTheBitsGiveEndWhereAskedAndStayNearTheOptimum)
{
    const double kFactor = 1.5; // at most this times the optimum, plus one step's error
    for (const SignalCase &c : smallSignals()) {
        SCOPED_TRACE(c.name);
        for (int end : {kFreeEnd, c.start}) {
            if (end != kFreeEnd && !isPossibleEnd(c.start, end))
                continue;
            std::vector<int> claimed;
            std::vector<uint8_t> bytes = encodeHeard(c.target, c.start, kFastest, &claimed, end);
            ASSERT_EQ((c.target.size() + 7) / 8, bytes.size());
            const std::vector<int> path = referenceDecode(bytes, c.start, c.target.size());
            EXPECT_EQ(claimed, path);
            const double best = end == kFreeEnd
                                    ? bruteForceError(c.target, c.start)
                                    : bruteForceEndedError(c.target, c.start, end);
            EXPECT_LE(squaredError(path, c.target), kFactor * best + 4.0) << "end " << end;
            if (end != kFreeEnd) {
                padSample(bytes);
                EXPECT_EQ(end, referenceDecode(bytes, c.start, bytes.size() * 8).back());
            }
        }
    }
}

// A loud burst, then silence at the start level with the tiny residue a
// resampler leaves.
std::vector<float> burstThenSilence(size_t burst, size_t silence)
{
    std::vector<float> target = sine(burst, 50, 37, 64);
    uint32_t noise = 12345;
    for (size_t i = 0; i < silence; ++i) {
        noise = noise * 1103515245u + 12345u;
        target.push_back(64.0f + static_cast<float>((noise >> 16) % 2001) * 1e-5f - 0.01f);
    }
    return target;
}

TEST(DmcHeard, ASilentTailHasNothingInTheMiddleOfTheBand)
{
    const std::vector<float> target = burstThenSilence(3000, 16000);
    std::vector<int> heard;
    std::vector<int> plain;
    encodeHeard(target, 64, kFastest, &heard, 64);
    encodeLeastSquares(target, 64, &plain, 64);
    const double heardHiss = quietBandLevel(heard, target, 64, kFastest);
    const double plainHiss = quietBandLevel(plain, target, 64, kFastest);
    // The plain search wanders among three levels; the heard one holds one
    // alternation, whose error lies at half the rate.
    EXPECT_GT(plainHiss, 0.2);
    EXPECT_LT(heardHiss, 0.02);
}

TEST(DmcHeard, LoudSoundsLoseNoMoreThanAFifthOfADecibel)
{
    std::vector<float> chord(20000);
    for (size_t i = 0; i < chord.size(); ++i)
        chord[i] = static_cast<float>(64 + 30 * std::sin(2 * M_PI * i / 151.0) +
                                      20 * std::sin(2 * M_PI * i / 61.3) +
                                      8 * std::sin(2 * M_PI * i / 23.9));
    const struct {
        const char *name;
        std::vector<float> target;
    } cases[] = {
        {"a chord", chord},
        {"a loud sine", sine(20000, 60, 75, 64)},
        {"a burst and silence", burstThenSilence(8000, 8000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> heard;
        std::vector<int> plain;
        encodeHeard(c.target, 64, kFastest, &heard, 64);
        encodeLeastSquares(c.target, 64, &plain, 64);
        EXPECT_GE(scaleInvariantSnr(heard, c.target), scaleInvariantSnr(plain, c.target) - 0.2);
    }
}

TEST(DmcEncoder, GreedyStepsTowardsTheTarget)
{
    // Above the counter: up; at or below: down; then the fill (up on the
    // even bits).
    EXPECT_EQ((std::vector<uint8_t>{0x57}), encodeGreedy({70, 70}, 64));
    EXPECT_EQ((std::vector<uint8_t>{0x54}), encodeGreedy({64, 60}, 64));
}

TEST(DmcEncoder, UnusedBitsOfTheLastByteAlternate)
{
    // Three bits of sound, then down, up, down, up, down (bits 3 to 7).
    const std::vector<uint8_t> bytes = encodeLeastSquares({64, 64, 64}, 64);
    ASSERT_EQ(1u, bytes.size());
    EXPECT_EQ(0x50, bytes[0] & 0xF8);
    EXPECT_TRUE(encodeLeastSquares({}, 64).empty());
}

TEST(DmcSample, PaddingFillsToAMultipleOf64WithHoldingBytes)
{
    const struct {
        size_t size;
        size_t padded;
    } cases[] = {{1, 64}, {63, 64}, {64, 64}, {65, 128}, {13568, 13568}};
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes(c.size, 0xAB);
        EXPECT_EQ(c.padded - c.size, padSample(bytes));
        ASSERT_EQ(c.padded, bytes.size());
        for (size_t i = c.size; i < c.padded; ++i)
            ASSERT_EQ(0x55, bytes[i]);
        EXPECT_EQ(c.padded, paddedSize(c.size * 8));
    }
    EXPECT_EQ(64u, paddedSize(1));
    // The padding holds the level (away from the top).
    EXPECT_EQ((std::vector<int>{66, 64, 66, 64, 66, 64, 66, 64}), decodeDmc({0x55}, 64, 8));
}

TEST(DmcMapping, ZeroAtTheStartLevelAsLoudAsFitsGainInDecibels)
{
    const struct {
        int start;
        double gainDb;
        std::vector<float> sound;
        std::vector<float> mapped;
    } cases[] = {
        // 63 above 64, 64 below: the side with less room sets the scale.
        {64, 0, {0.5f, -0.25f, 0.0f}, {127.0f, 32.5f, 64.0f}},
        {64, 0, {-2.0f, 1.0f}, {0.0f, 96.0f}},
        {64, 0, {1.0f, -1.0f}, {127.0f, 1.0f}},
        // A low start: the sound's zero stays there, its lowest reaches 0.
        {20, 0, {1.0f, -1.0f, 0.0f}, {40.0f, 0.0f, 20.0f}},
        // One-sided sounds use the whole room on their side, even from an edge.
        {20, 0, {1.0f, 0.5f}, {127.0f, 73.5f}},
        {100, 0, {-1.0f, -0.5f}, {0.0f, 50.0f}},
        {0, 0, {1.0f, 0.5f}, {127.0f, 63.5f}},
        {127, 0, {-1.0f, 0.0f}, {0.0f, 127.0f}},
        {64, -6.0206, {0.5f, -0.5f}, {95.5f, 32.5f}}, // half the distance from the start
        {64, 6.0206, {0.5f, 0.1f}, {127.0f, 89.2f}},  // twice: the peak clips
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + ", gain " + std::to_string(c.gainDb));
        std::vector<float> sound = c.sound;
        ASSERT_EQ(MapResult::ok, mapToCounterRange(sound, c.gainDb, c.start));
        for (size_t i = 0; i < sound.size(); ++i)
            EXPECT_NEAR(c.mapped[i], sound[i], 1e-3) << "value " << i;
    }

    // From an edge there is no room for a sound that goes both ways.
    for (int start : {0, 1, 126, 127}) {
        std::vector<float> sound = {0.5f, -0.5f};
        EXPECT_EQ(MapResult::noRoom, mapToCounterRange(sound, 0, start)) << start;
        EXPECT_EQ((std::vector<float>{0.5f, -0.5f}), sound);
    }
    for (int start : {2, 125}) {
        std::vector<float> sound = {0.5f, -0.5f};
        EXPECT_EQ(MapResult::ok, mapToCounterRange(sound, 0, start)) << start;
    }
    std::vector<float> silent(10, 0.0f);
    EXPECT_EQ(MapResult::silent, mapToCounterRange(silent, 0, 64));
    EXPECT_EQ(std::vector<float>(10, 0.0f), silent);
}

TEST(DmcEnds, PossibleEndsAreWholeBytesAwayAndHeldByThePadding)
{
    const struct {
        int start;
        int end;
        bool possible;
        int below;
        int above;
    } cases[] = {
        {64, 64, true, 60, 68},   {64, 60, true, 56, 64},   {64, 0, true, -1, 4},
        {64, 124, true, 120, -1}, {64, 62, false, 60, 64},  {64, 63, false, 60, 64},
        {66, 126, false, 122, -1}, {65, 125, true, 121, -1}, {67, 127, false, 123, -1},
        {1, 1, true, -1, 5},      {126, 126, false, 122, -1}, {127, 127, false, 123, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        EXPECT_EQ(c.possible, isPossibleEnd(c.start, c.end));
        int below = 0;
        int above = 0;
        nearestPossibleEnds(c.start, c.end, below, above);
        EXPECT_EQ(c.below, below);
        EXPECT_EQ(c.above, above);
    }
}

TEST(DmcSnr, ScaleInvariantRatio)
{
    const std::vector<float> target = {0, 2, 4, 2, 0, 2, 4, 2};
    // A copy at another scale and offset is exact.
    EXPECT_TRUE(std::isinf(scaleInvariantSnr({10, 14, 18, 14, 10, 14, 18, 14}, target)));
    // Signal 8 units of energy after projection, noise 4: 10 log10(2).
    const std::vector<float> square = {1, 1, -1, -1, 1, 1, -1, -1};
    const std::vector<int> noisy = {2, 0, -1, -1, 2, 0, -1, -1};
    // The path's projection on the target is the target itself (scale 1);
    // what is left is +1, -1 on the first two of each four: energy 4.
    EXPECT_NEAR(10 * std::log10(8.0 / 4.0), scaleInvariantSnr(noisy, square), 1e-9);
}

} // namespace
