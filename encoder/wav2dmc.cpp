// WAV2DMC: turns a recorded sound (WAV, AIFF, FLAC, whatever libsndfile
// reads) into a DPCM sample for the KEXO tracker: resampled to a DMC rate,
// mapped to the output counter's range, encoded with the least squared error
// the DMC allows, padded to a multiple of 64 bytes, and written safely.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/platform.h"
#include "audio.h"
#include "dmc_encoder.h"

// The whole sample bank of DCM2KEXO: no longer sample can ever be used.
static const size_t kBankSize = 13568;

struct Options {
    const char *input = nullptr;
    const char *output = nullptr;
    const char *preview = nullptr;
    int rate = 15;
    double gainDb = 0;
    int start = 64;
};

static void printUsage()
{
    std::fputs("\nWAV2DMC: turn a recorded sound into a DPCM sample for KEXO\n\n"
               "Usage : WAV2DMC <input> <output.dmc> [--rate N] [--gain DB] [--start LEVEL] "
               "[--preview FILE.wav]\n\n"
               "- <input> is a WAV, AIFF or FLAC file: any bit depth, any rate; several channels "
               "are mixed to mono.\n"
               "- --rate N is the DMC rate index, 0 (4181.71 Hz) to 15 (33143.9 Hz, the "
               "default).\n"
               "- --gain DB sets the level in dB: 0 (the default) maps the sound's peak to the "
               "full range, below 0 is quieter, above 0 clips.\n"
               "- --start LEVEL is the DMC counter when the sample starts, 0 to 127 (default "
               "64).\n"
               "- --preview FILE.wav also writes what the NES plays, as a 16-bit WAV file.\n"
               "- The sample is padded to a multiple of 64 bytes, so that the next sample of a "
               "bank starts where it should.\n\n",
               stdout);
}

static bool fail(const char *message, const char *argument)
{
    std::printf(message, argument);
    return false;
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

static bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        const bool isOption = std::strncmp(argument, "--", 2) == 0;
        if (!isOption) {
            if (options.input == nullptr)
                options.input = argument;
            else if (options.output == nullptr)
                options.output = argument;
            else
                return fail("\nError, one input and one output only: what is %s?\n\n", argument);
            continue;
        }
        const bool known = std::strcmp(argument, "--rate") == 0 ||
                           std::strcmp(argument, "--gain") == 0 ||
                           std::strcmp(argument, "--start") == 0 ||
                           std::strcmp(argument, "--preview") == 0;
        if (!known)
            return fail("\nError, unknown option %s\n\n", argument);
        if (i + 1 == argc)
            return fail("\nError, %s needs a value.\n\n", argument);
        const char *value = argv[++i];
        if (std::strcmp(argument, "--rate") == 0 && !parseInteger(value, 0, 15, options.rate))
            return fail("\nError, --rate takes a rate index from 0 to 15, not %s\n\n", value);
        if (std::strcmp(argument, "--start") == 0 && !parseInteger(value, 0, 127, options.start))
            return fail("\nError, --start takes a counter value from 0 to 127, not %s\n\n",
                        value);
        if (std::strcmp(argument, "--gain") == 0 && !parseDecibels(value, options.gainDb))
            return fail("\nError, --gain takes a number of dB (such as -6), not %s\n\n", value);
        if (std::strcmp(argument, "--preview") == 0)
            options.preview = value;
    }
    if (options.output == nullptr) {
        std::fputs("\nError, WAV2DMC needs an input and an output file.\n\n", stdout);
        return false;
    }
    return true;
}

// The whole input file, read through the platform layer (any name the
// system allows), decoded into memory.
static bool loadSound(const char *path, Sound &sound)
{
    std::vector<uint8_t> bytes;
    switch (readWholeFile(path, bytes)) {
    case ReadResult::ok:
        break;
    case ReadResult::cannotOpen:
        return fail("\nError, could not open input file %s\n\n", path);
    case ReadResult::noMemory:
        return fail("\nError, not enough memory to read %s\n\n", path);
    case ReadResult::cannotRead:
        return fail("\nError, could not read input file %s\n\n", path);
    }

    std::string error;
    const DecodeResult result = decodeSound(bytes, sound, error);
    if (result == DecodeResult::noMemory)
        return fail("\nError, not enough memory to decode %s\n\n", path);
    if (result != DecodeResult::ok) {
        std::printf("\nError, could not decode %s: %s\n\n", path, error.c_str());
        return false;
    }
    if (sound.samples.empty())
        return fail("\nError, %s holds no sound.\n\n", path);
    return true;
}

static bool checkLength(size_t bits, const Options &options)
{
    const size_t bytes = paddedSize(bits);
    if (bytes <= kBankSize)
        return true;
    const double rate = kDmcRateHz[options.rate];
    std::printf("\nError, %s would make a sample of %zu bytes, more than the whole bank of %zu "
                "bytes. At rate %d (%.2f Hz) a sample lasts at most %.3f s; a lower --rate holds "
                "more.\n\n",
                options.input, bytes, kBankSize, options.rate, rate,
                static_cast<double>(kBankSize * 8) / rate);
    return false;
}

static bool writeFile(const char *path, const std::vector<uint8_t> &bytes)
{
    const WriteResult result = writeOutputFile(path, bytes.data(), bytes.size());
    if (result == WriteResult::createFailed)
        return fail("\nError, could not open output file, %s\n\n", path);
    if (result == WriteResult::writeFailed)
        return fail("\nError, could not write output file, %s\n\n", path);
    return true;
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

    Sound sound;
    if (!loadSound(options.input, sound))
        return 1;
    std::vector<float> target;
    std::string error;
    if (!resampleTo(sound, kDmcRateHz[options.rate], target, error)) {
        std::printf("\nError, could not resample %s: %s\n\n", options.input, error.c_str());
        return 1;
    }
    if (target.empty()) {
        std::printf("\nError, %s is too short: it lasts less than one step at rate %d.\n\n",
                    options.input, options.rate);
        return 1;
    }
    if (!mapToCounterRange(target, options.gainDb)) {
        std::printf("\nError, %s is silent: there is nothing to encode.\n\n", options.input);
        return 1;
    }
    if (!checkLength(target.size(), options))
        return 1;

    std::vector<uint8_t> sample = encodeOptimal(target, options.start);
    const std::vector<int> path = decodeDmc(sample, options.start, target.size());
    const size_t padding = padSample(sample);
    if (!writeFile(options.output, sample))
        return 1;
    if (options.preview != nullptr &&
        !writeFile(options.preview,
                   previewWav(path, static_cast<int>(std::lround(kDmcRateHz[options.rate])))))
        return 1;

    std::printf("Input: %s: %s, %d channel%s at %.0f Hz, %.3f s\n", options.input,
                sound.format.c_str(), sound.channels, sound.channels == 1 ? "" : "s", sound.rate,
                static_cast<double>(sound.samples.size()) / sound.rate);
    std::printf("DMC rate: %d (%.2f Hz), %zu steps\n", options.rate, kDmcRateHz[options.rate],
                target.size());
    std::printf("Written: %s: %zu bytes, %zu of them padding to a multiple of 64\n",
                options.output, sample.size(), padding);
    if (options.preview != nullptr)
        std::printf("Preview: %s\n", options.preview);
    std::printf("Signal-to-noise ratio: %.1f dB against the resampled sound\n",
                scaleInvariantSnr(path, target));
    return 0;
}
