#include "nes_output.h"

#include <algorithm>
#include <cmath>

#include "si_snr.h"

double mixerOutput(double level)
{
    return level <= 0 ? 0.0 : 159.79 / (22638.0 / level + 100.0);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// The mixer's output held for each step, averaged over each output sample's
// span: box-filtered and sampled, as a DAC's held output would be measured
// by a sound card.
std::vector<double> heldLevels(const std::vector<double> &heard, double rateHz)
{
    const size_t bits = heard.size();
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
            sum += overlap * heard[std::min(k, bits - 1)];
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

// The console's output for the mixer's output at each step.
std::vector<int16_t> filteredOutput(const std::vector<double> &heard, int start, double rateHz)
{
    if (heard.empty())
        return {};
    std::vector<double> signal = heldLevels(heard, rateHz);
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

} // namespace

std::vector<int16_t> nesOutput(const std::vector<int> &path, int start, double rateHz)
{
    std::vector<double> heard(path.size());
    for (size_t k = 0; k < path.size(); ++k)
        heard[k] = mixerOutput(path[k]);
    return filteredOutput(heard, start, rateHz);
}

std::vector<int16_t> targetOutput(const std::vector<float> &levels, int start, double rateHz)
{
    std::vector<double> heard(levels.size());
    for (size_t k = 0; k < levels.size(); ++k)
        heard[k] = mixerOutput(static_cast<double>(levels[k]));
    return filteredOutput(heard, start, rateHz);
}

double heardSnr(const std::vector<int16_t> &heard, const std::vector<int16_t> &reference)
{
    // A preview that ends before its reference is silent there.
    return scaleInvariantSnrOf(
        reference.size(),
        [&](size_t k) { return k < heard.size() ? static_cast<double>(heard[k]) : 0.0; },
        [&](size_t k) { return static_cast<double>(reference[k]); });
}
