// WAV2DMC: turns recorded sounds (WAV, AIFF, FLAC, whatever libsndfile
// reads) into DPCM samples for the KEXO tracker: resampled to a DMC rate,
// mapped to the output counter's range with the sound's zero at the start
// level, encoded with the least squared error the DMC allows among the paths
// that end at the chosen level, padded to a multiple of 64 bytes, and written
// safely. One sound to one file, or a whole kit into a folder with a sample
// list for DCM2KEXO.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/platform.h"
#include "audio.h"
#include "dmc_encoder.h"

// The sample bank of DCM2KEXO: its bytes, and how many samples it holds.
static const size_t kBankSize = 13568;
static const size_t kBankSamples = 63;
static const int kFastestRate = 15;

struct Options {
    std::vector<const char *> sounds; // the positional arguments
    const char *output = nullptr;     // one sound: its .dmc
    const char *preview = nullptr;
    const char *outDir = nullptr;     // a kit: its folder
    const char *list = nullptr;
    bool fit = false;
    int rate = kFastestRate;
    bool rateGiven = false;
    double gainDb = 0;
    int start = 64;
    int end = kFreeEnd;
    bool endGiven = false;
};

// A sound made into a sample, in memory until everything is ready.
struct Encoded {
    const char *input = nullptr;
    std::string output;
    Sound sound;               // the decoded sound (a kit lets its samples go once encoded)
    size_t frames = 0;         // how many it had
    std::vector<float> target; // resampled and mapped
    std::vector<uint8_t> sample;
    std::vector<int> path;
    size_t padding = 0;
};

static void printUsage()
{
    std::fputs("\nWAV2DMC: turn a recorded sound into a DPCM sample for KEXO\n\n"
               "Usage : WAV2DMC <input> <output.dmc> [--rate N] [--gain DB] [--start LEVEL] "
               "[--end LEVEL|free] [--preview FILE.wav]\n"
               "        WAV2DMC [options] --out-dir DIR [--list FILE] [--fit] <sound>...\n\n"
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
               "- --preview FILE.wav also writes what the NES plays, as a 16-bit WAV file.\n"
               "- --out-dir DIR writes DIR/NAME.dmc for each sound; --list FILE also writes a "
               "sample list for DCM2KEXO; --fit picks the highest rate at which the whole kit "
               "fits DCM2KEXO's bank.\n"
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
        if (options.list != nullptr || options.fit)
            return fail("\nError, %s needs --out-dir: it is for a kit of sounds.\n\n",
                        options.list != nullptr ? "--list" : "--fit");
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
        std::fputs("\nError, --preview is for one sound: it cannot go with --out-dir.\n\n",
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
        if (isOption(argument, "--fit")) {
            options.fit = true;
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

// The sound of one input, with its length kept for the report.
static bool readSound(Encoded &encoded)
{
    const bool read = loadSound(encoded.input, encoded.sound);
    encoded.frames = encoded.sound.samples.size();
    return read;
}

static bool resample(const Encoded &encoded, int rate, std::vector<float> &target)
{
    std::string error;
    if (!resampleTo(encoded.sound, kDmcRateHz[rate], target, error)) {
        std::printf("\nError, could not resample %s: %s\n\n", encoded.input, error.c_str());
        return false;
    }
    return true;
}

static bool checkLength(const char *input, size_t bits, int rate)
{
    const size_t bytes = paddedSize(bits);
    if (bytes <= kBankSize)
        return true;
    std::printf("\nError, %s would make a sample of %zu bytes, more than the whole bank of %zu "
                "bytes. At rate %d (%.2f Hz) a sample lasts at most %.3f s; a lower --rate holds "
                "more.\n\n",
                input, bytes, kBankSize, rate, kDmcRateHz[rate],
                static_cast<double>(kBankSize * 8) / kDmcRateHz[rate]);
    return false;
}

// Maps the resampled sound and encodes it; every refusal says why.
static bool encode(Encoded &encoded, const Options &options, int rate)
{
    std::vector<float> &target = encoded.target;
    if (target.empty()) {
        std::printf("\nError, %s is too short: it lasts less than one step at rate %d.\n\n",
                    encoded.input, rate);
        return false;
    }
    switch (mapToCounterRange(target, options.gainDb, options.start)) {
    case MapResult::ok:
        break;
    case MapResult::silent:
        return fail("\nError, %s is silent: there is nothing to encode.\n\n", encoded.input);
    case MapResult::noRoom:
        std::printf("\nError, %s goes both above and below its zero, and --start %d leaves no "
                    "room on one side of it: a start from 2 to 125 has room for both.\n\n",
                    encoded.input, options.start);
        return false;
    }
    if (!checkLength(encoded.input, target.size(), rate))
        return false;
    encoded.sample = encodeOptimal(target, options.start, &encoded.path, options.end);
    if (encoded.sample.empty()) {
        std::printf("\nError, %s is too short to get from level %d to level %d at rate %d.\n\n",
                    encoded.input, options.start, options.end, rate);
        return false;
    }
    encoded.padding = padSample(encoded.sample);
    return true;
}

// Reads a sound and makes it into a sample at `rate`.
static bool makeSample(Encoded &encoded, const Options &options, int rate)
{
    return readSound(encoded) && resample(encoded, rate, encoded.target) &&
           encode(encoded, options, rate);
}

static bool writeFile(const char *path, const std::vector<uint8_t> &bytes, const char *after)
{
    const WriteResult result = writeOutputFile(path, bytes.data(), bytes.size());
    if (result == WriteResult::ok)
        return true;
    std::printf(result == WriteResult::createFailed ? "\nError, could not open output file, %s%s"
                                                    : "\nError, could not write output file, %s%s",
                path, after);
    return false;
}

// Where the counter is after the whole file, padding included.
static int endLevel(const Encoded &encoded, int start)
{
    return decodeDmc(encoded.sample, start, encoded.sample.size() * 8).back();
}

static void printReport(const Encoded &encoded, const Options &options, int rate)
{
    const Sound &sound = encoded.sound;
    std::printf("Input: %s: %s, %d channel%s at %.0f Hz, %.3f s\n", encoded.input,
                sound.format.c_str(), sound.channels, sound.channels == 1 ? "" : "s", sound.rate,
                static_cast<double>(encoded.frames) / sound.rate);
    std::printf("DMC rate: %d (%.2f Hz), %zu steps\n", rate, kDmcRateHz[rate],
                encoded.target.size());
    float low = kCounterMax;
    float high = 0;
    for (float value : encoded.target) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    std::printf("Levels: %.0f to %.0f, the sound's zero at the start level %d\n", low, high,
                options.start);
    std::printf("Written: %s: %zu bytes, %zu of them padding to a multiple of 64\n",
                encoded.output.c_str(), encoded.sample.size(), encoded.padding);
    std::printf("Ends at level %d%s\n", endLevel(encoded, options.start),
                options.end == kFreeEnd ? " (a free end)" : "");
    if (options.preview != nullptr)
        std::printf("Preview: %s\n", options.preview);
    std::printf("Signal-to-noise ratio: %.1f dB against the resampled sound\n",
                scaleInvariantSnr(encoded.path, encoded.target));
}

// One sound to one file: written, its preview written, then the report.
static int makeOneSample(const Options &options)
{
    Encoded encoded;
    encoded.input = options.sounds[0];
    encoded.output = options.output;
    if (!makeSample(encoded, options, options.rate))
        return 1;
    if (!writeFile(options.output, encoded.sample, "\n\n"))
        return 1;
    if (options.preview != nullptr &&
        !writeFile(options.preview,
                   previewWav(encoded.path, static_cast<int>(std::lround(kDmcRateHz[options.rate]))),
                   "\n\n"))
        return 1;
    printReport(encoded, options, options.rate);
    return 0;
}

// ---- A kit of sounds ---------------------------------------------------

// The folder and the file name make the path, as the user wrote the folder:
// so the list's lines work from where WAV2DMC was run.
static std::string outputPathFor(const char *outDir, const char *input)
{
    std::string name = fileNameOf(input);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::string path = outDir;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + name + ".dmc";
}

// Names compared as a case-insensitive file system (Windows, macOS) would.
static std::string foldCase(const std::string &text)
{
    std::string folded = text;
    for (char &c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

static bool checkNames(const std::vector<Encoded> &kit)
{
    bool unique = true;
    for (size_t i = 0; i < kit.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (foldCase(kit[i].output) == foldCase(kit[j].output)) {
                std::printf("\nError, %s and %s would both be written as %s (names are compared "
                            "without regard to case, so that the kit also unpacks on Windows).\n\n",
                            kit[j].input, kit[i].input, kit[i].output.c_str());
                unique = false;
                break;
            }
        }
    }
    return unique;
}

static size_t bankTotal(const std::vector<Encoded> &kit)
{
    size_t total = 0;
    for (const Encoded &encoded : kit)
        total += encoded.sample.size();
    return total;
}

// The bank bytes of the whole kit at `rate`, from each sound's length there
// (a sample's size depends on nothing else); the targets are kept.
static bool kitSizeAt(std::vector<Encoded> &kit, int rate, size_t &total)
{
    total = 0;
    for (Encoded &encoded : kit) {
        if (!resample(encoded, rate, encoded.target))
            return false;
        total += paddedSize(encoded.target.size());
    }
    return true;
}

// The highest rate at which the kit fits the bank, with the next rate's
// total (0 at the fastest rate); each sound is left resampled to it.
static bool fitRate(std::vector<Encoded> &kit, int &rate, size_t &nextTotal)
{
    if (kit.size() > kBankSamples) {
        std::printf("\nError, the kit has %zu sounds: the bank holds %zu samples at most.\n\n",
                    kit.size(), kBankSamples);
        return false;
    }
    nextTotal = 0;
    for (rate = kFastestRate; rate >= 0; --rate) {
        size_t total = 0;
        if (!kitSizeAt(kit, rate, total))
            return false;
        if (total <= kBankSize)
            return true;
        if (rate == 0) {
            std::printf("\nError, the kit does not fit the bank at any rate: even at rate 0 "
                        "(%.2f Hz) it takes %zu bytes, more than the %zu the bank holds.\n\n",
                        kDmcRateHz[0], total, kBankSize);
            return false;
        }
        nextTotal = total;
    }
    return false;
}

// "label: a, b, c", when there are any paths.
static void printPaths(const char *label, const std::vector<std::string> &paths)
{
    if (paths.empty())
        return;
    std::string joined = paths.front();
    for (size_t i = 1; i < paths.size(); ++i)
        joined += ", " + paths[i];
    std::printf("%s: %s\n", label, joined.c_str());
}

// What a failed kit write leaves: the files it made are removed; the ones it
// had already replaced are named, since their old bytes are gone.
static void undoKit(const std::vector<std::string> &made, const std::vector<std::string> &replaced,
                    const char *madeFolder)
{
    std::vector<std::string> removed;
    for (const std::string &path : made)
        if (removePath(path.c_str()))
            removed.push_back(path);
    if (madeFolder != nullptr && removePath(madeFolder))
        removed.push_back(madeFolder);
    printPaths("Removed what this run had made", removed);
    printPaths("Already replaced, their old contents lost", replaced);
    std::fputs("\n", stdout);
}

// Writes every sample, then the list, each through the safe writer; on a
// failure undoes what it can and says what it cannot.
static bool writeKit(const std::vector<Encoded> &kit, const Options &options)
{
    const char *madeFolder = nullptr;
    if (!pathExists(options.outDir)) {
        if (!makeFolder(options.outDir))
            return fail("\nError, could not make the output folder %s\n\n", options.outDir);
        madeFolder = options.outDir;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::string list;
    for (const Encoded &encoded : kit) {
        files.emplace_back(encoded.output, encoded.sample);
        list += encoded.output + "\n";
    }
    if (options.list != nullptr)
        files.emplace_back(options.list, std::vector<uint8_t>(list.begin(), list.end()));

    std::vector<std::string> made;
    std::vector<std::string> replaced;
    for (const auto &file : files) {
        const bool existed = pathExists(file.first.c_str());
        if (!writeFile(file.first.c_str(), file.second, "\n")) {
            undoKit(made, replaced, madeFolder);
            return false;
        }
        (existed ? replaced : made).push_back(file.first);
    }
    return true;
}

static void printKitSummary(const std::vector<Encoded> &kit, const Options &options, int rate,
                            size_t nextTotal)
{
    const size_t total = bankTotal(kit);
    std::printf("\nKit: %zu sample%s, %zu bytes in the bank", kit.size(),
                kit.size() == 1 ? "" : "s", total);
    const bool fits = total <= kBankSize && kit.size() <= kBankSamples;
    if (fits)
        std::printf(": fits DCM2KEXO's bank of %zu bytes and %zu samples\n", kBankSize,
                    kBankSamples);
    else
        std::printf("\nWarning: the kit does not fit DCM2KEXO's bank of %zu bytes and %zu "
                    "samples: it will refuse the kit as one list\n",
                    kBankSize, kBankSamples);
    if (options.fit) {
        std::printf("Fitted rate: %d (%.2f Hz), ", rate, kDmcRateHz[rate]);
        if (rate == kFastestRate)
            std::printf("the fastest there is\n");
        else
            std::printf("the highest at which the kit fits: at rate %d it would take %zu bytes\n",
                        rate + 1, nextTotal);
    }
    std::printf("Play every sample at rate %d: the rate a sample is encoded at is the rate to "
                "play it at\n", rate);
    if (options.list != nullptr)
        std::printf("List: %s, %zu line%s for DCM2KEXO, run from this folder\n", options.list,
                    kit.size(), kit.size() == 1 ? "" : "s");
}

// Several sounds into a folder: every sound read and encoded before anything
// is written, then all written, then the reports and the kit's figures.
static int makeKit(const Options &options)
{
    std::vector<Encoded> kit(options.sounds.size());
    for (size_t i = 0; i < kit.size(); ++i) {
        kit[i].input = options.sounds[i];
        kit[i].output = outputPathFor(options.outDir, options.sounds[i]);
    }
    if (!checkNames(kit))
        return 1;

    size_t refused = 0;
    for (Encoded &encoded : kit) {
        if (!readSound(encoded))
            ++refused;
    }
    int rate = options.rate;
    size_t nextTotal = 0;
    if (refused == 0 && options.fit && !fitRate(kit, rate, nextTotal))
        return 1;
    // Once every sound is read (and a fitted kit resampled to its rate),
    // each is encoded, and every refusal is reported.
    if (refused == 0) {
        for (Encoded &encoded : kit) {
            const bool ready = (options.fit || resample(encoded, rate, encoded.target)) &&
                               encode(encoded, options, rate);
            if (!ready)
                ++refused;
            encoded.sound.samples = std::vector<float>();
        }
    }
    if (refused != 0) {
        std::printf("Nothing was written: %zu of %zu sounds %s refused.\n\n", refused, kit.size(),
                    refused == 1 ? "was" : "were");
        return 1;
    }

    if (!writeKit(kit, options))
        return 1;
    for (const Encoded &encoded : kit) {
        if (&encoded != &kit.front())
            std::fputs("\n", stdout);
        printReport(encoded, options, rate);
    }
    printKitSummary(kit, options, rate, nextTotal);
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
