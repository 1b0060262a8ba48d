#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../common/usage_text.h"
#include "nes_output.h"


SoundFacts factsOf(const Sound &sound)
{
    SoundFacts facts;
    facts.format = sound.format;
    facts.channels = sound.channels;
    facts.rate = sound.rate;
    facts.frames = sound.samples.size();
    for (float value : sound.samples)
        facts.peak = std::max(facts.peak, std::fabs(static_cast<double>(value)));
    return facts;
}

int endLevel(const Sample &sample, int start)
{
    return decodeDmc(sample.bytes, start, sample.bytes.size() * 8).back();
}

// What trimming and the cut to one start left out.
static std::string shapingLines(const Shaping &shaping, const Sample &sample, int rate)
{
    std::string out;
    if (shaping.trimmed && !shaping.trim.moves)
        out += "Trimmed: nothing, the sound stays within one step of its zero throughout\n";
    else if (shaping.trimmed)
        out += formatMessage("Trimmed: %.1f ms at the start and %.1f ms at the end, where the sound stays "
                    "within one step of its zero, and a fade of %.1f ms to it at the end: %zu "
                    "bytes saved\n",
                    1000.0 * static_cast<double>(shaping.trim.head) / shaping.rate,
                    1000.0 * static_cast<double>(shaping.trim.tail) / shaping.rate,
                    1000.0 * static_cast<double>(shaping.trim.fade) / shaping.rate,
                    shaping.savedBytes);
    if (sample.uncut > sample.target.size())
        out += formatMessage("Cut to one start: at this rate the sound lasts %.3f s, longer than the %zu "
                    "bytes one start of the DMC plays; it now lasts %.3f s, fading out over its "
                    "last %.3f s (--full-length keeps it whole)\n",
                    static_cast<double>(sample.uncut) / kDmcRateHz[rate], kLongestPlayed,
                    static_cast<double>(sample.target.size()) / kDmcRateHz[rate],
                    static_cast<double>(kCutFadeSteps) / kDmcRateHz[rate]);
    return out;
}

void printReport(const SoundPlan &sound, const SoundFacts &facts, const Shaping &shaping,
                 const Sample &sample, const Options &options, int rate)
{
    const char *input = sound.input;
    std::string out;
    out += formatMessage("Input: %s: %s, %d channel%s at %.0f Hz, %.3f s\n", input, facts.format.c_str(),
                facts.channels, facts.channels == 1 ? "" : "s", facts.rate,
                static_cast<double>(facts.frames) / facts.rate);
    out += formatMessage("DMC rate: %d (%.2f Hz), %zu steps\n", rate, kDmcRateHz[rate],
                sample.target.size());
    out += shapingLines(shaping, sample, rate);
    const auto range = std::minmax_element(sample.target.begin(), sample.target.end());
    out += formatMessage("Levels: %.0f to %.0f, the sound's zero at the start level %d\n", *range.first,
                *range.second, options.start);
    for (const Options::SoundGain &gain : options.soundGains)
        if (gain.sound == input)
            out += formatMessage("Gain: %.1f dB, this sound's own (--gain-of), where the kit's is %.1f dB\n",
                        gain.gainDb, options.gainDb);
    const double peakDb = peakDbfs(facts);
    if (peakDb < kQuietPeakDb)
        out += formatMessage("Note: the sound's peak is %.1f dBFS, so it was raised by %.1f dB to fill "
                    "the counter's range: a sound this quiet may be only noise or dither.\n",
                    peakDb, gainOf(options, input) - peakDb);
    out += formatMessage("Written: %s: %zu bytes, %zu of them padding to a multiple of 64\n",
                sound.sample.c_str(), sample.bytes.size(), sample.padding);
    if (options.quietEnd && !sample.quiet)
        out += formatMessage("Quiet end: none, the sound ends loud and its padding is too short to "
                    "rise to level %d gently, so it ends at its start level\n",
                    quietEdge(options.start));
    if (sample.quiet)
        out += formatMessage("Quiet end: the sound's zero rises to level %d as it dies away (and "
                    "over %zu steps after it), where the padding holds the counter still "
                    "(--end LEVEL ends elsewhere)\n",
                    quietEdge(options.start), sample.rise);
    if (sample.bytes.size() > kLongestPlayed)
        out += formatMessage("Note: %zu bytes is longer than the %zu bytes the NES's DMC plays from one "
                    "start (its length register counts 16 \xC3\x97 L + 1 bytes, L at most 255).\n",
                    sample.bytes.size(), kLongestPlayed);
    out += formatMessage("Ends at level %d%s\n", endLevel(sample, options.start),
                options.end == kFreeEnd ? " (a free end)" : "");
    if (!sound.preview.empty())
        out += formatMessage("Preview: %s (%d Hz, as an NES puts it out)\n", sound.preview.c_str(),
                    kPreviewRate);
    if (!sound.reference.empty())
        out += formatMessage("Reference: %s (%d Hz, the sound the sample aims at, put out as the preview "
                    "is)\n",
                    sound.reference.c_str(), kPreviewRate);
    // With its mean taken away, a sound of two steps or fewer has one shape
    // only, which any path follows: there is nothing to measure.
    const double snr = sampleSnr(sample);
    if (sample.target.size() <= 2)
        out += formatMessage("Signal-to-noise ratio: not measured, the sound lasts only %zu step%s\n",
                    sample.target.size(), sample.target.size() == 1 ? "" : "s");
    else if (std::isinf(snr))
        out += "Signal-to-noise ratio: no error to measure, the sample follows the resampled "
                   "sound exactly\n";
    else
        out += formatMessage("Signal-to-noise ratio: %.1f dB against the resampled sound\n", snr);
    printWrapped(out);
}

KitTotals kitTotals(const std::vector<KitLine> &kit)
{
    KitTotals totals;
    totals.largest = &kit.front();
    for (const KitLine &line : kit) {
        totals.bytes += line.bytes;
        totals.saved += line.savedBytes;
        totals.longer += line.bytes > kLongestPlayed ? 1 : 0;
        if (line.bytes > totals.largest->bytes)
            totals.largest = &line;
    }
    totals.fits = totals.bytes <= kBankBytes && kit.size() <= kBankSampleCount;
    return totals;
}

void printKitSummary(const std::vector<KitLine> &kit, const Options &options,
                     const KitChoice &choice)
{
    const KitTotals totals = kitTotals(kit);
    const size_t total = totals.bytes;
    const size_t longer = totals.longer;
    const size_t saved = totals.saved;
    const KitLine *largest = totals.largest;
    std::string out;
    out += formatMessage("\nKit: %zu sample%s, %zu bytes in the bank", kit.size(),
                kit.size() == 1 ? "" : "s", total);
    if (totals.fits)
        out += formatMessage(": fits DCM2KEXO's bank of %zu bytes and %zu samples\n", kBankBytes,
                    kBankSampleCount);
    else
        out += formatMessage("\nWarning: the kit does not fit DCM2KEXO's bank of %zu bytes and %zu "
                    "samples: it will refuse the kit as one list\n",
                    kBankBytes, kBankSampleCount);
    if (!options.leftOut.empty()) {
        std::string names;
        for (const std::string &name : options.leftOut)
            names += (names.empty() ? "" : ", ") + name;
        out += formatMessage("Left out: %s, which WAV2DMC wrote beside its samples (NAME%s, "
                             "NAME%s), not recordings (rename one to take it into the kit)\n",
                             names.c_str(), kPreviewSuffix, kReferenceSuffix);
    }
    if (options.trim)
        out += formatMessage("Trimming saved %zu bytes of the kit\n", saved);
    const int rate = kit.front().rate;
    if (options.rates == RateChoice::fitKit) {
        out += formatMessage("Fitted rate: %d (%.2f Hz), ", rate, kDmcRateHz[rate]);
        if (rate == kFastestRate)
            out += formatMessage("the fastest there is\n");
        else
            out += formatMessage("the highest at which the kit fits: at rate %d it would take %zu bytes\n",
                        rate + 1, choice.nextTotal);
        if (kit.size() > 1)
            out += formatMessage("Largest: %s, %zu bytes, %.0f%% of the kit's bytes\n", largest->input,
                        largest->bytes, 100.0 * static_cast<double>(largest->bytes) /
                                            static_cast<double>(total));
    }
    if (longer != 0)
        out += formatMessage("Note: %zu of the samples %s longer than the %zu bytes the NES's DMC plays "
                    "from one start\n",
                    longer, longer == 1 ? "is" : "are", kLongestPlayed);
    if (options.rates == RateChoice::fitEach) {
        double quality = 0;
        for (const KitLine &line : kit)
            quality += line.quality;
        out += formatMessage("Rates: each sample's own, the highest sum of heard signal-to-noise ratio "
                    "within the bank: %.1f dB over the kit", quality);
        if (choice.oneRate >= 0)
            out += formatMessage(", against %.1f dB with one rate for the kit (rate %d, as --fit "
                        "chooses)\n",
                        choice.oneRateQuality, choice.oneRate);
        else
            out += ", where no one rate for the kit fits\n";
        for (const KitLine &line : kit)
            out += formatMessage("Play %s at rate %d (%.2f Hz): heard signal-to-noise ratio %.1f dB\n",
                        line.sample, line.rate, kDmcRateHz[line.rate], line.quality);
    } else {
        out += formatMessage("Play every sample at rate %d: the rate a sample is encoded at is the rate "
                    "to play it at\n",
                    rate);
    }
    if (options.list != nullptr)
        out += formatMessage("List: %s, %zu line%s for DCM2KEXO, run from this folder\n", options.list,
                    kit.size(), kit.size() == 1 ? "" : "s");
    printWrapped(out);
}
