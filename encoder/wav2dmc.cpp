// WAV2DMC: turns recorded sounds (WAV, AIFF, FLAC, whatever libsndfile
// reads) into DPCM samples for the KEXO tracker: resampled to a DMC rate,
// mapped to the output counter's range with the sound's zero at the start
// level, encoded by a search that puts the error where the console and the
// ear let it go, among the paths that end at the chosen level, padded to a
// multiple of 64 bytes, with a preview of what the console puts out and a
// reference of what it aims at, if asked for. One sound is a kit of one with
// the names it was given; a kit goes into a folder, with a sample list for
// DCM2KEXO. Every
// file the run will write is planned and checked first, every sound is made
// in memory, and then all of it is written, or nothing.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/platform.h"
#include "options.h"
#include "plan.h"
#include "report.h"
#include "stages.h"

namespace {

// One sound of the run, as far as it has got.
struct Work {
    SoundFile file;
    Sound sound;
    SoundFacts facts;
    std::vector<float> resampled; // at the run's rate, once known
    Sample sample;
};

bool tooManySounds(const Plan &plan)
{
    if (plan.sounds.size() <= kBankSampleCount)
        return false;
    std::printf("\nError, the kit has %zu sounds: the bank holds %zu samples at most.\n\n",
                plan.sounds.size(), kBankSampleCount);
    return true;
}

void printNothingFits(size_t total)
{
    std::printf("\nError, the kit does not fit the bank at any rate: even at rate 0 (%.2f Hz) it "
                "takes %zu bytes, more than the %zu the bank holds.\n\n",
                kDmcRateHz[0], total, kBankBytes);
}

// Before anything is decoded: a kit whose headers show that it cannot fit
// even at the slowest rate.
bool fitsAtSlowestRate(const std::vector<Work> &work)
{
    size_t total = 0;
    for (const Work &sound : work) {
        size_t bytes = 0;
        if (!sizeFromHeader(sound.file.header, 0, bytes))
            return true;
        total += bytes;
    }
    if (total <= kBankBytes)
        return true;
    printNothingFits(total);
    return false;
}

// The highest rate at which the kit fits the bank, with the next rate's
// total (0 at the fastest rate). A sample's size depends only on the
// sound's length and the rate, so the header tells it where it is certain;
// any other sound is resampled to that rate, and the last resampling of each
// is kept as its target.
bool fitRate(const Plan &plan, std::vector<Work> &work, int &rate, size_t &nextTotal)
{
    nextTotal = 0;
    for (rate = kFastestRate; rate >= 0; --rate) {
        size_t total = 0;
        for (size_t i = 0; i < work.size(); ++i) {
            size_t bytes = 0;
            work[i].resampled.clear();
            if (!sizeFromHeader(work[i].file.header, rate, bytes)) {
                if (!resampleSound(plan.sounds[i].input, work[i].sound, rate, work[i].resampled))
                    return false;
                bytes = paddedSize(work[i].resampled.size());
            }
            total += bytes;
        }
        if (total <= kBankBytes)
            return true;
        if (rate == 0) {
            printNothingFits(total);
            return false;
        }
        nextTotal = total;
    }
    return false;
}

// Every sound read, with its length judged from its header at the run's
// rate (a fitted kit is judged as a whole instead). Which were read.
std::vector<bool> readSounds(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    std::vector<bool> read(work.size());
    for (size_t i = 0; i < work.size(); ++i) {
        const char *input = plan.sounds[i].input;
        read[i] = readSoundFile(input, work[i].file) &&
                  (options.fit || checkHeaderLength(input, work[i].file.header, options.rate));
    }
    return read;
}

// Every sound that was read, decoded (and its file's bytes let go). The
// count of sounds refused, read or decoded, each with its reason printed.
size_t decodeSounds(const Plan &plan, const Options &options, const std::vector<bool> &read,
                    std::vector<Work> &work)
{
    size_t refused = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        // A fitted kit's sound too long for the bank is too long at rate 0.
        const int rate = options.fit ? 0 : options.rate;
        const bool decoded = read[i] && decodeSoundFile(plan.sounds[i].input, work[i].file.bytes,
                                                        rate, work[i].sound);
        work[i].file.bytes = std::vector<uint8_t>();
        if (!decoded)
            ++refused;
        else
            work[i].facts = factsOf(work[i].sound);
    }
    return refused;
}

// Each sound resampled (unless --fit already did) and made into a sample;
// its decoded sound let go. The count refused.
size_t makeSamples(const Plan &plan, const Options &options, int rate, std::vector<Work> &work)
{
    size_t refused = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        const char *input = plan.sounds[i].input;
        Work &sound = work[i];
        const bool resampled = !sound.resampled.empty() ||
                               resampleSound(input, sound.sound, rate, sound.resampled);
        if (!resampled || !makeSample(input, std::move(sound.resampled), options, rate, sound.sample))
            ++refused;
        sound.sound = Sound();
        sound.resampled = std::vector<float>();
    }
    return refused;
}

// The files of the plan with their bytes, in the plan's order.
std::vector<OutputFile> outputFiles(const Plan &plan, const std::vector<Work> &work,
                                    const Options &options, int rate)
{
    std::vector<OutputFile> files;
    for (size_t i = 0; i < work.size(); ++i) {
        files.push_back({plan.sounds[i].sample, work[i].sample.bytes});
        if (!plan.sounds[i].preview.empty())
            files.push_back(
                {plan.sounds[i].preview, previewFile(work[i].sample, options.start, rate)});
        if (!plan.sounds[i].reference.empty())
            files.push_back(
                {plan.sounds[i].reference, referenceFile(work[i].sample, options.start, rate)});
    }
    if (!plan.list.empty()) {
        const std::string list = listText(plan);
        files.push_back({plan.list, std::vector<uint8_t>(list.begin(), list.end())});
    }
    return files;
}

bool writeOutputs(const Plan &plan, const std::vector<OutputFile> &files)
{
    WriteFailure failure;
    const WriteResult result = writeAllOrNothing(plan.folders, files, failure);
    if (result == WriteResult::ok)
        return true;
    const bool isFolder = std::find(plan.folders.begin(), plan.folders.end(), failure.path) !=
                          plan.folders.end();
    if (isFolder)
        std::printf("\nError, could not make the output folder %s\n", failure.path.c_str());
    else
        std::printf(result == WriteResult::createFailed ? "\nError, could not open output file, %s\n"
                                                        : "\nError, could not write output file, %s\n",
                    failure.path.c_str());
    if (!failure.unrestored.empty()) {
        // The undo itself failed: say which files are not as they were.
        std::fputs("Could not restore", stdout);
        for (size_t i = 0; i < failure.unrestored.size(); ++i)
            std::printf("%s %s", i == 0 ? "" : ",", failure.unrestored[i].c_str());
        std::fputs(". The record of the run's moves is kept beside them: the next run of any of "
                   "the KEXO tools there tries the undo again.\n\n",
                   stdout);
        return false;
    }
    std::fputs(files.size() + plan.folders.size() > 1
                   ? "Nothing was written: every file is as it was before the run.\n\n"
                   : "\n",
               stdout);
    return false;
}

// Every file the run reads or writes, for the repair of what stopped runs
// left in their folders.
std::vector<std::string> pathsOfTheRun(const Options &options)
{
    std::vector<std::string> paths(options.sounds.begin(), options.sounds.end());
    for (const char *path : {options.output, options.preview, options.reference, options.list})
        if (path != nullptr)
            paths.push_back(path);
    if (options.outDir != nullptr)
        paths.push_back(pathInFolder(options.outDir, "sample.dmc"));
    return paths;
}

} // namespace

int programMain(int argc, char **argv)
{
    Options options;
    switch (parseOptions(argc, argv, options)) {
    case Parsed::usage:
        printUsage();
        return 0;
    case Parsed::refused:
        return 1;
    case Parsed::run:
        break;
    }
    recoverStoppedRuns(pathsOfTheRun(options));
    const Plan plan = planOutputs(options);
    if ((options.fit && tooManySounds(plan)) || !checkPlan(plan) ||
        !claimOutputs(outputPaths(plan)))
        return 1;

    std::vector<Work> work(plan.sounds.size());
    const std::vector<bool> read = readSounds(plan, options, work);
    const bool allRead = std::count(read.begin(), read.end(), false) == 0;
    if (allRead && options.fit && !fitsAtSlowestRate(work))
        return 1;
    size_t refused = decodeSounds(plan, options, read, work);
    int rate = options.rate;
    size_t nextTotal = 0;
    if (refused == 0 && options.fit && !fitRate(plan, work, rate, nextTotal))
        return 1;
    if (refused == 0)
        refused = makeSamples(plan, options, rate, work);
    if (refused != 0) {
        if (plan.kit)
            std::printf("Nothing was written: %zu of %zu sounds %s refused.\n\n", refused,
                        work.size(), refused == 1 ? "was" : "were");
        return 1;
    }

    if (!writeOutputs(plan, outputFiles(plan, work, options, rate)))
        return 1;
    std::vector<KitLine> kit;
    for (size_t i = 0; i < work.size(); ++i) {
        if (i != 0)
            std::fputs("\n", stdout);
        printReport(plan.sounds[i], work[i].facts, work[i].sample, options, rate);
        kit.push_back({plan.sounds[i].input, work[i].sample.bytes.size()});
    }
    if (plan.kit)
        printKitSummary(kit, options, rate, nextTotal);
    return 0;
}
