// The choice of each sample's rate in a kit: every sound's sample at each
// rate it can take, with its bytes and its heard quality, in; the rate of
// each out. Pure arithmetic.
#pragma once

#include <cstddef>
#include <vector>

// One sound's sample at one rate.
struct RateOption {
    int rate;
    size_t bytes;   // padded, as the bank counts it
    double quality; // heard signal-to-noise ratio in dB
};

// The rates (one per sound, in the sounds' order) whose samples together
// fit `bankBytes` and have the highest sum of quality there is, found
// exactly by dynamic programming over the bank's 64-byte units. Among
// choices of equal sum, the options listed first win. False when no choice
// fits (a sound with no option, or the smallest of all too large).
bool chooseRates(const std::vector<std::vector<RateOption>> &sounds, size_t bankBytes,
                 std::vector<int> &rates);

// The highest rate that every sound has an option at and at which their
// samples together fit `bankBytes`: what one rate for the whole kit gives.
// False when there is none.
bool oneRateForAll(const std::vector<std::vector<RateOption>> &sounds, size_t bankBytes,
                   int &rate);

// A sound's option at `rate`; nullptr when it has none.
const RateOption *optionAt(const std::vector<RateOption> &options, int rate);
