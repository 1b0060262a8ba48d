// The project's test tunes (tests/nsf_tunes: one per channel and mode, bank
// switching, PAL, the example template's player, a sample WAV2DMC made),
// rendered by libgme through nsf-render: each plays the notes its program
// writes, frame by frame. With NSF2WAV built, the same tunes rendered by
// NSF2WAV and by libgme agree frame by frame in pitch and level, and NSF2WAV
// plays WAV2DMC's sample as WAV2DMC's preview puts it out. Every test prints
// its agreement, so that the numbers are in the test log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "sound_compare.h"
#include "test_support.h"

namespace {

using compare::Frame;

const double kNtscClock = 39375000.0 / 22; // 1789772.7 Hz
const double kPalClock = 26601712.0 / 16;  // 1662607 Hz

double pulseHz(int period, double clock = kNtscClock) { return clock / (16.0 * (period + 1)); }
double triangleHz(int period, double clock = kNtscClock) { return clock / (32.0 * (period + 1)); }
// A sample of `bits` a cycle at a DMC rate of `cycles` CPU cycles a bit.
double dmcToneHz(int cycles, int bits) { return kNtscClock / cycles / bits; }

// What a part of a tune is heard as.
enum class Kind {
    note,    // this pitch
    silence, // nothing
    noise,   // a sound, whatever its pitch
    falling, // a pitch that never rises and falls by more than an octave
    rising,  // the other way
    steady,  // a pitch that holds, whichever it is
    any,     // a change between two of the above: not checked
};

struct Part {
    int frames; // PLAY calls
    Kind kind;
    double hz = 0;
};

Part note(int frames, double hz) { return {frames, Kind::note, hz}; }
Part silence(int frames) { return {frames, Kind::silence}; }
Part noise(int frames) { return {frames, Kind::noise}; }
Part any(int frames) { return {frames, Kind::any}; }

struct Tune {
    const char *name;
    int seconds;        // rendered
    bool pal;           // 50 Hz PLAY calls (20000 us), else 16639 us
    std::vector<Part> parts;
    double noteCents = 5; // a note's frames within this of its pitch
    // Where libgme departs from the console, in seconds of its rendering:
    // left out of the comparison with it, checked against the notes only.
    std::vector<compare::Span> libgmeDeparts = {};
    // What libgme plays there instead, for the check of its notes.
    std::vector<Part> libgmeParts = {};
};

void PrintTo(const Tune &tune, std::ostream *out) { *out << tune.name; }

std::vector<Part> pulseParts(const int (&periods)[6])
{
    return {note(30, pulseHz(periods[0])), silence(6), note(30, pulseHz(periods[1])), silence(6),
            note(30, pulseHz(periods[2])), silence(6), note(30, pulseHz(periods[3])), silence(6),
            // The envelope: 0.5 s down to nothing.
            note(24, pulseHz(periods[4])), any(10), silence(17),
            // The sweep down until it mutes (0.6 s).
            {32, Kind::falling}, any(6), silence(13),
            // The sweep up for 30 frames, then the note holds.
            {30, Kind::rising}, {10, Kind::steady}, silence(6),
            // The length counter's 0.5 s.
            note(30, pulseHz(periods[5])), silence(40)};
}

const int kPulse1[6] = {253, 213, 169, 284, 190, 320};
const int kPulse2[6] = {225, 379, 142, 268, 159, 338};

const std::vector<Tune> &tunes()
{
    static const std::vector<Tune> all = {
        {"pulse1", 7, false, pulseParts(kPulse1)},
        {"pulse2", 7, false, pulseParts(kPulse2)},
        {"triangle", 6, false,
         {note(30, triangleHz(213)), silence(6), note(30, triangleHz(169)), silence(6),
          note(30, triangleHz(142)), silence(6), note(30, triangleHz(106)), silence(6),
          note(30, triangleHz(507)), silence(6), note(30, triangleHz(63)), silence(6),
          // The linear counter's 0.4 s and 0.2 s.
          note(24, triangleHz(190)), silence(16), note(12, triangleHz(127)), silence(40)}},
        {"noise", 6, false,
         {noise(30), silence(6), noise(30), silence(6), noise(30), silence(6), noise(30), silence(6),
          noise(30), silence(6), noise(30), silence(6), noise(30), silence(6),
          // The envelope: 6 quarter frames a step, 0.375 s.
          noise(18), any(8), silence(40)}},
        {"dmc", 7, false,
         {note(60, dmcToneHz(380, 8)), silence(10),
          // Twelve plays, eleven of them started by the IRQ handler: 1.0 s.
          note(56, dmcToneHz(286, 8)), any(6), silence(8),
          // One play of 4081 bytes: 1.53 s.
          note(88, dmcToneHz(84, 32)), any(6), silence(6),
          // The triangle under the DMC's levels 0, 127 and 0.
          note(30, triangleHz(169)), note(30, triangleHz(169)), note(30, triangleHz(169)), silence(40)},
         5,
         // libgme gives an NSF no IRQ (the sample plays once), and mixes
         // the triangle without the DMC's level and 5 dB below the DMC
         // against the console's mixer (checked against the mixer's
         // formula on its own).
         {{1.15, 2.40}, {3.95, 5.60}},
         {note(60, dmcToneHz(380, 8)), silence(10), note(4, dmcToneHz(286, 8)), any(2), silence(64),
          note(88, dmcToneHz(84, 32)), any(6), silence(6), note(30, triangleHz(169)),
          note(30, triangleHz(169)), note(30, triangleHz(169)), silence(40)}},
        {"banked", 5, false,
         {note(30, pulseHz(253)), silence(6), note(30, pulseHz(213)), silence(6),
          note(30, pulseHz(169)), silence(6), note(30, pulseHz(253)), silence(6),
          note(30, pulseHz(284)), silence(6), note(30, pulseHz(142)), silence(40)}},
        {"pal", 5, true,
         {note(25, pulseHz(235, kPalClock)), silence(5), note(25, pulseHz(198, kPalClock)), silence(5),
          note(25, pulseHz(157, kPalClock)), silence(5), note(25, triangleHz(132, kPalClock)),
          silence(5),
          // 60 half frames of PAL's frame counter: 0.6 s.
          note(30, pulseHz(235, kPalClock)), silence(40)},
         5,
         // libgme weighs the triangle 3 dB below the pulses where the
         // console's mixer has them alike: its note is left out.
         {{1.78, 2.34}}},
        // The template's player loops the ROM's first sample, 16 steps up
        // and 16 down at rate 15 (54 cycles a bit), for as long as it plays.
        // It loops 1009 of the sample's 1024 bytes: the seam breaks a cycle
        // four times a second.
        {"example", 5, false, {note(290, dmcToneHz(54, 32))}, 20},
    };
    return all;
}

std::string tunePath(const std::string &name) { return std::string(KEXO_TUNE_DIR) + "/" + name + ".nsf"; }

// The tune as libgme plays it, through nsf-render.
std::vector<double> renderWithLibgme(const TempDir &dir, const std::string &name, int seconds)
{
    const RunResult result = runProgram(KEXO_NSF_RENDER,
                                        {tunePath(name), dir.file(name + "-gme.wav"), "1",
                                         std::to_string(seconds)},
                                        dir.path());
    EXPECT_EQ(0, result.exitStatus) << result.out;
    std::vector<double> samples;
    EXPECT_TRUE(compare::readWav(dir.file(name + "-gme.wav"), samples));
    return samples;
}

struct NoteCheck {
    int checked = 0;
    int agreeing = 0;
    int lagMs = 0;
    double worstCents = 0; // of the note frames
    std::string firstMiss;
    double percent() const { return checked ? 100.0 * agreeing / checked : 0; }
};

const double kSoundDb = -50;   // a sound's frames above this; silence below kSilenceDb
const double kMarginMs = 25;   // frames this near a change of part are not checked

// Checks `frames` against the tune's parts, with the tune's start `lagMs`
// into the rendering.
NoteCheck checkNotes(const std::vector<Frame> &frames, const Tune &tune, int lagMs)
{
    NoteCheck check;
    check.lagMs = lagMs;
    const double playMs = tune.pal ? 20.0 : 16.639;
    std::vector<double> starts{0};
    for (const Part &part : tune.parts)
        starts.push_back(starts.back() + part.frames * playMs);
    double previous = 0; // the last pitch of a falling or rising part
    size_t previousPart = tune.parts.size();
    std::vector<std::vector<double>> steadyPitches(tune.parts.size());
    for (size_t index = 0; index < frames.size(); ++index) {
        const double ms = (index + 0.5) * 20.0 - lagMs;
        const auto after = std::upper_bound(starts.begin(), starts.end(), ms);
        if (after == starts.begin() || after == starts.end())
            continue;
        const size_t partIndex = static_cast<size_t>(after - starts.begin()) - 1;
        if (ms - starts[partIndex] < kMarginMs || starts[partIndex + 1] - ms < kMarginMs)
            continue;
        const Part &part = tune.parts[partIndex];
        const Frame &frame = frames[index];
        bool agrees = true;
        switch (part.kind) {
        case Kind::note: {
            const double difference = frame.pitchHz > 0 ? std::fabs(compare::cents(frame.pitchHz, part.hz)) : 1e9;
            check.worstCents = std::max(check.worstCents, std::min(difference, 1200.0));
            agrees = difference <= tune.noteCents;
            break;
        }
        case Kind::silence:
            agrees = frame.levelDb <= compare::kSilenceDb;
            break;
        case Kind::noise:
            agrees = frame.levelDb > kSoundDb;
            break;
        case Kind::falling:
        case Kind::rising:
            // A frame with a step of the sweep in it may have no clear
            // pitch; those with one go the sweep's way.
            if (previousPart != partIndex)
                previous = 0;
            agrees = frame.pitchHz == 0 || previous == 0 ||
                     (part.kind == Kind::falling ? compare::cents(frame.pitchHz, previous) <= 3
                                                 : compare::cents(frame.pitchHz, previous) >= -3);
            if (frame.pitchHz > 0) {
                previous = frame.pitchHz;
                steadyPitches[partIndex].push_back(frame.pitchHz);
            }
            previousPart = partIndex;
            break;
        case Kind::steady:
            agrees = frame.pitchHz > 0;
            steadyPitches[partIndex].push_back(frame.pitchHz);
            break;
        case Kind::any:
            continue;
        }
        ++check.checked;
        if (agrees)
            ++check.agreeing;
        else if (check.firstMiss.empty())
            check.firstMiss = "frame " + std::to_string(index) + " (part " + std::to_string(partIndex) +
                              "): level " + std::to_string(frame.levelDb) + " dB, pitch " +
                              std::to_string(frame.pitchHz) + " Hz";
    }
    // A glide must cover more than an octave; a steady note must hold.
    for (size_t partIndex = 0; partIndex < tune.parts.size(); ++partIndex) {
        const std::vector<double> &pitches = steadyPitches[partIndex];
        if (pitches.size() < 2 || pitches.front() <= 0 || pitches.back() <= 0)
            continue;
        const double span = compare::cents(pitches.back(), pitches.front());
        bool holds = true;
        if (tune.parts[partIndex].kind == Kind::falling)
            holds = span < -1200;
        else if (tune.parts[partIndex].kind == Kind::rising)
            holds = span > 1200;
        else
            for (double pitch : pitches)
                holds = holds && pitch > 0 && std::fabs(compare::cents(pitch, pitches.front())) <= tune.noteCents;
        ++check.checked;
        if (holds)
            ++check.agreeing;
        else if (check.firstMiss.empty())
            check.firstMiss = "part " + std::to_string(partIndex) + ": spans " + std::to_string(span) + " cents";
    }
    return check;
}

// The tune's start in the rendering: the lag that agrees best, within 80 ms.
NoteCheck bestNoteCheck(const std::vector<Frame> &frames, const Tune &tune)
{
    NoteCheck best;
    for (int lagMs = -20; lagMs <= 80; ++lagMs) {
        const NoteCheck check = checkNotes(frames, tune, lagMs);
        if (check.agreeing > best.agreeing)
            best = check;
    }
    return best;
}

// With KEXO_TUNE_FRAMES set, every frame's level and pitch (and the second
// rendering's beside them, less its gain), to see where two disagree.
void printFrames(const char *name, const std::vector<Frame> &frames, const std::vector<Frame> &others = {},
                 double gainDb = 0)
{
    if (std::getenv("KEXO_TUNE_FRAMES") == nullptr)
        return;
    for (size_t index = 0; index < frames.size(); ++index) {
        std::printf("%s %3zu %8.2f dB %8.2f Hz", name, index, frames[index].levelDb, frames[index].pitchHz);
        if (index < others.size())
            std::printf(" | %8.2f dB %8.2f Hz", others[index].levelDb - gainDb, others[index].pitchHz);
        std::printf("\n");
    }
}

class TestTune : public ::testing::TestWithParam<Tune> {};

// libgme plays each tune's notes (as far as it goes: no IRQ for an NSF): at
// least 98% of the checked frames hold the part's pitch within 5 cents (20
// for the example's seam), its silence or its sound.
TEST_P(TestTune, LibgmePlaysItsNotes)
{
    const Tune &tune = GetParam();
    TempDir dir;
    const std::vector<Frame> frames = compare::measureFrames(renderWithLibgme(dir, tune.name, tune.seconds));
    Tune asLibgmePlaysIt = tune;
    if (!tune.libgmeParts.empty())
        asLibgmePlaysIt.parts = tune.libgmeParts;
    const NoteCheck check = bestNoteCheck(frames, asLibgmePlaysIt);
    printFrames(tune.name, frames);
    std::printf("libgme against the notes, %-8s: %.1f%% of %d frames agree (notes within %.0f cents, worst "
                "%.1f), start at %d ms\n",
                tune.name, check.percent(), check.checked, tune.noteCents, check.worstCents, check.lagMs);
    EXPECT_GE(check.percent(), 98.0) << check.firstMiss;
    EXPECT_GT(check.checked, static_cast<int>(frames.size()) / 2);
}

std::vector<double> renderWithNsf2wav(const TempDir &dir, const std::string &name, int seconds)
{
    const RunResult result = runProgram(KEXO_NSF2WAV,
                                        {tunePath(name), dir.file(name + "-nsf2wav.wav"), "--seconds",
                                         std::to_string(seconds), "--fade", "0"},
                                        dir.path());
    EXPECT_EQ(0, result.exitStatus) << result.out;
    EXPECT_EQ("", result.err);
    std::vector<double> samples;
    EXPECT_TRUE(compare::readWav(dir.file(name + "-nsf2wav.wav"), samples));
    return samples;
}

TEST_P(TestTune, Nsf2wavPlaysItsNotes)
{
    if (std::string(KEXO_NSF2WAV).empty())
        GTEST_SKIP() << "no NSF2WAV in this build";
    const Tune &tune = GetParam();
    TempDir dir;
    const std::vector<Frame> frames = compare::measureFrames(renderWithNsf2wav(dir, tune.name, tune.seconds));
    printFrames(tune.name, frames);
    const NoteCheck check = bestNoteCheck(frames, tune);
    std::printf("NSF2WAV against the notes, %-8s: %.1f%% of %d frames agree (notes within %.0f cents, worst "
                "%.1f), start at %d ms\n",
                tune.name, check.percent(), check.checked, tune.noteCents, check.worstCents, check.lagMs);
    EXPECT_GE(check.percent(), 98.0) << check.firstMiss;
}

TEST_P(TestTune, Nsf2wavAgreesWithLibgme)
{
    if (std::string(KEXO_NSF2WAV).empty())
        GTEST_SKIP() << "no NSF2WAV in this build";
    const Tune &tune = GetParam();
    TempDir dir;
    const std::vector<double> reference = compare::consoleFilters(renderWithLibgme(dir, tune.name, tune.seconds));
    const std::vector<double> ours = renderWithNsf2wav(dir, tune.name, tune.seconds);
    const compare::Tolerances tolerances;
    // Both call the first PLAY a period after INIT: they line up within
    // 100 ms (a wider search could take the example's seam, four times a
    // second, for its start).
    const compare::Agreement agreement =
        compare::compareSounds(reference, ours, NAN, tolerances, tune.libgmeDeparts, compare::kRate / 10);
    printFrames(tune.name, compare::measureFrames(reference),
                compare::measureFrames(compare::shifted(ours, agreement.lagSamples)), agreement.gainDb);
    std::printf("NSF2WAV against libgme, %-8s: %s\n", tune.name, compare::describe(agreement, tolerances).c_str());
    EXPECT_TRUE(compare::agrees(agreement));
    EXPECT_GT(agreement.frames, 50);
}

INSTANTIATE_TEST_SUITE_P(Tunes, TestTune, ::testing::ValuesIn(tunes()),
                         [](const ::testing::TestParamInfo<Tune> &info) { return std::string(info.param.name); });

bool haveNsf2wav() { return !std::string(KEXO_NSF2WAV).empty(); }

// One scale for both pulse channels: the tunes that play pulses only (the
// PAL one but for its triangle note) take the same gain against libgme,
// within 0.5 dB.
TEST(TestTunes, PulseChannelsShareOneScale)
{
    if (!haveNsf2wav())
        GTEST_SKIP() << "no NSF2WAV in this build";
    TempDir dir;
    std::vector<double> gains;
    for (const char *name : {"pulse1", "pulse2", "banked", "pal"}) {
        const std::vector<double> reference = compare::consoleFilters(renderWithLibgme(dir, name, 5));
        gains.push_back(compare::medianGainDb(reference, renderWithNsf2wav(dir, name, 5)));
        std::printf("NSF2WAV against libgme, gain of %-6s: %+.2f dB\n", name, gains.back());
    }
    const auto [low, high] = std::minmax_element(gains.begin(), gains.end());
    EXPECT_LE(*high - *low, 0.5);
}

// The console's mixer, from its documented formula: the triangle and the
// DMC share one non-linear output, so the DMC held at 127 leaves the
// triangle less room than at 0. The RMS ratio of the triangle's 32 steps
// at the two levels, against NSF2WAV's, within 0.5 dB.
double tndOutput(double triangle, double dmc)
{
    const double sum = triangle / 8227 + dmc / 22638;
    return sum > 0 ? 159.79 / (1 / sum + 100) : 0;
}

double triangleRmsUnder(double dmc)
{
    std::vector<double> steps;
    for (int step = 0; step < 32; ++step)
        steps.push_back(tndOutput(step < 16 ? 15 - step : step - 16, dmc));
    double mean = 0;
    for (double value : steps)
        mean += value / 32;
    double energy = 0;
    for (double value : steps)
        energy += (value - mean) * (value - mean) / 32;
    return std::sqrt(energy);
}

double meanLevelDb(const std::vector<Frame> &frames, double fromSeconds, double toSeconds)
{
    double power = 0;
    int count = 0;
    for (size_t index = 0; index < frames.size(); ++index) {
        const double at = index * 0.02;
        if (at >= fromSeconds && at + 0.02 <= toSeconds) {
            power += std::pow(10, frames[index].levelDb / 10);
            ++count;
        }
    }
    return count ? 10 * std::log10(power / count) : -200;
}

TEST(TestTunes, Nsf2wavMixesTheTriangleWithTheDmcLevel)
{
    if (!haveNsf2wav())
        GTEST_SKIP() << "no NSF2WAV in this build";
    const Tune &tune = *std::find_if(tunes().begin(), tunes().end(),
                                     [](const Tune &each) { return std::string(each.name) == "dmc"; });
    TempDir dir;
    const std::vector<Frame> frames = compare::measureFrames(renderWithNsf2wav(dir, tune.name, tune.seconds));
    const double start = 240 * 0.016639 + bestNoteCheck(frames, tune).lagMs / 1000.0;
    const double atZero = meanLevelDb(frames, start + 0.05, start + 0.45);
    const double atTop = meanLevelDb(frames, start + 0.55, start + 0.95);
    const double atZeroAgain = meanLevelDb(frames, start + 1.05, start + 1.45);
    const double expected = 20 * std::log10(triangleRmsUnder(127) / triangleRmsUnder(0));
    std::printf("NSF2WAV, the triangle under the DMC at 127 against 0: %+.2f dB (%+.2f dB again at 0), the "
                "mixer's formula %+.2f dB\n",
                atTop - atZero, atZeroAgain - atZero, expected);
    EXPECT_NEAR(expected, atTop - atZero, 0.5);
    EXPECT_NEAR(0, atZeroAgain - atZero, 0.2);
}

// WAV2DMC's preview of a sample and NSF2WAV's rendering of an NSF that
// plays it: the same output model, so once lined up (to a fraction of a
// sample) and scaled (the preview puts the DMC alone at 0.6 of full scale)
// they differ only by where the DMC's bit clock falls between two output
// samples, which the preview puts on one.
TEST(TestTunes, Nsf2wavPlaysWav2dmcsSampleAsItsPreview)
{
    if (!haveNsf2wav() || std::string(KEXO_PREVIEW_DIR).empty())
        GTEST_SKIP() << "no NSF2WAV or WAV2DMC in this build";
    TempDir dir;
    std::vector<double> preview;
    ASSERT_TRUE(compare::readWav(std::string(KEXO_PREVIEW_DIR) + "/tone-preview.wav", preview));
    const std::vector<double> played = renderWithNsf2wav(dir, "dmc_preview", 3);
    // The sample starts a second in: line the preview up there, to the
    // sample by their correlation within 27 ms of where their level
    // envelopes put it (the envelopes of a steady tone place it only
    // roughly), then to a twentieth of one.
    const int near = compare::bestLag(preview, played, 2 * compare::kRate);
    int lag = near;
    double bestCorrelation = -1e300;
    // A steady tone's envelope places it only to some tens of milliseconds:
    // the correlation of the samples themselves decides within 45 ms.
    for (int candidate = near - 2000; candidate <= near + 2000; ++candidate) {
        double sum = 0;
        for (size_t i = 0; i < preview.size(); ++i) {
            const long at = static_cast<long>(i) + candidate;
            if (at >= 0 && at < static_cast<long>(played.size()))
                sum += preview[i] * played[static_cast<size_t>(at)];
        }
        if (sum > bestCorrelation) {
            bestCorrelation = sum;
            lag = candidate;
        }
    }
    double bestResidual = 1e300, bestScale = 0, bestOffset = 0, worst = 0;
    for (int twentieth = -20; twentieth <= 20; ++twentieth) {
        const double offset = lag + twentieth / 20.0;
        std::vector<double> moved(preview.size(), 0.0);
        for (size_t i = 0; i < moved.size(); ++i) {
            const double at = static_cast<double>(i) + offset;
            const long base = static_cast<long>(std::floor(at));
            if (base >= 0 && base + 1 < static_cast<long>(played.size()))
                moved[i] = played[static_cast<size_t>(base)] * (1 - (at - base)) +
                           played[static_cast<size_t>(base) + 1] * (at - base);
        }
        double cross = 0, own = 0;
        for (size_t i = 0; i < moved.size(); ++i) {
            cross += preview[i] * moved[i];
            own += moved[i] * moved[i];
        }
        const double scale = own > 0 ? cross / own : 0;
        double residual = 0, largest = 0;
        for (size_t i = 0; i < moved.size(); ++i) {
            residual += (preview[i] - scale * moved[i]) * (preview[i] - scale * moved[i]);
            largest = std::max(largest, std::fabs(preview[i] - scale * moved[i]));
        }
        if (residual < bestResidual) {
            bestResidual = residual;
            bestScale = scale;
            bestOffset = offset;
            worst = largest;
        }
    }
    double energy = 0, peak = 0;
    for (double value : preview) {
        energy += value * value;
        peak = std::max(peak, std::fabs(value));
    }
    const double snr = 10 * std::log10(energy / bestResidual);
    std::printf("NSF2WAV against WAV2DMC's preview: %.1f dB signal to difference, the largest difference %.0f "
                "of a peak of %.0f, at %.2f samples, scale %.4f\n",
                snr, worst, peak, bestOffset, bestScale);
    EXPECT_GE(snr, 35.0);
}

// The console's own timing and level, on tunes of their own: NSF2WAV starts
// at rest (a silent tune is digital silence, a note starts without a
// thump), about as loud as libgme, hears what INIT plays from the first
// sample and an INIT that never returns for as long as it runs, calls PLAY
// only on its periods' boundaries (one that overruns waits for the next),
// and plays on what a PLAY that hangs plays.
double peakOf(const std::vector<double> &samples, double from, double to)
{
    double peak = 0;
    for (size_t k = static_cast<size_t>(from * compare::kRate);
         k < static_cast<size_t>(to * compare::kRate) && k < samples.size(); ++k)
        peak = std::max(peak, std::fabs(samples[k]));
    return peak;
}

double rmsDb(const std::vector<double> &samples, double from, double to)
{
    double energy = 0;
    size_t count = 0;
    for (size_t k = static_cast<size_t>(from * compare::kRate);
         k < static_cast<size_t>(to * compare::kRate) && k < samples.size(); ++k, ++count)
        energy += samples[k] * samples[k];
    return count > 0 && energy > 0 ? 10 * std::log10(energy / static_cast<double>(count) / (32768.0 * 32768.0))
                                   : -200;
}

double dbOf(double peak) { return peak > 0 ? 20 * std::log10(peak / 32768.0) : -200; }

// The start at rest and the level: the first 20 ms peak no higher than 1.1
// times the rest of the render's (a thump at the start was several times
// it), a silent tune under -60 dBFS, and the RMS within 3 dB of libgme's.
TEST(ConsoleTunes, StartAtRestAsLoudAsLibgme)
{
    if (!haveNsf2wav())
        GTEST_SKIP() << "no NSF2WAV in this build";
    TempDir dir;
    for (const char *name : {"silent", "held_pulse", "example"}) {
        const std::vector<double> ours = renderWithNsf2wav(dir, name, 5);
        const std::vector<double> libgme = renderWithLibgme(dir, name, 5);
        const double start = peakOf(ours, 0, 0.02), rest = peakOf(ours, 0.02, 5);
        const double level = rmsDb(ours, 0, 5), reference = rmsDb(libgme, 0, 5);
        std::printf("NSF2WAV, %-10s: first 20 ms peak %.0f (%.1f dBFS), the rest's %.0f; RMS %.1f dBFS, "
                    "libgme's %.1f dBFS\n",
                    name, start, dbOf(start), rest, level, reference);
        if (std::string(name) == "silent") {
            EXPECT_LT(dbOf(peakOf(ours, 0, 5)), -60) << name;
            continue;
        }
        EXPECT_LE(start, 1.1 * rest) << name;
        EXPECT_NEAR(reference, level, 3.0) << name;
    }
}

// What INIT plays: init_pcm streams 2 s of a 441 Hz square through $4011
// before it returns (heard from the first frame, then silence), and
// init_forever starts 440 Hz and never returns (heard to the end: the PLAY
// that would silence it is never called).
TEST(ConsoleTunes, InitIsHeardFromTheFirstSampleAndForAsLongAsItRuns)
{
    if (!haveNsf2wav())
        GTEST_SKIP() << "no NSF2WAV in this build";
    TempDir dir;
    struct Case {
        const char *name;
        double toneSeconds, hz;
    };
    for (const Case &c : {Case{"init_pcm", 1760 * 2029 / kNtscClock, kNtscClock / (2 * 2029)},
                          Case{"init_forever", 3, pulseHz(253)}}) {
        const std::vector<Frame> frames = compare::measureFrames(renderWithNsf2wav(dir, c.name, 3));
        int toned = 0, silent = 0, tonedFrames = 0, silentFrames = 0;
        for (size_t index = 0; index < frames.size(); ++index) {
            const double from = index * 0.02, to = from + 0.02;
            if (to <= c.toneSeconds) {
                ++tonedFrames;
                toned += frames[index].levelDb > -30 && std::fabs(compare::cents(frames[index].pitchHz, c.hz)) <= 5;
            } else if (from >= c.toneSeconds + 0.02) {
                ++silentFrames;
                silent += frames[index].levelDb <= compare::kSilenceDb;
            }
        }
        std::printf("NSF2WAV, %-12s: %d of %d frames to %.2f s at %.1f Hz, %d of %d silent after\n", c.name, toned,
                    tonedFrames, c.toneSeconds, c.hz, silent, silentFrames);
        EXPECT_EQ(tonedFrames, toned) << c.name;
        EXPECT_EQ(silentFrames, silent) << c.name;
        EXPECT_GT(tonedFrames, 95) << c.name;
    }
}

// slow_play's PLAY takes 1.51 periods and turns its note on or off first:
// each call waits for the next boundary after the last returned, so every
// second one (30.05 calls a second on NTSC's 16639 us) where calling at
// once would give 39.8. And play_hangs moves its note up an octave at the
// 60th call and loops there: the new note plays to the end.
TEST(ConsoleTunes, PlayIsCalledOnItsPeriodsBoundariesAndAHangPlaysOn)
{
    if (!haveNsf2wav())
        GTEST_SKIP() << "no NSF2WAV in this build";
    TempDir dir;
    const std::vector<double> slow = renderWithNsf2wav(dir, "slow_play", 5);
    // The note's starts, from the 1 ms level.
    std::vector<double> starts;
    bool on = false;
    const size_t block = compare::kRate / 1000;
    for (size_t at = 0; at + block <= slow.size(); at += block) {
        double energy = 0;
        for (size_t k = at; k < at + block; ++k)
            energy += slow[k] * slow[k];
        const bool loud = std::sqrt(energy / block) > 1000;
        if (loud && !on)
            starts.push_back(static_cast<double>(at) / compare::kRate);
        on = loud;
    }
    ASSERT_GE(starts.size(), 10u);
    const double callsPerSecond = 2 * (starts.size() - 1) / (starts.back() - starts.front());
    const double expected = kNtscClock / (2 * 16639e-6 * kNtscClock);
    std::printf("NSF2WAV, slow_play: %.2f PLAY calls a second (%zu starts of the note), every second period's "
                "%.2f\n",
                callsPerSecond, starts.size(), expected);
    EXPECT_NEAR(expected, callsPerSecond, 0.1);

    const std::vector<Frame> frames = compare::measureFrames(renderWithNsf2wav(dir, "play_hangs", 3));
    int before = 0, after = 0, framesBefore = 0, framesAfter = 0;
    const double hangs = 60 * 0.016639;
    for (size_t index = 0; index < frames.size(); ++index) {
        const double from = index * 0.02, to = from + 0.02;
        if (to <= hangs) {
            ++framesBefore;
            before += std::fabs(compare::cents(frames[index].pitchHz, pulseHz(253))) <= 5;
        } else if (from >= hangs) {
            ++framesAfter;
            after += std::fabs(compare::cents(frames[index].pitchHz, pulseHz(126))) <= 5;
        }
    }
    std::printf("NSF2WAV, play_hangs: %d of %d frames at %.1f Hz before the hang at %.2f s, %d of %d at %.1f Hz "
                "after it, to the end\n",
                before, framesBefore, pulseHz(253), hangs, after, framesAfter, pulseHz(126));
    EXPECT_EQ(framesBefore, before);
    EXPECT_EQ(framesAfter, after);
    EXPECT_GT(framesAfter, 95);
}

} // namespace
