// A sound's ends as a sample wants them, pure arithmetic on memory: its
// silent head and tail left out (the DMC can only idle there, and the bytes
// are the bank's), and a sound longer than one start of the DMC plays faded
// out to end within it.
#pragma once

#include <cstddef>
#include <vector>

#include "../common/rules.h"

// The steps of the longest sample one start of the DMC plays whole
// (kOneStartBytes, with kLongestPlayed among the rules in common/rules.h).
constexpr size_t kOneStartSteps = kOneStartBytes * 8;
// A sound cut to one start fades out over this share of what is kept.
constexpr size_t kCutFadeShare = 4;
constexpr size_t kCutFadeSteps = kOneStartSteps / kCutFadeShare;
// A trimmed sound keeps this much past its last move, fading to its zero,
// so that it ends without a click.
constexpr double kTrimFadeSeconds = 0.004;

// What trimming left out of a decoded sound, in its own frames.
struct Trim {
    bool moves = false; // false: the sound never leaves one step of its zero, and is kept whole
    size_t head = 0;
    size_t tail = 0;
    size_t fade = 0;    // the frames at its end faded to its zero
};

// The frames of the trim's fade for a sound at `rate` frames per second.
size_t trimFadeFrames(double rate);

// Leaves out of a decoded sound (full scale 1.0, at `rate` frames per
// second) its head and its tail where, mapped to the counter's range with
// `gainDb` around `start` (as mapToCounterRange maps it), it stays within
// one step of its zero: the sound begins at its first move, and keeps
// kTrimFadeSeconds past its last, faded linearly towards its zero (or fades
// its own last kTrimFadeSeconds when there is nothing after its last move):
// of a fade of F frames, frame j (from 0) is scaled by (F - j) / (F + 1). A
// sound that never moves that far, or cannot be mapped, is left as it is.
Trim trimSound(std::vector<float> &samples, double rate, double gainDb, int start);

// A sample without --end ends quietly: its sound's zero moves from the
// start level to the start's quiet edge (quietEdge) as the sound dies away,
// over kRiseSeconds along half a cosine (no corner for the console's
// high-passes to make a click of), so that its last step is at the edge
// and the padding holds it there in silence. A rise that slow is far below
// the corners of the console's high-passes, under the dying sound; it ends
// at least kRiseGapSeconds before the sound does where it can, so that what
// the high-passes make of its end has died away too. It ends on the
// earliest step at which it leaves the sound's peaks room (less one step:
// a peak of a step or less is clipped, as the DMC could hardly follow it
// anyway), which may be after the sound, on steps the padding would have
// taken anyway. Where those are too few, the whole rise is after the sound,
// faster, when they make it at least kGentlestRise times as long as the
// straight climb (which is a click). Else the sound, which ends loud, ends
// at its start level as with --end, and its padding is too short to matter
// (fewer than kGentlestRise times the climb's steps, a few milliseconds).
constexpr double kRiseSeconds = 0.030;
constexpr double kRiseGapSeconds = 0.015;
constexpr double kGentlestRise = 4;

// Moves the zero of a mapped target (as above) for a sample at `rateHz`,
// with `spare` steps of its padding free to take: whether it does (else
// the target is unchanged). `zero` receives the zero of each step, and
// `added` the steps added after the sound.
bool riseToEdge(std::vector<float> &target, int start, double rateHz, size_t spare,
                std::vector<float> &zero, size_t &added);

// Cuts a mapped target longer than kOneStartSteps to that length and fades
// its last kCutFadeSteps linearly towards `start`, the sound's zero, as the
// trim's fade does. Whether it was cut.
bool cutToOneStart(std::vector<float> &target, int start);
