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
// made in memory, and then all of it is written, or nothing; a run refused
// after the check writes only its JSON report, if one was asked for. Every
// refusal is a value that main prints.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../common/platform.h"
#include "nes_output.h"
#include "options.h"
#include "plan.h"
#include "rate_choice.h"
#include "report.h"
#include "report_json.h"
#include "stages.h"

namespace {

// One sound of the run, as far as it has got.
struct Work {
    SoundFile file;
    bool read = false;          // its file read (and, when judged so, its header's length fits)
    Sound sound;                // decoded, then trimmed
    SoundFacts facts;           // of the sound as decoded
    std::vector<float> whole;   // the decoded sound when trimming left some of it out
    Trim trim;
    int rate = kFastestRate;
    std::optional<Target> target; // at its rate, once a rate's choice has made it
    double quality = 0;         // with --fit-each: the heard quality at its rate
    Sample sample;
    size_t savedBytes = 0;      // what trimming saved of its sample
};

Refusal tooManySounds(const Plan &plan)
{
    if (plan.sounds.size() <= kBankSampleCount)
        return Refusal();
    return Refusal(Refusal::Kind::doesNotFit, formatMessage(
        "\nError, the kit has %zu sounds: the bank holds %zu samples at most.\n\n",
        plan.sounds.size(), kBankSampleCount));
}

Refusal nothingFits(size_t total)
{
    return Refusal(Refusal::Kind::doesNotFit,
                   formatMessage("\nError, the kit does not fit the bank at any rate: even at rate "
                                 "0 (%.2f Hz) it takes %zu bytes, more than the %zu the bank "
                                 "holds.\n\n",
                                 kDmcRateHz[0], total, kBankBytes));
}

// Before anything is decoded: a kit whose headers show that it cannot fit
// even at the slowest rate. Only a sound kept whole is as long as its header
// says.
Refusal checkFitsAtSlowestRate(const std::vector<Work> &work)
{
    size_t total = 0;
    for (const Work &sound : work) {
        size_t bytes = 0;
        if (!sizeFromHeader(sound.file.header, 0, bytes))
            return Refusal();
        total += bytes;
    }
    return total <= kBankBytes ? Refusal() : nothingFits(total);
}

// Every sound read, with its length judged from its header first: at the
// run's rate when the sound is kept whole (a kit whose rates are fitted is
// judged as a whole instead), and against what decoding reads of a sound
// when it is trimmed or cut. The sounds refused, in the plan's order.
SoundRefusals readSounds(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    SoundRefusals refused;
    const bool judged = !fitsRates(options) && !shapesLength(options);
    for (size_t i = 0; i < work.size(); ++i) {
        const char *input = plan.sounds[i].input;
        // A length the header settles is judged before the file is read
        // whole: a sound of minutes is refused at once.
        const SoundLength header = readSoundHeader(input);
        Refusal refusal = shapesLength(options) ? checkHeaderReadable(input, header)
                          : judged              ? checkHeaderLength(input, header, options.rate)
                                                : Refusal();
        if (!refusal)
            refusal = readSoundFile(input, work[i].file);
        work[i].read = !refusal;
        if (refusal)
            refused.push_back({&plan.sounds[i], std::move(refusal)});
    }
    return refused;
}

// Every sound that was read, decoded (and its file's bytes let go), then
// trimmed unless --no-trim. The sounds refused in decoding.
SoundRefusals decodeSounds(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    SoundRefusals refused;
    for (size_t i = 0; i < work.size(); ++i) {
        const int rate = slowestRate(options);
        Work &sound = work[i];
        if (!sound.read) {
            sound.file.bytes = std::vector<uint8_t>();
            continue;
        }
        Refusal refusal = decodeSoundFile(plan.sounds[i].input, sound.file.bytes, rate,
                                          shapesLength(options), sound.sound);
        sound.file.bytes = std::vector<uint8_t>();
        if (refusal) {
            refused.push_back({&plan.sounds[i], std::move(refusal)});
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

// Every sound's target at `rate`. The sounds refused.
SoundRefusals makeTargets(const Plan &plan, const Options &options, int rate,
                          std::vector<Work> &work)
{
    SoundRefusals refused;
    for (size_t i = 0; i < work.size(); ++i) {
        work[i].rate = rate;
        work[i].target.emplace();
        if (Refusal refusal = makeTarget(plan.sounds[i].input, work[i].sound, options, rate,
                                         true, *work[i].target))
            refused.push_back({&plan.sounds[i], std::move(refusal)});
    }
    return refused;
}

// How the kit's rates were chosen, for its summary.
struct KitRates {
    Refusal refusal;       // of the kit as a whole, when no rates fit: the run ends here
    SoundRefusals refused; // sounds refused on the way
    size_t nextTotal = 0;  // --fit: the next rate's total (0 at the fastest rate)
    int oneRate = -1;      // --fit-each: the rate --fit would choose, -1 for none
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
        if (!kit.refused.empty())
            return kit;
        size_t total = 0;
        for (const Work &sound : work)
            total += paddedSize(sound.target->values.size());
        if (total <= kBankBytes)
            return kit;
        if (rate == 0)
            kit.refusal = nothingFits(total);
        kit.nextTotal = total;
    }
    return kit;
}

// One sound's sample at every rate that fits the bank, each with its heard
// quality: its preview against the sound itself (trimmed, not cut) put out
// at the fastest rate, the same reference at every rate. A refusal when the
// sound makes no sample at all.
Refusal rateOptions(const char *input, const Sound &sound, const Options &options,
                    std::vector<RateOption> &rates)
{
    Target reference;
    // The sound itself: a quiet ending's rise is not the sound's.
    Options itself = options;
    itself.quietEnd = false;
    if (Refusal refusal = makeTarget(input, sound, itself, kFastestRate, false, reference))
        return refusal;
    const std::vector<int16_t> heard =
        targetOutput(reference.values, options.start, kDmcRateHz[kFastestRate]);
    reference = Target();
    for (int rate = kFastestRate; rate >= 0; --rate) {
        Target target;
        Sample sample;
        // A rate the sound makes no sample at is left out, not refused.
        if (makeTarget(input, sound, options, rate, true, target) ||
            makeSample(input, std::move(target), options, rate, sample))
            continue;
        const std::vector<int16_t> preview =
            nesOutput(sample.path, options.start, kDmcRateHz[rate]);
        rates.push_back({rate, sample.bytes.size(), heardSnr(preview, heard)});
    }
    if (rates.empty())
        return Refusal(Refusal::Kind::doesNotFit, formatMessage(
            "\nError, %s makes no sample that fits the bank at any rate.\n\n", input));
    return Refusal();
}

// --fit-each: each sound at every rate, then the rates of the kit with the
// highest sum of heard quality that fits the bank; and what --fit's one rate
// gives, to compare.
KitRates fitEachRate(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    KitRates kit;
    std::vector<std::vector<RateOption>> sounds(work.size());
    for (size_t i = 0; i < work.size(); ++i) {
        if (Refusal refusal = rateOptions(plan.sounds[i].input, work[i].sound, options, sounds[i]))
            kit.refused.push_back({&plan.sounds[i], std::move(refusal)});
    }
    if (!kit.refused.empty())
        return kit;
    std::vector<int> rates;
    if (!chooseRates(sounds, kBankBytes, rates)) {
        size_t slowest = 0;
        for (const std::vector<RateOption> &choices : sounds)
            slowest += choices.back().bytes;
        kit.refusal = nothingFits(slowest);
        return kit;
    }
    for (size_t i = 0; i < work.size(); ++i) {
        work[i].rate = rates[i];
        work[i].quality = optionAt(sounds[i], rates[i])->quality;
    }
    if (oneRateForAll(sounds, kBankBytes, kit.oneRate))
        for (const std::vector<RateOption> &choices : sounds)
            kit.oneRateQuality += optionAt(choices, kit.oneRate)->quality;
    return kit;
}

// The rate of each sound: the one asked for, the kit's fitted one, or each
// sample's own.
KitRates chooseKitRates(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    switch (options.rates) {
    case RateChoice::fitKit:
        return fitOneRate(plan, options, work);
    case RateChoice::fitEach:
        return fitEachRate(plan, options, work);
    case RateChoice::given:
        break;
    }
    for (Work &sound : work)
        sound.rate = options.rate;
    return KitRates();
}

// Each sound made into a sample at its rate (its target made unless the
// rate's choice made it); its decoded sound let go. What trimming saved is
// the size its whole sound would have made less the sample's. The sounds
// refused.
SoundRefusals makeSamples(const Plan &plan, const Options &options, std::vector<Work> &work)
{
    SoundRefusals refused;
    for (size_t i = 0; i < work.size(); ++i) {
        const char *input = plan.sounds[i].input;
        Work &sound = work[i];
        Refusal refusal;
        if (!sound.target) {
            sound.target.emplace();
            refusal = makeTarget(input, sound.sound, options, sound.rate, true, *sound.target);
        }
        if (!refusal)
            refusal = makeSample(input, std::move(*sound.target), options, sound.rate,
                                 sound.sample);
        if (refusal) {
            refused.push_back({&plan.sounds[i], std::move(refusal)});
        } else if (!sound.whole.empty()) {
            Sound whole = sound.sound;
            whole.samples = std::move(sound.whole);
            Target untrimmed;
            if (!makeTarget(input, whole, options, sound.rate, true, untrimmed) &&
                paddedSize(untrimmed.values.size()) > sound.sample.bytes.size())
                sound.savedBytes =
                    paddedSize(untrimmed.values.size()) - sound.sample.bytes.size();
        }
        sound.sound = Sound();
        sound.whole = std::vector<float>();
        sound.target.reset();
    }
    return refused;
}

// What each sample of the run came to, for the reports.
std::vector<SampleOutcome> outcomesOf(const Plan &plan, const std::vector<Work> &work,
                                      const Options &options)
{
    std::vector<SampleOutcome> outcomes;
    for (size_t i = 0; i < work.size(); ++i)
        outcomes.push_back({&plan.sounds[i], work[i].facts,
                            {options.trim, work[i].trim, work[i].facts.rate, work[i].savedBytes},
                            &work[i].sample, work[i].rate, work[i].quality});
    return outcomes;
}

// The files of the plan with their bytes, in the plan's order; `report` is
// the JSON report's text.
std::vector<OutputFile> outputFiles(const Plan &plan, const std::vector<Work> &work,
                                    const Options &options, const std::string &report)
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
    if (!plan.reportJson.empty())
        files.push_back({plan.reportJson, std::vector<uint8_t>(report.begin(), report.end())});
    return files;
}

// The refusal of a write that failed: the file or folder it failed at, with
// the system's reason, and what the undo left (every file as it was, or
// those it could not put back).
Refusal writeRefusal(const Plan &plan, const WriteResult &failure, size_t fileCount)
{
    const bool isFolder = std::find(plan.folders.begin(), plan.folders.end(), failure.path) !=
                          plan.folders.end();
    const char *what = isFolder ? "make the output folder "
                       : failure.status == WriteStatus::createFailed ? "open output file, "
                                                                     : "write output file, ";
    std::string message =
        "\nError, could not " + (what + failure.path) + becauseOf(failure.systemError) + "\n";
    if (!failure.unrestored.empty()) {
        // The undo itself failed: say which files are not as they were.
        message += "Could not restore";
        for (size_t i = 0; i < failure.unrestored.size(); ++i)
            message += (i == 0 ? " " : ", ") + failure.unrestored[i];
        message += ". The record of the run's moves is kept beside them: the next run of any of "
                   "the KEXO tools there tries the undo again.\n\n";
    } else {
        message += fileCount + plan.folders.size() > 1
                       ? "Nothing was written: every file is as it was before the run.\n\n"
                       : "\n";
    }
    return Refusal(Refusal::Kind::outputUnwritable, message, failure.systemError);
}

// A refused run, as one refusal: its JSON report, when one was asked for,
// written alone, telling of the refusals; then every refusal's message in
// turn, the report's own write when it failed, and for a kit whose sounds
// were refused, how many were and what was written. Of the kind of the
// first refusal.
Refusal refusedRun(const Plan &plan, const SoundRefusals &refused)
{
    WriteResult written;
    if (!plan.reportJson.empty()) {
        const std::string report = refusalReportJson(refused);
        written = writeAllOrNothing(
            {}, {{plan.reportJson, std::vector<uint8_t>(report.begin(), report.end())}});
    }
    Refusal run = refused.front().refusal;
    run.message.clear();
    size_t sounds = 0;
    for (const SoundRefusal &each : refused) {
        run.message += each.refusal.message;
        sounds += each.sound != nullptr ? 1 : 0;
    }
    if (!written.ok())
        run.message += writeRefusal(plan, written, 1).message;
    run.message += written.notes;
    if (!plan.kit || sounds == 0)
        return run;
    const char *were = sounds == 1 ? "was" : "were";
    if (!plan.reportJson.empty() && written.ok())
        run.message += formatMessage("Only the report %s was written: %zu of %zu sounds %s "
                                     "refused.\n\n",
                                     plan.reportJson.c_str(), sounds, plan.sounds.size(), were);
    else
        run.message += formatMessage("Nothing was written: %zu of %zu sounds %s refused.\n\n",
                                     sounds, plan.sounds.size(), were);
    return run;
}

// Every file the run reads or writes, for the repair of what stopped runs
// left in their folders.
std::vector<std::string> pathsOfTheRun(const Options &options)
{
    std::vector<std::string> paths(options.sounds.begin(), options.sounds.end());
    for (const std::string &path : {options.output, options.preview, options.reference})
        if (!path.empty())
            paths.push_back(path);
    for (const char *path : {options.list, options.reportJson})
        if (path != nullptr)
            paths.push_back(path);
    if (options.outDir != nullptr)
        paths.push_back(pathInFolder(options.outDir, "sample.dmc"));
    return paths;
}

} // namespace

int programMain(int argc, char **argv)
{
    Arguments arguments;
    const Parsed parsed = parseArguments(argc, argv, arguments);
    switch (parsed.asked) {
    case Parsed::usage:
        printUsage(argc > 1);
        return 0;
    case Parsed::version:
        printVersion();
        return 0;
    case Parsed::refused:
        return refuse(parsed.refusal);
    case Parsed::run:
        break;
    }
    Options options;
    if (Refusal refusal = resolveOptions(arguments, options))
        return refuse(refusal);
    std::fputs(recoverStoppedRuns(pathsOfTheRun(options)).c_str(), stdout);
    const Plan plan = planOutputs(options);
    const bool fitted = fitsRates(options);
    if (fitted) {
        if (Refusal refusal = tooManySounds(plan))
            return refuse(refusal);
    }
    if (Refusal refusal = checkPlan(plan))
        return refuse(refusal);
    if (Refusal refusal = claimOutputs(plan.folders, outputPaths(plan)))
        return refuse(refusal);

    // From here on a refused run writes its JSON report, and only that.
    std::vector<Work> work(plan.sounds.size());
    SoundRefusals refused = readSounds(plan, options, work);
    if (refused.empty() && fitted && !shapesLength(options)) {
        if (Refusal refusal = checkFitsAtSlowestRate(work))
            return refuse(refusedRun(plan, {{nullptr, std::move(refusal)}}));
    }
    for (SoundRefusal &decoding : decodeSounds(plan, options, work))
        refused.push_back(std::move(decoding));
    KitRates rates;
    if (refused.empty()) {
        rates = chooseKitRates(plan, options, work);
        refused = std::move(rates.refused);
        if (refused.empty() && rates.refusal)
            return refuse(refusedRun(plan, {{nullptr, std::move(rates.refusal)}}));
    }
    if (refused.empty())
        refused = makeSamples(plan, options, work);
    if (!refused.empty())
        return refuse(refusedRun(plan, refused));

    const std::vector<SampleOutcome> outcomes = outcomesOf(plan, work, options);
    const KitChoice choice = {rates.nextTotal, rates.oneRate, rates.oneRateQuality};
    const std::string report =
        plan.reportJson.empty() ? std::string() : reportJson(plan, outcomes, options, choice);
    const std::vector<OutputFile> files = outputFiles(plan, work, options, report);
    const WriteResult written = writeAllOrNothing(plan.folders, files);
    if (!written.ok())
        return refuse(writeRefusal(plan, written, files.size()));
    std::fputs(written.notes.c_str(), stdout);
    std::vector<KitLine> kit;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (i != 0)
            std::fputs("\n", stdout);
        const SampleOutcome &outcome = outcomes[i];
        printReport(*outcome.sound, outcome.facts, outcome.shaping, *outcome.sample, options,
                    outcome.rate);
        kit.push_back({outcome.sound->input, outcome.sound->sample.c_str(),
                       outcome.sample->bytes.size(), outcome.rate, outcome.quality,
                       outcome.shaping.savedBytes});
    }
    if (plan.kit)
        printKitSummary(kit, options, choice);
    return 0;
}
