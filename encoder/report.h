// What WAV2DMC tells the user about each sample it made, and about a kit.
#pragma once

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

// One sample's report: the sound, the rate and levels, the file written, its
// end, its preview and reference, and how close it follows the sound.
void printReport(const SoundPlan &sound, const SoundFacts &facts, const Sample &sample,
                 const Options &options, int rate);

struct KitLine {
    const char *input;
    size_t bytes; // the sample's, in the bank
};

// The kit's figures after the samples' reports: the bank, the rate (and for
// --fit why it is that one and which sound takes the most), the list.
void printKitSummary(const std::vector<KitLine> &kit, const Options &options, int rate,
                     size_t nextTotal);
