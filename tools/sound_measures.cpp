/*
 * Filters a sound to a frequency band and measures what is left of it where a reference signal
 * rests. The path is centred and filtered as a whole, and only then does the target decide, frame
 * by frame, which filtered values count.
 */
#include "sound_measures.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A biquad section (the audio EQ cookbook's high- and low-pass, Q = 1/sqrt 2).
struct Biquad {
    double b0, b1, b2, a1, a2;
    // The last two inputs and outputs, carried from one run call to the next, so values must
    // arrive in time order.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    Biquad(bool highPass, double cornerHz, double rateHz)
    {
        const double w = 2 * kPi * cornerHz / rateHz;
        const double c = std::cos(w);
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double a0 = 1 + alpha;
        // With this factor a constant input passes the low-pass at gain 1, while the high-pass
        // coefficients sum to zero and remove it.
        const double edge = highPass ? (1 + c) / 2 : (1 - c) / 2;
        b0 = edge / a0;
        b1 = (highPass ? -2 * edge : 2 * edge) / a0;
        b2 = edge / a0;
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }

    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace

std::vector<double> bandOf(const std::vector<double> &values, double rateHz, double lowHz,
                           double highHz)
{
    Biquad filters[] = {{true, lowHz, rateHz}, {true, lowHz, rateHz}, {false, highHz, rateHz},
                        {false, highHz, rateHz}};
    std::vector<double> band;
    band.reserve(values.size());
    for (double value : values) {
        for (Biquad &filter : filters)
            value = filter.run(value);
        band.push_back(value);
    }
    return band;
}

double quietBandLevel(const std::vector<int> &path, const std::vector<float> &target, int zero,
                      double rateHz)
{
    std::vector<double> values(path.begin(), path.end());
    // The filters start from zero state, so an offset left in would look like a step at the first
    // sample.
    for (double &value : values)
        value -= zero;
    const std::vector<double> band = bandOf(values, rateHz, 440, 4000);
    // At 44100 Hz this is 882 samples; a shorter remainder at the end is not measured.
    const size_t frame = static_cast<size_t>(rateHz * 0.02);
    double energy = 0;
    size_t counted = 0;
    for (size_t from = 0; from + frame <= path.size() && from + frame <= target.size();
         from += frame) {
        bool quiet = true;
        for (size_t i = from; i < from + frame && quiet; ++i)
            quiet = std::fabs(static_cast<double>(target[i]) - zero) <= 1.0;
        if (!quiet)
            continue;
        for (size_t i = from; i < from + frame; ++i)
            energy += band[i] * band[i];
        counted += frame;
    }
    return counted == 0 ? -1 : std::sqrt(energy / static_cast<double>(counted));
}
