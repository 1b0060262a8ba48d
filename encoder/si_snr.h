// Scale-invariant signal-to-noise ratio, the one measure of how close a
// sound is to the one it aims at: the encoder's search against its target,
// and a preview against its reference.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

// In dB, of n values measured(i) against reference(i) (each a double), both
// with their mean removed: with t the projection of the measured values on
// the reference, 10 log10(|t|^2 / |measured - t|^2). +infinity for an exact
// match, -infinity for nothing of the reference, 0 for no values or a
// reference without change.
template <typename Measured, typename Reference>
double scaleInvariantSnrOf(size_t n, Measured measured, Reference reference)
{
    if (n == 0)
        return 0;
    double measuredMean = 0;
    double referenceMean = 0;
    for (size_t i = 0; i < n; ++i) {
        measuredMean += measured(i);
        referenceMean += reference(i);
    }
    measuredMean /= static_cast<double>(n);
    referenceMean /= static_cast<double>(n);
    double dot = 0;
    double energy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s = reference(i) - referenceMean;
        dot += (measured(i) - measuredMean) * s;
        energy += s * s;
    }
    if (energy == 0)
        return 0;
    const double scale = dot / energy;
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = scale * (reference(i) - referenceMean);
        const double e = (measured(i) - measuredMean) - t;
        signal += t * t;
        noise += e * e;
    }
    if (noise == 0)
        return std::numeric_limits<double>::infinity();
    if (signal == 0)
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(signal / noise);
}
