// The steps of WAV2DMC that one sound and a kit share: reading a sound,
// resampling it to a DMC rate, mapping and encoding it, writing a file, and
// the report. Each step prints its own refusal and returns false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio.h"
#include "dmc_encoder.h"

// The sample bank of DCM2KEXO: its bytes, and how many samples it holds.
constexpr size_t kBankSize = 13568;
constexpr size_t kBankSamples = 63;
constexpr int kFastestRate = 15;

// The most bytes one start of the DMC plays: its length register counts
// 16 * L + 1 bytes, with L at most 255.
constexpr size_t kLongestPlayed = 16 * 255 + 1;

struct Options {
    std::vector<const char *> sounds; // the positional arguments
    const char *output = nullptr;     // one sound: its .dmc
    const char *preview = nullptr;
    const char *outDir = nullptr;     // a kit: its folder
    const char *list = nullptr;
    bool previews = false;            // a kit: a preview beside each sample
    bool fit = false;
    int rate = kFastestRate;
    bool rateGiven = false;
    double gainDb = 0;
    int start = 64;
    int end = kFreeEnd;
    bool endGiven = false;
};

// A sound made into a sample, in memory until everything is ready.
struct Encoded {
    const char *input = nullptr;
    std::string output;
    std::string preview;        // empty when none is written
    std::vector<uint8_t> file;  // the input's bytes, until decoded
    SoundLength length;         // what the input's header says
    Sound sound;                // the decoded sound (a kit lets its samples go once encoded)
    size_t frames = 0;          // how many it had
    std::vector<float> target;  // resampled, then mapped
    int targetRate = -1;        // the rate of an unmapped target
    std::vector<uint8_t> sample;
    std::vector<int> path;
    size_t padding = 0;
};

// Prints `message` with `argument` in place of its %s; false, for a refusal.
bool fail(const char *message, const char *argument);

// Reads the input's bytes and what its header says of its length.
bool readInput(Encoded &encoded);

// How many bytes the sample of the input will take at `rate`, from its
// header alone, when that is certain: false when the header does not tell
// (an unknown length, a rate the resampler would refuse) or when the
// resampler's exact count could fall on either side of a 64-byte boundary.
bool sizeFromHeader(const Encoded &encoded, int rate, size_t &bytes);

// Refuses, before any decoding, a sound whose header shows that it cannot
// fit the bank at `rate`; true when it may fit or the header cannot tell.
bool checkHeaderLength(const Encoded &encoded, int rate);

// Decodes the input's bytes (and lets them go).
bool decodeInput(Encoded &encoded);

// Resamples the decoded sound to `rate` as the target, unless it is already.
bool resampleAt(Encoded &encoded, int rate);

// Maps the resampled sound and encodes it at `rate`; every refusal says why.
bool encode(Encoded &encoded, const Options &options, int rate);

// The preview of an encoded sample, as the WAV file to write.
std::vector<uint8_t> previewFile(const Encoded &encoded, const Options &options, int rate);

// Writes a file through the safe writer; on a failure prints why, followed
// by `after`.
bool writeFile(const char *path, const std::vector<uint8_t> &bytes, const char *after);

// The report of one sample.
void printReport(const Encoded &encoded, const Options &options, int rate);
