// Measures of how a DMC path sounds, for the quality benchmark and the
// tests: nothing here goes into a program.
#pragma once

#include <vector>

// The band of `values` (a sound at `rateHz`) between `lowHz` and `highHz`:
// fourth-order Butterworth high- and low-passes (two biquads each).
std::vector<double> bandOf(const std::vector<double> &values, double rateHz, double lowHz,
                           double highHz);

// The quiet parts' hiss: the RMS, in counter units, of the path's band from
// 440 Hz to 4 kHz over the 20 ms frames in which the target stays within one
// level of `zero` (a silent tail, a pause in speech). -1 when the target has
// no such frame.
double quietBandLevel(const std::vector<int> &path, const std::vector<float> &target, int zero,
                      double rateHz);
