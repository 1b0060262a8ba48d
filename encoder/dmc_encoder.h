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

constexpr int kCounterMax = 127;
constexpr int kLevels = 64;
constexpr size_t kDmcRates = 16;
// The NTSC DMC's rates in Hz, by rate index.
extern const double kDmcRateHz[kDmcRates];

// A sample starts on a 64-byte boundary; WAV2DMC pads every sample to a
// multiple of 64 bytes with 0x55 (up, down, up, down...: the level holds).
constexpr size_t kSampleAlignment = 64;
constexpr uint8_t kPaddingByte = 0x55;

// Maps a sound (full scale 1.0) to the counter's range: its peak to the edge
// of 0..127 around the middle at 0 dB, quieter below, clipped above. False,
// with the sound unchanged, when it is silent.
bool mapToCounterRange(std::vector<float> &sound, double gainDb);

// The counter after one bit.
int stepCounter(int counter, bool up);

// The counter's value after each of the first `bits` bits of `bytes`,
// starting from `start`.
std::vector<int> decodeDmc(const std::vector<uint8_t> &bytes, int start, size_t bits);

// The bit sequence, packed LSB first, whose counter path has the least
// squared error against `target` (one value per bit, in counter units):
// dynamic programming over the 64 levels, linear in the length. The last
// byte's unused bits alternate up and down. When `path` is given, it receives
// the counter path the search found, one value per bit.
std::vector<uint8_t> encodeOptimal(const std::vector<float> &target, int start,
                                   std::vector<int> *path = nullptr);

// The plain encoder: each bit steps towards the target (up when the target
// is above the counter). For comparison.
std::vector<uint8_t> encodeGreedy(const std::vector<float> &target, int start);

// Sum of squared differences between a counter path and the target.
double squaredError(const std::vector<int> &path, const std::vector<float> &target);

// Scale-invariant signal-to-noise ratio in dB of `path` against `target`,
// both with their mean removed: with t the projection of the path on the
// target, 10 log10(|t|^2 / |path - t|^2). +infinity for an exact match.
double scaleInvariantSnr(const std::vector<int> &path, const std::vector<float> &target);

// Pads to a multiple of kSampleAlignment with kPaddingByte; returns how many
// bytes were added.
size_t padSample(std::vector<uint8_t> &bytes);

// Bytes a sound of `bits` bits takes once padded.
size_t paddedSize(size_t bits);
