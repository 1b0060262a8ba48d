// Fuzzes the DMC encoders. Input: a start counter, then one target value per
// byte (spread over -10..137, a little past the counter's range). Checks, for
// the least-squares search and the heard one WAV2DMC uses, that the bits
// decode to the path the search claims and that the path stays in range with
// the start's parity; that the least-squares path is never worse than the
// greedy one, and, for short inputs, that no bit sequence at all does better.
// Then both with an end level (the nearest possible one to the last target
// value): the whole padded file ends there, the path is what the bits give,
// the least-squares free end is never worse, and only an end too far away
// for the sound's length is out of reach.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../encoder/dmc_encoder.h"

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

double errorOf(const std::vector<uint8_t> &bytes, int start, const std::vector<float> &target)
{
    return squaredError(decodeDmc(bytes, start, target.size()), target);
}

// The bits decode to the path the search claims, one step per value, in
// range, with the start's parity.
void checkPath(const std::vector<uint8_t> &bytes, const std::vector<int> &claimed, int start,
               size_t values)
{
    check(bytes.size() == (values + 7) / 8, "one bit per value");
    const std::vector<int> path = decodeDmc(bytes, start, values);
    check(path.size() == values, "a step per value");
    check(path == claimed, "the bits give the path the search found");
    int previous = start;
    for (int counter : path) {
        check(counter >= 0 && counter <= 127, "counter in range");
        check((counter & 1) == (start & 1), "lowest bit kept");
        check(std::abs(counter - previous) <= 2, "steps of 2 at most");
        previous = counter;
    }
}

// With an end level: the whole padded file ends there, or the end is too far
// for the sound's length.
void checkEnded(std::vector<uint8_t> ended, const std::vector<int> &path, int start, int end,
                size_t values)
{
    if (ended.empty()) {
        check(std::abs(end - start) > 2 * static_cast<int>((values + 7) / 8 * 8),
              "only an end too far away is out of reach");
        return;
    }
    checkPath(ended, path, start, values);
    padSample(ended);
    check(decodeDmc(ended, start, ended.size() * 8).back() == end,
          "the whole file ends at the end level");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4097)
        return 0;
    const int start = data[0] & 127;
    std::vector<float> target;
    for (size_t i = 1; i < size; ++i)
        target.push_back(static_cast<float>(data[i] * 147.0 / 255.0 - 10.0));

    std::vector<int> claimed;
    const std::vector<uint8_t> optimal = encodeLeastSquares(target, start, &claimed);
    const std::vector<uint8_t> greedy = encodeGreedy(target, start);
    checkPath(optimal, claimed, start, target.size());
    std::vector<int> heardPath;
    const std::vector<uint8_t> heard = encodeHeard(target, start, 33143.9, &heardPath);
    checkPath(heard, heardPath, start, target.size());
    const double best = errorOf(optimal, start, target);
    check(best <= errorOf(greedy, start, target) + 1e-6, "optimal no worse than greedy");

    if (!target.empty()) {
        int below = 0;
        int above = 0;
        const int wanted = std::min(127, std::max(0, static_cast<int>(target.back())));
        nearestPossibleEnds(start, wanted, below, above);
        const int end = isPossibleEnd(start, wanted) ? wanted : below >= 0 ? below : above;
        std::vector<int> endedPath;
        const std::vector<uint8_t> ended = encodeLeastSquares(target, start, &endedPath, end);
        checkEnded(ended, endedPath, start, end, target.size());
        if (!ended.empty())
            check(best <= squaredError(endedPath, target) + 1e-6, "a free end is no worse");
        std::vector<int> heardEndedPath;
        const std::vector<uint8_t> heardEnded =
            encodeHeard(target, start, 4181.71, &heardEndedPath, end);
        checkEnded(heardEnded, heardEndedPath, start, end, target.size());
        check(heardEnded.empty() == ended.empty(), "both searches reach the same ends");
    }

    if (target.size() <= 12) {
        for (uint32_t bits = 0; bits < (1u << target.size()); ++bits) {
            std::vector<uint8_t> bytes((target.size() + 7) / 8);
            for (size_t i = 0; i < target.size(); ++i)
                if ((bits >> i) & 1)
                    bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (1u << (i % 8)));
            check(best <= errorOf(bytes, start, target) + 1e-6, "no sequence does better");
        }
    }
    return 0;
}
