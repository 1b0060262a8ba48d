#include "nes_output.h"

#include <algorithm>
#include <cmath>

double mixerOutput(int level)
{
    return level == 0 ? 0.0 : 159.79 / (22638.0 / level + 100.0);
}

namespace {

constexpr int kCounterLevels = 128;
constexpr double kPi = 3.14159265358979323846;

// The held levels, each over its own span of time, averaged over each
// output sample's span: box-filtered and sampled, as a DAC's held output
// would be measured by a sound card.
std::vector<double> heldLevels(const std::vector<int> &path, double rateHz)
{
    double heard[kCounterLevels];
    for (int level = 0; level < kCounterLevels; ++level)
        heard[level] = mixerOutput(level);
    const size_t bits = path.size();
    const size_t count =
        static_cast<size_t>(std::ceil(static_cast<double>(bits) / rateHz * kPreviewRate));
    // One output sample spans `width` bits; past the end the last level holds.
    const double width = rateHz / kPreviewRate;
    std::vector<double> out(count);
    for (size_t n = 0; n < count; ++n) {
        const double from = static_cast<double>(n) * width;
        const double to = static_cast<double>(n + 1) * width;
        double sum = 0;
        for (size_t k = static_cast<size_t>(from); static_cast<double>(k) < to; ++k) {
            const double overlap = std::min(to, static_cast<double>(k + 1)) -
                                   std::max(from, static_cast<double>(k));
            sum += overlap * heard[path[std::min(k, bits - 1)]];
        }
        out[n] = sum / width;
    }
    return out;
}

double highPassFactor(double cornerHz)
{
    const double rc = 1.0 / (2.0 * kPi * cornerHz);
    const double dt = 1.0 / kPreviewRate;
    return rc / (rc + dt);
}

double lowPassFactor(double cornerHz)
{
    const double rc = 1.0 / (2.0 * kPi * cornerHz);
    const double dt = 1.0 / kPreviewRate;
    return dt / (rc + dt);
}

// y[n] = a (y[n-1] + x[n] - x[n-1]), from a previous input and output.
void highPass(std::vector<double> &x, double cornerHz, double previousInput)
{
    const double a = highPassFactor(cornerHz);
    double previousOutput = 0;
    for (double &value : x) {
        const double input = value;
        previousOutput = a * (previousOutput + input - previousInput);
        previousInput = input;
        value = previousOutput;
    }
}

// y[n] = y[n-1] + (x[n] - y[n-1]) b, from rest.
void lowPass(std::vector<double> &x, double cornerHz)
{
    const double b = lowPassFactor(cornerHz);
    double previous = 0;
    for (double &value : x) {
        previous = previous + (value - previous) * b;
        value = previous;
    }
}

} // namespace

std::vector<int16_t> nesOutput(const std::vector<int> &path, int start, double rateHz)
{
    if (path.empty())
        return {};
    std::vector<double> signal = heldLevels(path, rateHz);
    highPass(signal, 90, mixerOutput(start));
    highPass(signal, 440, 0);
    lowPass(signal, 14000);
    std::vector<int16_t> samples;
    samples.reserve(signal.size());
    for (double value : signal) {
        const double scaled = std::round(value * 32767.0 / 0.6);
        samples.push_back(static_cast<int16_t>(std::min(32767.0, std::max(-32768.0, scaled))));
    }
    return samples;
}
