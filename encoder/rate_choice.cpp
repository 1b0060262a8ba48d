#include "rate_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../common/rules.h"

namespace {

// A quality that is not finite (an exact match, or nothing to measure)
// counts as the most or least that is heard, so that sums stay finite.
double bounded(double quality)
{
    const double most = 200;
    if (std::isnan(quality))
        return -most;
    return std::max(-most, std::min(most, quality));
}

size_t unitsOf(size_t bytes)
{
    return (bytes + kSampleAlignment - 1) / kSampleAlignment;
}

} // namespace

bool chooseRates(const std::vector<std::vector<RateOption>> &sounds, size_t bankBytes,
                 std::vector<int> &rates)
{
    const size_t units = bankBytes / kSampleAlignment;
    const double none = -std::numeric_limits<double>::infinity();
    // best[u]: the highest sum of the sounds so far within u units; taken[i][u]
    // the option sound i takes in it (-1 for none).
    std::vector<double> best(units + 1, 0.0);
    std::vector<std::vector<int>> taken(sounds.size(), std::vector<int>(units + 1, -1));
    for (size_t i = 0; i < sounds.size(); ++i) {
        std::vector<double> next(units + 1, none);
        for (size_t u = 0; u <= units; ++u) {
            for (size_t o = 0; o < sounds[i].size(); ++o) {
                const size_t cost = unitsOf(sounds[i][o].bytes);
                if (cost > u || best[u - cost] == none)
                    continue;
                const double sum = best[u - cost] + bounded(sounds[i][o].quality);
                if (sum > next[u]) {
                    next[u] = sum;
                    taken[i][u] = static_cast<int>(o);
                }
            }
        }
        best.swap(next);
    }
    if (best[units] == none)
        return false;
    rates.assign(sounds.size(), 0);
    size_t u = units;
    for (size_t i = sounds.size(); i-- > 0;) {
        const RateOption &option = sounds[i][static_cast<size_t>(taken[i][u])];
        rates[i] = option.rate;
        u -= unitsOf(option.bytes);
    }
    return true;
}

const RateOption *optionAt(const std::vector<RateOption> &options, int rate)
{
    for (const RateOption &option : options)
        if (option.rate == rate)
            return &option;
    return nullptr;
}

bool oneRateForAll(const std::vector<std::vector<RateOption>> &sounds, size_t bankBytes,
                   int &rate)
{
    int highest = -1;
    for (const std::vector<RateOption> &options : sounds)
        for (const RateOption &option : options)
            highest = std::max(highest, option.rate);
    for (rate = highest; rate >= 0; --rate) {
        size_t total = 0;
        bool every = true;
        for (const std::vector<RateOption> &options : sounds) {
            const RateOption *option = optionAt(options, rate);
            every = every && option != nullptr;
            total += option != nullptr ? option->bytes : 0;
        }
        if (every && total <= bankBytes)
            return true;
    }
    return false;
}
