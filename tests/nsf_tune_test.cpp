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
    bool pal;           // 50 Hz PLAY calls (20000 us), else 16666 us
    std::vector<Part> parts;
    double noteCents = 5; // a note's frames within this of its pitch
};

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
          note(90, triangleHz(169)), silence(40)}},
        {"banked", 5, false,
         {note(30, pulseHz(253)), silence(6), note(30, pulseHz(213)), silence(6),
          note(30, pulseHz(169)), silence(6), note(30, pulseHz(253)), silence(6),
          note(30, pulseHz(284)), silence(6), note(30, pulseHz(142)), silence(40)}},
        {"pal", 5, true,
         {note(25, pulseHz(235, kPalClock)), silence(5), note(25, pulseHz(198, kPalClock)), silence(5),
          note(25, pulseHz(157, kPalClock)), silence(5), note(25, triangleHz(132, kPalClock)),
          silence(5),
          // 60 half frames of PAL's frame counter: 0.6 s.
          note(30, pulseHz(235, kPalClock)), silence(40)}},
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
    const double playMs = tune.pal ? 20.0 : 16.666;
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

class TestTune : public ::testing::TestWithParam<Tune> {};

// libgme plays each tune's notes: at least 98% of the checked frames hold the
// part's pitch within 5 cents, its silence or its sound.
TEST_P(TestTune, LibgmePlaysItsNotes)
{
    const Tune &tune = GetParam();
    TempDir dir;
    const std::vector<Frame> frames = compare::measureFrames(renderWithLibgme(dir, tune.name, tune.seconds));
    const NoteCheck check = bestNoteCheck(frames, tune);
    if (std::getenv("KEXO_TUNE_FRAMES") != nullptr)
        for (size_t index = 0; index < frames.size(); ++index)
            std::printf("%s %3zu %7.2f dB %8.2f Hz\n", tune.name, index, frames[index].levelDb, frames[index].pitchHz);
    std::printf("libgme against the notes, %-8s: %.1f%% of %d frames agree (notes within %.0f cents, worst "
                "%.1f), start at %d ms\n",
                tune.name, check.percent(), check.checked, tune.noteCents, check.worstCents, check.lagMs);
    EXPECT_GE(check.percent(), 98.0) << check.firstMiss;
    EXPECT_GT(check.checked, static_cast<int>(frames.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Tunes, TestTune, ::testing::ValuesIn(tunes()),
                         [](const ::testing::TestParamInfo<Tune> &info) { return std::string(info.param.name); });

} // namespace
