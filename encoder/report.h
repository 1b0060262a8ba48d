// What WAV2DMC tells the user about each sample it made, and about a kit.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "audio.h"
#include "options.h"
#include "plan.h"
#include "stages.h"

// What the report says of the sound a sample was made from, kept once the
// decoded sound itself is let go.
struct SoundFacts {
    std::string format;
    int channels = 0;
    double rate = 0;
    size_t frames = 0;
    double peak = 0; // the largest magnitude of the mono sound, full scale 1.0
};

SoundFacts factsOf(const Sound &sound);

// Quieter than this, a sound is more likely noise or dither than a
// recording, and the mapping raises it to full scale all the same.
constexpr double kQuietPeakDb = -60;

inline double peakDbfs(const SoundFacts &facts)
{
    return 20 * std::log10(facts.peak);
}

// Where the counter is after the whole file, padding included.
int endLevel(const Sample &sample, int start);

// What was done to the sound's length before it was encoded.
struct Shaping {
    bool trimmed = false; // trimming was asked for (no --no-trim)
    Trim trim;
    double rate = 0;      // the decoded sound's frames per second
    size_t savedBytes = 0;
};

// One sample's report: the sound, the rate, what trimming and the cut to one
// start left out, the levels, the file written, its end, its preview and
// reference, and how close it follows the sound.
void printReport(const SoundPlan &sound, const SoundFacts &facts, const Shaping &shaping,
                 const Sample &sample, const Options &options, int rate);

struct KitLine {
    const char *input;
    const char *sample;
    size_t bytes;      // the sample's, in the bank
    int rate;
    double quality;    // with --fit-each: its heard quality
    size_t savedBytes; // what trimming saved of it
};

// How the kit's rates came to be, beyond each sample's own.
struct KitChoice {
    size_t nextTotal = 0;      // --fit: the next rate's total (0 at the fastest rate)
    int oneRate = -1;          // --fit-each: the rate --fit would choose, -1 for none
    double oneRateQuality = 0; // and the sum of heard quality there
};

// What the kit's samples come to together.
struct KitTotals {
    size_t bytes = 0;                // in the bank
    size_t saved = 0;                // by trimming
    size_t longer = 0;               // samples longer than one start plays
    const KitLine *largest = nullptr;
    bool fits = false;               // in DCM2KEXO's bank, bytes and samples
};

KitTotals kitTotals(const std::vector<KitLine> &kit);

// The kit's figures after the samples' reports: the bank, what trimming
// saved, the rate (for --fit why it is that one and which sound takes the
// most; for --fit-each each sample's own, against --fit's), the list.
void printKitSummary(const std::vector<KitLine> &kit, const Options &options,
                     const KitChoice &choice);
