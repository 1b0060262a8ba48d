// WAV2DMC's command line in two steps: parseArguments reads it, as typed,
// into Arguments through one table of options (which the usage also reads),
// and resolveOptions makes of that the run's Options, refusing the
// combinations that make no sense before any work.
#pragma once

#include <string>
#include <vector>

#include "../common/refusal.h"
#include "dmc_encoder.h"
#include "shaping.h"

// The highest rate index, and WAV2DMC's default rate.
constexpr int kFastestRate = kDmcRates - 1;

// How a kit's rates are chosen: the one given (or the default), one for the
// kit, the highest at which it fits (--fit), or each sample's own, the kit's
// best within the bank (--fit-each).
enum class RateChoice { given, fitKit, fitEach };

// The command line as it was typed, each option's value as given.
struct Arguments {
    std::vector<const char *> positional; // the sounds (and for one sound, its .dmc)
    const char *preview = nullptr;
    const char *reference = nullptr;
    const char *outDir = nullptr;
    const char *list = nullptr;
    const char *reportJson = nullptr;
    bool previews = false;
    bool references = false;
    bool fit = false;
    bool fitEach = false;
    bool noTrim = false;
    bool fullLength = false;
    bool rateGiven = false;
    int rate = kFastestRate;
    double gainDb = 0;
    struct SoundGain {
        const char *named; // the sound as --gain-of named it
        double gainDb;
    };
    std::vector<SoundGain> soundGains;
    int start = kStartLevel;
    bool endGiven = false;
    int end = kFreeEnd; // as given: a level, or kFreeEnd for "free"
    // The one argument is a sound (as Explorer gives a file dropped on the
    // program).
    bool soundAlone = false;
};

// What the run does, every choice made.
struct Options {
    std::vector<std::string> sounds;  // the inputs, a kit's patterns expanded
    // A kit's sounds left out as files WAV2DMC itself writes (previews and
    // references), as they were named.
    std::vector<std::string> leftOut;
    std::string output;               // one sound: its .dmc
    std::string preview;              // empty when none is written
    std::string reference;            // empty when none is written
    const char *outDir = nullptr;     // a kit: its folder
    const char *list = nullptr;
    const char *reportJson = nullptr; // --report-json: the JSON report's file
    bool previews = false;            // a kit: a preview beside each sample
    bool references = false;          // a kit: a reference beside each sample
    RateChoice rates = RateChoice::given;
    bool trim = true;                 // --no-trim keeps the whole sound
    bool fullLength = false;          // keep a sound longer than one start whole
    int rate = kFastestRate;          // with RateChoice::given
    double gainDb = 0;
    // --gain-of: a kit's sound (as it is named in `sounds`) with a gain of
    // its own.
    struct SoundGain {
        std::string sound;
        double gainDb;
    };
    std::vector<SoundGain> soundGains;
    int start = kStartLevel;
    int end = kFreeEnd;               // the start level unless --end was given
    // Without --end, the sound ends at the start level and the sample then
    // ends quietly (endQuietly): glides to an edge, where its padding holds.
    bool quietEnd = false;
};

// Whether the run may shape a sound's length (trim it, cut it to one
// start): then its header cannot tell whether it fits the bank.
inline bool shapesLength(const Options &options)
{
    return options.trim || !options.fullLength;
}

// Whether the run chooses the rates itself: then they may go down to 0.
inline bool fitsRates(const Options &options)
{
    return options.rates != RateChoice::given;
}

// The slowest rate a sound of the run may be made at: a sound too long at
// it is too long for the run.
inline int slowestRate(const Options &options)
{
    return fitsRates(options) ? 0 : options.rate;
}

// The gain of one of the run's sounds: its own, or the run's.
double gainOf(const Options &options, const char *sound);

// Reads the arguments into `arguments`: run with them, print the usage
// (asked for, or no arguments at all) or the version, or refused, with why.
Parsed parseArguments(int argc, char **argv, Arguments &arguments);

// The run the arguments ask for; refused when they make no sense together
// (a kit's pattern that matches nothing, a --gain-of for no sound of it).
Refusal resolveOptions(const Arguments &arguments, Options &options);

// The whole usage (--help), or the brief one of a run without arguments.
void printUsage(bool whole);
void printVersion();
