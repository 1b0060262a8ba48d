#include "shaping.h"

#include <algorithm>
#include <cmath>

#include "dmc_encoder.h"

size_t trimFadeFrames(double rate)
{
    return static_cast<size_t>(std::max(1.0, std::round(kTrimFadeSeconds * rate)));
}

Trim trimSound(std::vector<float> &samples, double rate, double gainDb, int start)
{
    Trim trim;
    double scale = 0;
    if (counterScale(samples, gainDb, start, scale) != MapResult::ok)
        return trim;
    const auto moves = [&](float value) { return std::fabs(value * scale) > kStep; };
    size_t first = 0;
    while (first < samples.size() && !moves(samples[first]))
        ++first;
    if (first == samples.size())
        return trim;
    size_t last = samples.size() - 1;
    while (!moves(samples[last]))
        --last;
    trim.moves = true;
    const size_t fade = trimFadeFrames(rate);
    const size_t end = std::min(samples.size(), last + 1 + fade);
    trim.head = first;
    trim.tail = samples.size() - end;
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(end), samples.end());
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first));
    trim.fade = std::min(fade, samples.size());
    const size_t from = samples.size() - trim.fade;
    for (size_t j = 0; j < trim.fade; ++j) {
        const double weight =
            static_cast<double>(trim.fade - j) / static_cast<double>(trim.fade + 1);
        samples[from + j] = static_cast<float>(samples[from + j] * weight);
    }
    return trim;
}

bool cutToOneStart(std::vector<float> &target, int start)
{
    if (target.size() <= kOneStartSteps)
        return false;
    target.resize(kOneStartSteps);
    const size_t from = kOneStartSteps - kCutFadeSteps;
    for (size_t j = 0; j < kCutFadeSteps; ++j) {
        const double weight =
            static_cast<double>(kCutFadeSteps - j) / static_cast<double>(kCutFadeSteps + 1);
        target[from + j] =
            static_cast<float>(start + (static_cast<double>(target[from + j]) - start) * weight);
    }
    return true;
}

bool riseToEdge(std::vector<float> &target, int start, double rateHz, size_t spare,
                std::vector<float> &zero, size_t &added)
{
    const size_t n = target.size();
    zero.clear();
    added = 0;
    const int edge = quietEdge(start);
    const double distance = std::abs(edge - start);
    if (n == 0 || distance == 0)
        return true;
    const double towards = edge > start ? 1.0 : -1.0;
    constexpr double kPi = 3.14159265358979323846;
    double length = std::max(1.0, std::round(kRiseSeconds * rateHz));
    // The step the rise ends on: the earliest at which it clips nothing
    // (its level at each step no more than the distance less the sound's
    // largest excursion towards the edge from there on, less one step), and
    // not before kRiseGapSeconds ahead of the sound's end, nor so early that
    // it would begin before the sound. Of a rise of L steps ending at E, the
    // share at step i is (1 - cos(pi u)) / 2 with u = (i - E + L) / L.
    double end = std::max(length, static_cast<double>(n - 1) -
                                      std::round(kRiseGapSeconds * rateHz));
    double needed = 0;
    for (size_t i = n; i-- > 0;) {
        needed = std::max(needed, towards * (static_cast<double>(target[i]) - start) - kStep);
        const double room = std::min(1.0, std::max(0.0, distance - needed) / distance);
        end = std::max(end, static_cast<double>(i) + length * (1 - std::acos(1 - 2 * room) / kPi));
    }
    end = std::ceil(end - 1e-9);
    const double last = static_cast<double>(n - 1 + spare);
    if (end > last) {
        // Not within the spare steps at that pace: all of the rise after the
        // sound, faster, when they are enough for a gentle one; else none.
        if (static_cast<double>(spare) < kGentlestRise * distance / kStep)
            return false;
        length = static_cast<double>(spare);
        end = last;
    }
    added = end > static_cast<double>(n - 1) ? static_cast<size_t>(end) - (n - 1) : 0;
    const auto riseAt = [&](size_t i) {
        const double u =
            std::min(1.0, std::max(0.0, (static_cast<double>(i) - end + length) / length));
        return distance * (1 - std::cos(kPi * u)) / 2;
    };
    zero.assign(n, static_cast<float>(start));
    for (size_t i = 0; i < n; ++i) {
        const double rise = riseAt(i);
        zero[i] = static_cast<float>(start + towards * rise);
        const double moved = static_cast<double>(target[i]) + towards * rise;
        target[i] = static_cast<float>(std::min<double>(kCounterMax, std::max(0.0, moved)));
    }
    for (size_t i = n; i < n + added; ++i) {
        target.push_back(static_cast<float>(start + towards * riseAt(i)));
        zero.push_back(target.back());
    }
    return true;
}
