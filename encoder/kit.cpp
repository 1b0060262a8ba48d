// WAV2DMC's kit: several sounds into a folder, each exactly as one sound
// would be made with the same options, with a sample list for DCM2KEXO and
// the bank's figures; all of it written only once every sound is ready, and
// undone as far as it can be when a write fails.
#include "kit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../common/platform.h"
#include "sample_steps.h"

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

// The bank bytes of the whole kit at `rate`: a sample's size depends only
// on the sound's length and the rate, so the header tells it where it is
// certain; any other sound is resampled there (and keeps that target).
static bool kitSizeAt(std::vector<Encoded> &kit, int rate, size_t &total)
{
    total = 0;
    for (Encoded &encoded : kit) {
        size_t bytes = 0;
        if (!sizeFromHeader(encoded, rate, bytes)) {
            if (!resampleAt(encoded, rate))
                return false;
            bytes = paddedSize(encoded.target.size());
        }
        total += bytes;
    }
    return true;
}

static bool tooManySounds(const std::vector<Encoded> &kit)
{
    if (kit.size() <= kBankSamples)
        return false;
    std::printf("\nError, the kit has %zu sounds: the bank holds %zu samples at most.\n\n",
                kit.size(), kBankSamples);
    return true;
}

static void printNothingFits(size_t total)
{
    std::printf("\nError, the kit does not fit the bank at any rate: even at rate 0 (%.2f Hz) it "
                "takes %zu bytes, more than the %zu the bank holds.\n\n",
                kDmcRateHz[0], total, kBankSize);
}

// Before anything is decoded: a kit whose headers show that it cannot fit
// even at the slowest rate.
static bool fitsAtSlowestRate(const std::vector<Encoded> &kit)
{
    size_t total = 0;
    for (const Encoded &encoded : kit) {
        size_t bytes = 0;
        if (!sizeFromHeader(encoded, 0, bytes))
            return true;
        total += bytes;
    }
    if (total <= kBankSize)
        return true;
    printNothingFits(total);
    return false;
}

// The highest rate at which the kit fits the bank, with the next rate's
// total (0 at the fastest rate).
static bool fitRate(std::vector<Encoded> &kit, int &rate, size_t &nextTotal)
{
    nextTotal = 0;
    for (rate = kFastestRate; rate >= 0; --rate) {
        size_t total = 0;
        if (!kitSizeAt(kit, rate, total))
            return false;
        if (total <= kBankSize)
            return true;
        if (rate == 0) {
            printNothingFits(total);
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

// Writes every sample (and its preview), then the list, each through the safe writer; on a
// failure undoes what it can and says what it cannot.
static bool writeKit(const std::vector<Encoded> &kit, const Options &options, int rate)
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
        if (!encoded.preview.empty())
            files.emplace_back(encoded.preview, previewFile(encoded, options, rate));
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
    size_t longer = 0;
    for (const Encoded &encoded : kit)
        longer += encoded.sample.size() > kLongestPlayed ? 1 : 0;
    if (longer != 0)
        std::printf("Note: %zu of the samples %s longer than the %zu bytes the NES's DMC plays "
                    "from one start\n",
                    longer, longer == 1 ? "is" : "are", kLongestPlayed);
    std::printf("Play every sample at rate %d: the rate a sample is encoded at is the rate to "
                "play it at\n", rate);
    if (options.list != nullptr)
        std::printf("List: %s, %zu line%s for DCM2KEXO, run from this folder\n", options.list,
                    kit.size(), kit.size() == 1 ? "" : "s");
}

// The paths the kit writes for each sound: DIR/NAME.dmc, and beside it
// DIR/NAME-preview.wav when previews are asked for.
static std::vector<Encoded> kitOf(const Options &options)
{
    std::vector<Encoded> kit(options.sounds.size());
    for (size_t i = 0; i < kit.size(); ++i) {
        kit[i].input = options.sounds[i];
        kit[i].output = outputPathFor(options.outDir, options.sounds[i]);
        if (options.previews)
            kit[i].preview = kit[i].output.substr(0, kit[i].output.size() - 4) + "-preview.wav";
    }
    return kit;
}

// Every sound read, with what its header says of its length; refused at
// once when that shows it cannot fit the bank at the kit's rate (a fitted
// kit is measured as a whole instead). Whether every sound was read.
static bool readInputs(std::vector<Encoded> &kit, const Options &options,
                       std::vector<bool> &read)
{
    read.assign(kit.size(), false);
    for (size_t i = 0; i < kit.size(); ++i)
        read[i] = readInput(kit[i]) && (options.fit || checkHeaderLength(kit[i], options.rate));
    return std::count(read.begin(), read.end(), false) == 0;
}

// Several sounds into a folder: every sound read and encoded before anything
// is written, then all written, then the reports and the kit's figures.
int makeKit(const Options &options)
{
    std::vector<Encoded> kit = kitOf(options);
    if (!checkNames(kit) || (options.fit && tooManySounds(kit)))
        return 1;

    std::vector<bool> read;
    const bool allRead = readInputs(kit, options, read);
    if (allRead && options.fit && !fitsAtSlowestRate(kit))
        return 1;
    size_t refused = 0;
    for (size_t i = 0; i < kit.size(); ++i) {
        if (!read[i] || !decodeInput(kit[i]))
            ++refused;
    }
    int rate = options.rate;
    size_t nextTotal = 0;
    if (refused == 0 && options.fit && !fitRate(kit, rate, nextTotal))
        return 1;
    // Once every sound is read (and a fitted kit measured at its rate), each
    // is encoded, and every refusal is reported.
    if (refused == 0) {
        for (Encoded &encoded : kit) {
            if (!resampleAt(encoded, rate) || !encode(encoded, options, rate))
                ++refused;
            encoded.sound.samples = std::vector<float>();
        }
    }
    if (refused != 0) {
        std::printf("Nothing was written: %zu of %zu sounds %s refused.\n\n", refused, kit.size(),
                    refused == 1 ? "was" : "were");
        return 1;
    }

    if (!writeKit(kit, options, rate))
        return 1;
    for (const Encoded &encoded : kit) {
        if (&encoded != &kit.front())
            std::fputs("\n", stdout);
        printReport(encoded, options, rate);
    }
    printKitSummary(kit, options, rate, nextTotal);
    return 0;
}
