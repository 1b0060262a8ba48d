// WAV2DMC: turns recorded sounds (WAV, AIFF, FLAC, whatever libsndfile
// reads) into DPCM samples for the KEXO tracker: resampled to a DMC rate,
// mapped to the output counter's range with the sound's zero at the start
// level, encoded by a search that puts the error where the console and the
// ear let it go, among the paths that end at the chosen level, padded to a
// multiple of 64 bytes, and written safely. One sound to one file here; a
// whole kit into a folder with a sample list for DCM2KEXO in kit.cpp.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../common/platform.h"
#include "kit.h"
#include "sample_steps.h"

static void printUsage()
{
    std::fputs("\nWAV2DMC: turn a recorded sound into a DPCM sample for KEXO\n\n"
               "Usage : WAV2DMC <input> <output.dmc> [--rate N] [--gain DB] [--start LEVEL] "
               "[--end LEVEL|free] [--preview FILE.wav]\n"
               "        WAV2DMC [options] --out-dir DIR [--list FILE] [--fit] [--previews] "
               "<sound>...\n\n"
               "- <input> is a WAV, AIFF or FLAC file: any bit depth, any rate; several channels "
               "are mixed to mono.\n"
               "- --rate N is the DMC rate index, 0 (4181.71 Hz) to 15 (33143.9 Hz, the "
               "default): the rate to play the sample at.\n"
               "- --gain DB sets the level in dB: 0 (the default) makes the sound as loud as fits "
               "around the start level, below 0 is quieter, above 0 clips.\n"
               "- --start LEVEL is the DMC counter when the sample starts, 0 to 127 (default "
               "64); the sound's zero is mapped there.\n"
               "- --end LEVEL is the counter when the sample ends (default: the start level, "
               "so that nothing pops after it); --end free lets it end anywhere.\n"
               "- --preview FILE.wav also writes what an NES puts out, as a 16-bit WAV file at "
               "44100 Hz.\n"
               "- --out-dir DIR writes DIR/NAME.dmc for each sound; --list FILE also writes a "
               "sample list for DCM2KEXO; --fit picks the highest rate at which the whole kit "
               "fits DCM2KEXO's bank; --previews writes DIR/NAME-preview.wav beside each "
               "sample.\n"
               "- The sample is padded to a multiple of 64 bytes, so that the next sample of a "
               "bank starts where it should.\n\n",
               stdout);
}

// A whole number in [low, high], and nothing else.
static bool parseInteger(const char *text, int low, int high, int &value)
{
    char *end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

static bool parseDecibels(const char *text, double &value)
{
    char *end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(parsed) || std::fabs(parsed) > 200)
        return false;
    value = parsed;
    return true;
}

static bool isOption(const char *argument, const char *name)
{
    return std::strcmp(argument, name) == 0;
}

static bool parseValue(const char *option, const char *value, Options &options)
{
    if (isOption(option, "--rate")) {
        options.rateGiven = true;
        return parseInteger(value, 0, kFastestRate, options.rate) ||
               fail("\nError, --rate takes a rate index from 0 to 15, not %s\n\n", value);
    }
    if (isOption(option, "--start"))
        return parseInteger(value, 0, kCounterMax, options.start) ||
               fail("\nError, --start takes a counter value from 0 to 127, not %s\n\n", value);
    if (isOption(option, "--end")) {
        options.endGiven = true;
        options.end = kFreeEnd;
        return isOption(value, "free") || parseInteger(value, 0, kCounterMax, options.end) ||
               fail("\nError, --end takes a counter value from 0 to 127 or free, not %s\n\n",
                    value);
    }
    if (isOption(option, "--gain"))
        return parseDecibels(value, options.gainDb) ||
               fail("\nError, --gain takes a number of dB (such as -6), not %s\n\n", value);
    if (isOption(option, "--preview"))
        options.preview = value;
    else if (isOption(option, "--out-dir"))
        options.outDir = value;
    else if (isOption(option, "--list"))
        options.list = value;
    return true;
}

// An end level the counter cannot be brought to, with the nearest that work.
static bool refuseEnd(const Options &options)
{
    int below = 0;
    int above = 0;
    nearestPossibleEnds(options.start, options.end, below, above);
    std::printf("\nError, a sample that starts at level %d cannot end at level %d: a file is "
                "whole bytes, so the counter ends a multiple of 4 from where it started, and "
                "the padding cannot hold 126 or 127 (--end free lets it end anywhere).",
                options.start, options.end);
    if (below >= 0 && above >= 0)
        std::printf(" The nearest ends that work are %d and %d.\n\n", below, above);
    else
        std::printf(" The nearest end that works is %d.\n\n", below >= 0 ? below : above);
    return false;
}

// The combinations that make no sense are refused before any work.
static bool checkOptions(Options &options)
{
    if (!options.endGiven)
        options.end = options.start;
    if (options.end != kFreeEnd && !isPossibleEnd(options.start, options.end))
        return refuseEnd(options);
    if (options.outDir == nullptr) {
        if (options.list != nullptr || options.fit || options.previews)
            return fail("\nError, %s needs --out-dir: it is for a kit of sounds.\n\n",
                        options.list != nullptr ? "--list" : options.fit ? "--fit" : "--previews");
        if (options.sounds.size() > 2)
            return fail("\nError, one input and one output only: what is %s?\n\n",
                        options.sounds[2]);
        if (options.sounds.size() < 2) {
            std::fputs("\nError, WAV2DMC needs an input and an output file.\n\n", stdout);
            return false;
        }
        options.output = options.sounds[1];
        options.sounds.resize(1);
        return true;
    }
    if (options.preview != nullptr) {
        std::fputs("\nError, --preview is for one sound: it cannot go with --out-dir (--previews "
                   "writes a preview beside each sample of a kit).\n\n",
                   stdout);
        return false;
    }
    if (options.fit && options.rateGiven) {
        std::fputs("\nError, --fit chooses the rate for the kit: it cannot go with --rate.\n\n",
                   stdout);
        return false;
    }
    if (options.sounds.empty()) {
        std::fputs("\nError, --out-dir needs at least one sound.\n\n", stdout);
        return false;
    }
    return true;
}

static bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strncmp(argument, "--", 2) != 0) {
            options.sounds.push_back(argument);
            continue;
        }
        if (isOption(argument, "--fit") || isOption(argument, "--previews")) {
            (isOption(argument, "--fit") ? options.fit : options.previews) = true;
            continue;
        }
        const bool takesValue = isOption(argument, "--rate") || isOption(argument, "--gain") ||
                                isOption(argument, "--start") || isOption(argument, "--end") ||
                                isOption(argument, "--preview") ||
                                isOption(argument, "--out-dir") || isOption(argument, "--list");
        if (!takesValue)
            return fail("\nError, unknown option %s\n\n", argument);
        if (i + 1 == argc)
            return fail("\nError, %s needs a value.\n\n", argument);
        if (!parseValue(argument, argv[++i], options))
            return false;
    }
    return checkOptions(options);
}

// One sound to one file: read, checked against the bank from its header,
// decoded, encoded, written, its preview written, then the report.
static int makeOneSample(const Options &options)
{
    const int rate = options.rate;
    Encoded encoded;
    encoded.input = options.sounds[0];
    encoded.output = options.output;
    if (options.preview != nullptr)
        encoded.preview = options.preview;
    if (!readInput(encoded) || !checkHeaderLength(encoded, rate) || !decodeInput(encoded) ||
        !resampleAt(encoded, rate) || !encode(encoded, options, rate))
        return 1;
    if (!writeFile(options.output, encoded.sample, "\n\n"))
        return 1;
    if (options.preview != nullptr &&
        !writeFile(options.preview, previewFile(encoded, options, rate), "\n\n"))
        return 1;
    printReport(encoded, options, rate);
    return 0;
}

int programMain(int argc, char **argv)
{
    if (argc < 2) {
        printUsage();
        return 0;
    }
    Options options;
    if (!parseOptions(argc, argv, options))
        return 1;
    return options.outDir == nullptr ? makeOneSample(options) : makeKit(options);
}
