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

// Cuts a mapped target longer than kOneStartSteps to that length and fades
// its last kCutFadeSteps linearly towards `start`, the sound's zero, as the
// trim's fade does. Whether it was cut.
bool cutToOneStart(std::vector<float> &target, int start);
