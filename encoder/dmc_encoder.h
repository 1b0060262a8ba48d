// The NES DMC as WAV2DMC models it, and the encoders. Everything here works
// on memory: a sound already resampled to the DMC rate and mapped to the
// output counter's range (0..127) becomes sample bytes, and bytes become the
// counter's path again.
//
// The counter is 7 bits wide. Each bit of a sample, least significant bit of
// each byte first, moves it up by 2 (a 1) or down by 2 (a 0); a step that
// would leave 0..127 is not taken. So the counter's lowest bit never
// changes, and it moves over 64 levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../common/rules.h"

// The counter's range (kCounterMax) and the NTSC DMC's rates (kDmcRateHz)
// are among the rules in common/rules.h.
constexpr int kLevels = 64;

// A sample starts on a 64-byte boundary (kSampleAlignment); WAV2DMC pads
// every sample to a multiple of it with kPaddingByte.

// A step of the counter, and how far the start level must be from an edge of
// 0..127 for a sound to go that way at all.
constexpr int kStep = 2;

enum class MapResult {
    ok,
    silent,  // nothing to map
    noRoom,  // the sound goes both ways, but the start is at an edge
};

// Maps a sound (full scale 1.0) to the counter's range with its zero at the
// start level, so that a sample starts without a jump: at 0 dB with the
// largest scale at which both its highest and its lowest value fit in 0..127
// around `start`; quieter below, clipped above. A start less than one step
// from an edge (0, 1, 126, 127) leaves no room on that side: noRoom, unless
// the sound never goes that way. The sound is unchanged unless ok.
MapResult mapToCounterRange(std::vector<float> &sound, double gainDb, int start);

// The scale that mapping gives the sound (counter units per full scale),
// gain included; the result is as mapToCounterRange's.
MapResult counterScale(const std::vector<float> &sound, double gainDb, int start, double &scale);

// The end level that leaves the path free: wherever the search finds best.
constexpr int kFreeEnd = -1;

// Whether a sample that starts at `start` can be made to end at `end`,
// whatever the sound: the counter's lowest bit never changes; a file is whole
// bytes, an even number of steps of 2, so away from the edges the counter
// ends a multiple of 4 from where it started; and the padding, 0x55, holds
// every level but 126 and 127 (its up step is not taken there).
bool isPossibleEnd(int start, int end);

// The nearest possible ends below and above `end` (or -1 when there is none
// on that side), for a message.
void nearestPossibleEnds(int start, int end, int &below, int &above);

// The counter after one bit.
int stepCounter(int counter, bool up);

// The counter's value after each of the first `bits` bits of `bytes`,
// starting from `start`.
std::vector<int> decodeDmc(const std::vector<uint8_t> &bytes, int start, size_t bits);

// How a search weighs each step's error e, the path less the target: e goes
// through a first-order high-pass, h = highPass (h' + e - e') (primes: the
// step before), and the step costs h^2 + plain e^2.
struct ErrorWeighting {
    double highPass = 1;
    double plain = 0;
};

// The error as it is heard. The DMC must step on every bit, so a quiet
// passage can at best alternate between two levels: an error at half the
// DMC rate, past the console's 14 kHz low-pass at the fastest rate, plus a
// steady offset of one level, which the console's own high-pass takes away
// and no one hears. The plain squared error counts that offset in full, so
// it costs every pattern among three levels the same, and a path that
// wanders among them is hiss from a few hundred Hz up. High-passing the
// error (at 20 Hz, below anything heard) stops counting the offset, and the
// search holds quiet passages on one alternation. The plain term, weighted
// three times as much, keeps the loud parts as close to the sound as the
// plain search does and the path from drifting away from the sound's zero.
constexpr double kHeardHighPassHz = 20;
constexpr double kHeardPlainWeight = 3;
ErrorWeighting heardWeighting(double rateHz);

// The bit sequence, packed LSB first, found by dynamic programming over the
// 64 levels, linear in the length, that has the least cost under
// `weighting` against `target` (one value per bit, in counter units). Each
// level keeps one survivor with its own filter state, so the search is a
// close approximation of the optimum of that cost, not the exact one.
// With a free end the last byte's unused bits alternate up and down. With
// an `end` level (one that isPossibleEnd allows) the search is over the
// paths whose whole byte, unused bits included, ends there: those bits are
// free steps that cost nothing. Empty when the sound is too short to get
// there. When `path` is given, it receives the counter path the search
// found, one value per bit of the sound.
std::vector<uint8_t> encodeWeighted(const std::vector<float> &target, int start,
                                    const ErrorWeighting &weighting,
                                    std::vector<int> *path = nullptr, int end = kFreeEnd);

// The least squared error, exactly: the same search, with the error as it is.
std::vector<uint8_t> encodeLeastSquares(const std::vector<float> &target, int start,
                                        std::vector<int> *path = nullptr, int end = kFreeEnd);

// WAV2DMC's encoder: the error as it is heard, for a sample played at `rateHz`.
std::vector<uint8_t> encodeHeard(const std::vector<float> &target, int start, double rateHz,
                                 std::vector<int> *path = nullptr, int end = kFreeEnd);

// The plain encoder: each bit steps towards the target (up when the target
// is above the counter). For comparison.
std::vector<uint8_t> encodeGreedy(const std::vector<float> &target, int start);

// Sum of squared differences between a counter path and the target.
double squaredError(const std::vector<int> &path, const std::vector<float> &target);

// Scale-invariant signal-to-noise ratio in dB of `path` against `target`,
// both with their mean removed: with t the projection of the path on the
// target, 10 log10(|t|^2 / |path - t|^2). +infinity for an exact match.
double scaleInvariantSnr(const std::vector<int> &path, const std::vector<float> &target);

// Pads to a multiple of kSampleAlignment with `padding` (kPaddingByte
// unless told); returns how many bytes were added.
size_t padSample(std::vector<uint8_t> &bytes, uint8_t padding = kPaddingByte);

// The edge of 0..127 where a sample that starts at `start` ends quietly:
// the nearer one of the start's parity (the counter's lowest bit never
// changes), 126 or 127 from kStartLevel up, 0 or 1 below. Away from the
// edges the counter moves on every bit, so the quietest a held level can be
// is an alternation of two levels, a tone at half the rate that the tracker
// plays through every byte of padding; at an edge the clamp takes every step
// that would leave the range away, and the level holds still.
int quietEdge(int start);

// The padding that holds the counter at `edge`: 0xFF at the top (every step
// up is taken away), 0x00 at the bottom.
uint8_t holdingByte(int edge);

// Bytes a sound of `bits` bits takes once padded.
size_t paddedSize(size_t bits);
