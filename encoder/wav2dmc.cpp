// WAV2DMC: turns recorded sounds (WAV, AIFF, FLAC, whatever libsndfile
// reads) into DPCM samples for the KEXO tracker: their quiet head and tail
// trimmed, resampled to a DMC rate (the one asked for, the kit's fitted one,
// or each sample's own), mapped to the output counter's range with the
// sound's zero at the start level, cut to what one start of the DMC plays,
// encoded by a search that puts the error where the console and the ear let
// it go, among the paths that end at the chosen level, padded to a multiple
// of 64 bytes, with a preview of what the console puts out and a reference
// of what it aims at, if asked for. One sound is a kit of one with the names
// it was given; a kit goes into a folder, with a sample list for DCM2KEXO.
// Every file the run will write is planned and checked first, every sound is
// made in memory, and then all of it is written, or nothing.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/platform.h"
#include "nes_output.h"
#include "options.h"
#include "plan.h"
#include "rate_choice.h"
#include "report.h"
#include "stages.h"

namespace {

// One sound of the run, as far as it has got.
struct Work {
    SoundFile file;
    Sound sound;                // decoded, then trimmed
    SoundFacts facts;           // of the sound as decoded
    std::vector<float> whole;   // the decoded sound when trimming left some of it out
    Trim trim;
    int rate = kFastestRate;
    Target target;              // at its rate, once made
    double quality = 0;         // with --fit-each: the heard quality at its rate
    Sample sample;
    size_t savedBytes = 0;      // what trimming saved of its sample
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
// even at the slowest rate. Only a sound kept whole is as long as its header
// says.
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

// Every sound read, with its length judged from its header at the run's
// rate when the sound is kept whole (a fitted kit is judged as a whole
// instead). Which were read.
std::vector<bool> readSounds(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    std::vector<bool> read(work.size());
    const bool judged = !options.fit && !options.fitEach && !shapesLength(options);
    for (size_t i = 0; i < work.size(); ++i) {
        const char *input = plan.sounds[i].input;
        read[i] = readSoundFile(input, work[i].file) &&
                  (!judged || checkHeaderLength(input, work[i].file.header, options.rate));
    }
    return read;
}

// Every sound that was read, decoded (and its file's bytes let go), then
// trimmed unless --no-trim. The count of sounds refused, read or decoded,
// each with its reason printed.
size_t decodeSounds(const Plan &plan, const Options &options, const std::vector<bool> &read,
                    std::vector<Work> &work)
{
    size_t refused = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        // A fitted kit's sound too long for the bank is too long at rate 0.
        const int rate = options.fit || options.fitEach ? 0 : options.rate;
        Work &sound = work[i];
        const bool decoded = read[i] && decodeSoundFile(plan.sounds[i].input, sound.file.bytes,
                                                        rate, shapesLength(options), sound.sound);
        sound.file.bytes = std::vector<uint8_t>();
        if (!decoded) {
            ++refused;
            continue;
        }
        sound.facts = factsOf(sound.sound);
        if (!options.trim)
            continue;
        std::vector<float> whole = sound.sound.samples;
        sound.trim = trimSound(sound.sound.samples, sound.sound.rate,
                               gainOf(options, plan.sounds[i].input), options.start);
        if (sound.trim.head + sound.trim.tail != 0)
            sound.whole = std::move(whole);
    }
    return refused;
}

// Every sound's target at `rate`. The count refused.
size_t makeTargets(const Plan &plan, const Options &options, int rate, std::vector<Work> &work)
{
    size_t refused = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        work[i].rate = rate;
        work[i].target = Target();
        if (!makeTarget(plan.sounds[i].input, work[i].sound, options, rate, true, work[i].target))
            ++refused;
    }
    return refused;
}

// How the kit's rates were chosen, for its summary.
struct KitRates {
    bool chosen = false;  // false: the run ends here (the reason printed)
    size_t refused = 0;   // sounds refused on the way
    size_t nextTotal = 0; // --fit: the next rate's total (0 at the fastest rate)
    int oneRate = -1;     // --fit-each: the rate --fit would choose, -1 for none
    double oneRateQuality = 0;
};

// --fit: the highest rate at which the kit fits the bank, with the next
// rate's total. A sample's size is its target's, so each sound's target is
// made at each rate from the fastest down, and the last is kept.
KitRates fitOneRate(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    KitRates kit;
    for (int rate = kFastestRate; rate >= 0; --rate) {
        kit.refused = makeTargets(plan, options, rate, work);
        if (kit.refused != 0)
            return kit;
        size_t total = 0;
        for (const Work &sound : work)
            total += paddedSize(sound.target.values.size());
        if (total <= kBankBytes) {
            kit.chosen = true;
            return kit;
        }
        if (rate == 0)
            printNothingFits(total);
        kit.nextTotal = total;
    }
    return kit;
}

// One sound's sample at every rate that fits the bank, each with its heard
// quality: its preview against the sound itself (trimmed, not cut) put out
// at the fastest rate, the same reference at every rate. False, with the
// reason printed, when the sound makes no sample at all.
bool rateOptions(const char *input, const Sound &sound, const Options &options,
                 std::vector<RateOption> &rates)
{
    Target reference;
    if (!makeTarget(input, sound, options, kFastestRate, false, reference))
        return false;
    const std::vector<int16_t> heard =
        targetOutput(reference.values, options.start, kDmcRateHz[kFastestRate]);
    reference = Target();
    for (int rate = kFastestRate; rate >= 0; --rate) {
        Target target;
        Sample sample;
        if (!makeTarget(input, sound, options, rate, true, target, false) ||
            !makeSample(input, std::move(target), options, rate, sample, false))
            continue;
        const std::vector<int16_t> preview =
            nesOutput(sample.path, options.start, kDmcRateHz[rate]);
        rates.push_back({rate, sample.bytes.size(), heardSnr(preview, heard)});
    }
    if (rates.empty())
        std::printf("\nError, %s makes no sample that fits the bank at any rate.\n\n", input);
    return !rates.empty();
}

// --fit-each: each sound at every rate, then the rates of the kit with the
// highest sum of heard quality that fits the bank; and what --fit's one rate
// gives, to compare.
KitRates fitEachRate(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    KitRates kit;
    std::vector<std::vector<RateOption>> sounds(work.size());
    for (size_t i = 0; i < work.size(); ++i)
        if (!rateOptions(plan.sounds[i].input, work[i].sound, options, sounds[i]))
            ++kit.refused;
    if (kit.refused != 0)
        return kit;
    std::vector<int> rates;
    if (!chooseRates(sounds, kBankBytes, rates)) {
        size_t slowest = 0;
        for (const std::vector<RateOption> &choices : sounds)
            slowest += choices.back().bytes;
        printNothingFits(slowest);
        return kit;
    }
    for (size_t i = 0; i < work.size(); ++i) {
        work[i].rate = rates[i];
        work[i].quality = optionAt(sounds[i], rates[i])->quality;
    }
    if (oneRateForAll(sounds, kBankBytes, kit.oneRate))
        for (const std::vector<RateOption> &choices : sounds)
            kit.oneRateQuality += optionAt(choices, kit.oneRate)->quality;
    kit.chosen = true;
    return kit;
}

// The rate of each sound: the one asked for, the kit's fitted one, or each
// sample's own.
KitRates chooseKitRates(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    if (options.fit)
        return fitOneRate(plan, options, work);
    if (options.fitEach)
        return fitEachRate(plan, options, work);
    for (Work &sound : work)
        sound.rate = options.rate;
    KitRates kit;
    kit.chosen = true;
    return kit;
}

// Each sound made into a sample at its rate (its target made unless the
// rate's choice made it); its decoded sound let go. What trimming saved is
// the size its whole sound would have made less the sample's. The count
// refused.
size_t makeSamples(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    size_t refused = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        const char *input = plan.sounds[i].input;
        Work &sound = work[i];
        const bool targeted =
            !sound.target.values.empty() ||
            makeTarget(input, sound.sound, options, sound.rate, true, sound.target);
        if (!targeted || !makeSample(input, std::move(sound.target), options, sound.rate,
                                     sound.sample))
            ++refused;
        else if (!sound.whole.empty()) {
            Sound whole = sound.sound;
            whole.samples = std::move(sound.whole);
            Target untrimmed;
            if (makeTarget(input, whole, options, sound.rate, true, untrimmed, false) &&
                paddedSize(untrimmed.values.size()) > sound.sample.bytes.size())
                sound.savedBytes =
                    paddedSize(untrimmed.values.size()) - sound.sample.bytes.size();
        }
        sound.sound = Sound();
        sound.whole = std::vector<float>();
        sound.target = Target();
    }
    return refused;
}

// The files of the plan with their bytes, in the plan's order.
std::vector<OutputFile> outputFiles(const Plan &plan, const std::vector<Work> &work,
                                    const Options &options)
{
    std::vector<OutputFile> files;
    for (size_t i = 0; i < work.size(); ++i) {
        files.push_back({plan.sounds[i].sample, work[i].sample.bytes});
        if (!plan.sounds[i].preview.empty())
            files.push_back({plan.sounds[i].preview,
                             previewFile(work[i].sample, options.start, work[i].rate)});
        if (!plan.sounds[i].reference.empty())
            files.push_back({plan.sounds[i].reference,
                             referenceFile(work[i].sample, options.start, work[i].rate)});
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
    case Parsed::version:
        printVersion();
        return 0;
    case Parsed::refused:
        return 1;
    case Parsed::run:
        break;
    }
    recoverStoppedRuns(pathsOfTheRun(options));
    const Plan plan = planOutputs(options);
    const bool fitted = options.fit || options.fitEach;
    if ((fitted && tooManySounds(plan)) || !checkPlan(plan) ||
        !claimOutputs(outputPaths(plan)))
        return 1;

    std::vector<Work> work(plan.sounds.size());
    const std::vector<bool> read = readSounds(plan, options, work);
    const bool allRead = std::count(read.begin(), read.end(), false) == 0;
    if (allRead && fitted && !shapesLength(options) && !fitsAtSlowestRate(work))
        return 1;
    size_t refused = decodeSounds(plan, options, read, work);
    KitRates rates;
    if (refused == 0) {
        rates = chooseKitRates(plan, options, work);
        refused = rates.refused;
        if (refused == 0 && !rates.chosen)
            return 1;
    }
    if (refused == 0)
        refused = makeSamples(plan, options, work);
    if (refused != 0) {
        if (plan.kit)
            std::printf("Nothing was written: %zu of %zu sounds %s refused.\n\n", refused,
                        work.size(), refused == 1 ? "was" : "were");
        return 1;
    }

    if (!writeOutputs(plan, outputFiles(plan, work, options)))
        return 1;
    std::vector<KitLine> kit;
    for (size_t i = 0; i < work.size(); ++i) {
        if (i != 0)
            std::fputs("\n", stdout);
        const Shaping shaping = {options.trim, work[i].trim, work[i].facts.rate,
                                 work[i].savedBytes};
        printReport(plan.sounds[i], work[i].facts, shaping, work[i].sample, options, work[i].rate);
        kit.push_back({plan.sounds[i].input, plan.sounds[i].sample.c_str(),
                       work[i].sample.bytes.size(), work[i].rate, work[i].quality,
                       work[i].savedBytes});
    }
    if (plan.kit)
        printKitSummary(kit, options, {rates.nextTotal, rates.oneRate, rates.oneRateQuality});
    return 0;
}
