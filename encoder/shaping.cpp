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
