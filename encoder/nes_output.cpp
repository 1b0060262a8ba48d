#include "nes_output.h"

#include <algorithm>
#include <cmath>

#include "si_snr.h"

double mixerOutput(double level)
{
    return level <= 0 ? 0.0 : 159.79 / (22638.0 / level + 100.0);
}

double pulseMixerOutput(int pulse1, int pulse2)
{
    const int sum = pulse1 + pulse2;
    return sum <= 0 ? 0.0 : 95.88 / (8128.0 / sum + 100.0);
}

double tndMixerOutput(int triangle, int noise, int dmc)
{
    // With the triangle and noise silent this is the DMC's own curve, the
    // same arithmetic as the preview's.
    if (triangle <= 0 && noise <= 0)
        return mixerOutput(dmc);
    const double sum = triangle / 8227.0 + noise / 12241.0 + dmc / 22638.0;
    return 159.79 / (1.0 / sum + 100.0);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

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

// The console's output for the mixer's output at each step.
std::vector<int16_t> filteredOutput(const std::vector<double> &heard, int start, double rateHz)
{
    if (heard.empty())
        return {};
    const std::vector<double> held = heldLevels(heard, rateHz);
    OutputFilters filters(mixerOutput(start));
    std::vector<int16_t> samples;
    samples.reserve(held.size());
    for (double value : held)
        samples.push_back(toSample(filters.filter(value), kPreviewFullScale));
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

OutputFilters::OutputFilters(double restingLevel)
    : firstFactor_(highPassFactor(90)), secondFactor_(highPassFactor(440)),
      lowFactor_(lowPassFactor(14000)), firstInput_(restingLevel)
{
}

double OutputFilters::filter(double level)
{
    // Each stage as y[n] = a (y[n-1] + x[n] - x[n-1]) or y[n] = y[n-1] +
    // (x[n] - y[n-1]) b, in this order of operations, so that a preview
    // filtered one sample at a time keeps its bytes.
    firstOutput_ = firstFactor_ * (firstOutput_ + level - firstInput_);
    firstInput_ = level;
    secondOutput_ = secondFactor_ * (secondOutput_ + firstOutput_ - secondInput_);
    secondInput_ = firstOutput_;
    lowOutput_ = lowOutput_ + (secondOutput_ - lowOutput_) * lowFactor_;
    return lowOutput_;
}

int16_t toSample(double value, double fullScale)
{
    const double scaled = std::round(value * 32767.0 / fullScale);
    return static_cast<int16_t>(std::min(32767.0, std::max(-32768.0, scaled)));
}

int16_t softLimitedSample(double value, double fullScale)
{
    const double x = value / fullScale;
    const double size = std::fabs(x);
    if (size <= kSoftLimitKnee)
        return toSample(value, fullScale);
    const double room = 1.0 - kSoftLimitKnee;
    const double bent = kSoftLimitKnee + room * std::tanh((size - kSoftLimitKnee) / room);
    return toSample(std::copysign(bent, x), 1.0);
}

HeldOutput::HeldOutput(double clockHz, double restingLevel, double fullScale)
    : width_(clockHz / kPreviewRate), boundary_(width_), fullScale_(fullScale),
      filters_(restingLevel), settled_(true)
{
}

HeldOutput::HeldOutput(double clockHz, double fullScale)
    : width_(clockHz / kPreviewRate), boundary_(width_), fullScale_(fullScale), filters_(0.0),
      settled_(false)
{
}

void HeldOutput::settle(double restingLevel)
{
    if (settled_)
        return;
    for (size_t k = 0; k < waiting_.size(); ++k)
        waiting_[k] += restingLevel - waitingRest_[k];
    // The present sample so far, alike.
    noteRest(rest_);
    const double begun = boundary_ - width_;
    sum_ += restingLevel * (static_cast<double>(clock_) - begun) - restSum_;
    settleAt(restingLevel);
}

void HeldOutput::settleAsHeld()
{
    if (!settled_)
        settleAt(waitingRest_.empty() ? rest_ : waitingRest_.front());
}

void HeldOutput::settleAt(double restingLevel)
{
    settled_ = true;
    filters_ = OutputFilters(restingLevel);
    for (double value : waiting_)
        samples_.push_back(softLimitedSample(filters_.filter(value), fullScale_));
    waiting_ = {};
    waitingRest_ = {};
}

void HeldOutput::finishSample(double level)
{
    // The part of this clock before the boundary ends the sample; the rest
    // begins the next one.
    const double part = boundary_ - static_cast<double>(clock_);
    const double value = (sum_ + part * level) / width_;
    if (settled_)
        samples_.push_back(softLimitedSample(filters_.filter(value), fullScale_));
    else {
        waiting_.push_back(value);
        waitingRest_.push_back((restSum_ + rest_ * (boundary_ - restClock_)) / width_);
        restSum_ = 0;
        restClock_ = boundary_;
    }
    sum_ = (1.0 - part) * level;
    boundary_ += width_;
}

double heardSnr(const std::vector<int16_t> &heard, const std::vector<int16_t> &reference)
{
    // A preview that ends before its reference is silent there.
    return scaleInvariantSnrOf(
        reference.size(),
        [&](size_t k) { return k < heard.size() ? static_cast<double>(heard[k]) : 0.0; },
        [&](size_t k) { return static_cast<double>(reference[k]); });
}
