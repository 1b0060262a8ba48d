// WAV2DMC's command line: one table of options that the usage, the parser
// and the check for a missing value all read, and the combinations that are
// refused before any work.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "dmc_encoder.h"
#include "shaping.h"

constexpr int kFastestRate = 15;

struct Options {
    std::vector<const char *> sounds; // the positional arguments (a kit's patterns expanded)
    std::deque<std::string> expanded; // the names patterns expanded to, which `sounds` points at
    const char *output = nullptr;     // one sound: its .dmc
    const char *preview = nullptr;
    const char *reference = nullptr;
    const char *outDir = nullptr;     // a kit: its folder
    const char *list = nullptr;
    bool previews = false;            // a kit: a preview beside each sample
    bool references = false;          // a kit: a reference beside each sample
    bool fit = false;                 // one rate for the kit, the highest at which it fits
    bool fitEach = false;             // each sample's own rate, the kit's best within the bank
    bool trim = true;                 // --no-trim keeps the whole sound
    bool fullLength = false;          // keep a sound longer than one start whole
    int rate = kFastestRate;
    bool rateGiven = false;
    double gainDb = 0;
    // --gain-of SOUND DB: a kit's sound with a gain of its own, the sound as
    // named, then (once checked) the one of `sounds` it is.
    struct SoundGain {
        const char *named;
        double gainDb;
        const char *sound = nullptr;
    };
    std::vector<SoundGain> soundGains;
    int start = 64;
    int end = kFreeEnd;
    bool endGiven = false;
    // A sound given alone: its sample and preview named beside it, which
    // `output` and `preview` point at.
    bool soundAlone = false;
    std::vector<std::string> besideTheSound;
};

// Whether the run may shape a sound's length (trim it, cut it to one
// start): then its header cannot tell whether it fits the bank.
inline bool shapesLength(const Options &options)
{
    return options.trim || !options.fullLength;
}

// The gain of one of the run's sounds: its own, or the run's.
double gainOf(const Options &options, const char *sound);

enum class Parsed { run, usage, version, refused };

// Reads the arguments into `options`: run with them, print the usage (asked
// for, or no arguments at all) or the version, or refused (the reason
// printed).
Parsed parseOptions(int argc, char **argv, Options &options);

void printUsage();
void printVersion();
