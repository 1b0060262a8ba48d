#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
static void printShaping(const Shaping &shaping, const Sample &sample, int rate)
{
    if (shaping.trimmed && !shaping.trim.moves)
        std::fputs("Trimmed: nothing, the sound stays within one step of its zero throughout\n",
                   stdout);
    else if (shaping.trimmed)
        std::printf("Trimmed: %.1f ms at the start and %.1f ms at the end, where the sound stays "
                    "within one step of its zero, and a fade of %.1f ms to it at the end: %zu "
                    "bytes saved\n",
                    1000.0 * static_cast<double>(shaping.trim.head) / shaping.rate,
                    1000.0 * static_cast<double>(shaping.trim.tail) / shaping.rate,
                    1000.0 * static_cast<double>(shaping.trim.fade) / shaping.rate,
                    shaping.savedBytes);
    if (sample.uncut > sample.target.size())
        std::printf("Cut to one start: at this rate the sound lasts %.3f s, longer than the %zu "
                    "bytes one start of the DMC plays; it now lasts %.3f s, fading out over its "
                    "last %.3f s (--full-length keeps it whole)\n",
                    static_cast<double>(sample.uncut) / kDmcRateHz[rate], kLongestPlayed,
                    static_cast<double>(sample.target.size()) / kDmcRateHz[rate],
                    static_cast<double>(kCutFadeSteps) / kDmcRateHz[rate]);
}

void printReport(const SoundPlan &sound, const SoundFacts &facts, const Shaping &shaping,
                 const Sample &sample, const Options &options, int rate)
{
    const char *input = sound.input;
    std::printf("Input: %s: %s, %d channel%s at %.0f Hz, %.3f s\n", input, facts.format.c_str(),
                facts.channels, facts.channels == 1 ? "" : "s", facts.rate,
                static_cast<double>(facts.frames) / facts.rate);
    std::printf("DMC rate: %d (%.2f Hz), %zu steps\n", rate, kDmcRateHz[rate],
                sample.target.size());
    printShaping(shaping, sample, rate);
    const auto range = std::minmax_element(sample.target.begin(), sample.target.end());
    std::printf("Levels: %.0f to %.0f, the sound's zero at the start level %d\n", *range.first,
                *range.second, options.start);
    for (const Options::SoundGain &gain : options.soundGains)
        if (gain.sound == input)
            std::printf("Gain: %.1f dB, this sound's own (--gain-of), where the kit's is %.1f dB\n",
                        gain.gainDb, options.gainDb);
    const double peakDb = peakDbfs(facts);
    if (peakDb < kQuietPeakDb)
        std::printf("Note: the sound's peak is %.1f dBFS, so it was raised by %.1f dB to fill "
                    "the counter's range: a sound this quiet may be only noise or dither.\n",
                    peakDb, gainOf(options, input) - peakDb);
    std::printf("Written: %s: %zu bytes, %zu of them padding to a multiple of 64\n",
                sound.sample.c_str(), sample.bytes.size(), sample.padding);
    if (sample.bytes.size() > kLongestPlayed)
        std::printf("Note: %zu bytes is longer than the %zu bytes the NES's DMC plays from one "
                    "start (its length register counts 16 \xC3\x97 L + 1 bytes, L at most 255).\n",
                    sample.bytes.size(), kLongestPlayed);
    std::printf("Ends at level %d%s\n", endLevel(sample, options.start),
                options.end == kFreeEnd ? " (a free end)" : "");
    if (!sound.preview.empty())
        std::printf("Preview: %s (%d Hz, as an NES puts it out)\n", sound.preview.c_str(),
                    kPreviewRate);
    if (!sound.reference.empty())
        std::printf("Reference: %s (%d Hz, the sound the sample aims at, put out as the preview "
                    "is)\n",
                    sound.reference.c_str(), kPreviewRate);
    // With its mean taken away, a sound of two steps or fewer has one shape
    // only, which any path follows: there is nothing to measure.
    const double snr = scaleInvariantSnr(sample.path, sample.target);
    if (sample.target.size() <= 2)
        std::printf("Signal-to-noise ratio: not measured, the sound lasts only %zu step%s\n",
                    sample.target.size(), sample.target.size() == 1 ? "" : "s");
    else if (std::isinf(snr))
        std::fputs("Signal-to-noise ratio: no error to measure, the sample follows the resampled "
                   "sound exactly\n",
                   stdout);
    else
        std::printf("Signal-to-noise ratio: %.1f dB against the resampled sound\n", snr);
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
    std::printf("\nKit: %zu sample%s, %zu bytes in the bank", kit.size(),
                kit.size() == 1 ? "" : "s", total);
    if (totals.fits)
        std::printf(": fits DCM2KEXO's bank of %zu bytes and %zu samples\n", kBankBytes,
                    kBankSampleCount);
    else
        std::printf("\nWarning: the kit does not fit DCM2KEXO's bank of %zu bytes and %zu "
                    "samples: it will refuse the kit as one list\n",
                    kBankBytes, kBankSampleCount);
    if (options.trim)
        std::printf("Trimming saved %zu bytes of the kit\n", saved);
    const int rate = kit.front().rate;
    if (options.rates == RateChoice::fitKit) {
        std::printf("Fitted rate: %d (%.2f Hz), ", rate, kDmcRateHz[rate]);
        if (rate == kFastestRate)
            std::printf("the fastest there is\n");
        else
            std::printf("the highest at which the kit fits: at rate %d it would take %zu bytes\n",
                        rate + 1, choice.nextTotal);
        if (kit.size() > 1)
            std::printf("Largest: %s, %zu bytes, %.0f%% of the kit's bytes\n", largest->input,
                        largest->bytes, 100.0 * static_cast<double>(largest->bytes) /
                                            static_cast<double>(total));
    }
    if (longer != 0)
        std::printf("Note: %zu of the samples %s longer than the %zu bytes the NES's DMC plays "
                    "from one start\n",
                    longer, longer == 1 ? "is" : "are", kLongestPlayed);
    if (options.rates == RateChoice::fitEach) {
        double quality = 0;
        for (const KitLine &line : kit)
            quality += line.quality;
        std::printf("Rates: each sample's own, the highest sum of heard signal-to-noise ratio "
                    "within the bank: %.1f dB over the kit", quality);
        if (choice.oneRate >= 0)
            std::printf(", against %.1f dB with one rate for the kit (rate %d, as --fit "
                        "chooses)\n",
                        choice.oneRateQuality, choice.oneRate);
        else
            std::fputs(", where no one rate for the kit fits\n", stdout);
        for (const KitLine &line : kit)
            std::printf("Play %s at rate %d (%.2f Hz): heard signal-to-noise ratio %.1f dB\n",
                        line.sample, line.rate, kDmcRateHz[line.rate], line.quality);
    } else {
        std::printf("Play every sample at rate %d: the rate a sample is encoded at is the rate "
                    "to play it at\n",
                    rate);
    }
    if (options.list != nullptr)
        std::printf("List: %s, %zu line%s for DCM2KEXO, run from this folder\n", options.list,
                    kit.size(), kit.size() == 1 ? "" : "s");
}
