// The stages a sound goes through in WAV2DMC, each a function of its inputs:
// read the file's bytes, judge its length from the header, decode it,
// resample it to a DMC rate, map and encode it into a padded sample, render
// its preview and its reference. Each stage that can refuse returns why (a
// Refusal, for the program to print or pass over); a run of one sound and a
// kit call the same stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../common/refusal.h"
#include "../common/rules.h"
#include "audio.h"
#include "dmc_encoder.h"
#include "options.h"
#include "shaping.h"

// The resampler makes a sound's length times the ratio of the rates, give or
// take one step: a length worked out from a sound's frames is taken as
// certain only this many steps either side of it.
constexpr double kResamplerMarginSteps = 4;

// How long a sound may be before it is certainly too long for the whole
// bank at the slowest rate, with a few steps' margin for the resampler:
// decoding stops there.
const double kLongestSoundSeconds = (kBankBytes * 8.0 + 64) / kDmcRateHz[0];

// A sound file's bytes, and what its header says of its length.
struct SoundFile {
    std::vector<uint8_t> bytes;
    SoundLength header;
};

// What a sample aims at: the sound resampled, mapped to the counter's range
// and, unless --full-length, cut to one start.
struct Target {
    std::vector<float> values;
    size_t uncut = 0; // its steps before the cut, the same as values' when not cut
    // The sound's zero at each step, where it ends quietly (riseToEdge);
    // empty when it stays at the start level.
    std::vector<float> zero;
    bool quiet = false; // it ends quietly
    size_t rise = 0;    // the steps after the sound, where its zero rises to the edge
};

// A sound made into a sample: its target, the search's path and the padded
// file. The target and the path are the sound's steps: a quiet ending's
// rise after them is in the file, as the padding is.
struct Sample {
    std::vector<float> target;
    size_t uncut = 0; // the target's steps before the cut to one start
    std::vector<float> zero; // as the target's
    bool quiet = false;      // as the target's
    size_t rise = 0;         // as the target's
    std::vector<int> path;
    std::vector<uint8_t> bytes;
    size_t padding = 0;
};

// Reads a sound file through the platform layer (any name the system allows).
Refusal readSoundFile(const char *input, SoundFile &file);

// What a sound file's header says of its length, read through the platform
// layer from the few bytes the header takes, so that a sound too long to use
// is judged without being read whole. Not known when the file cannot be
// opened (readSoundFile then says why).
SoundLength readSoundHeader(const char *input);

// Refuses, before the file is read whole, a sound whose header shows it
// well longer (a quarter) than decoding reads of a sound
// (kLongestSoundSeconds), as decoding would once it had read that much; for a run that trims or cuts the
// sound, whose length is otherwise no measure of its sample's.
Refusal checkHeaderReadable(const char *input, const SoundLength &header);

// How many bytes the sample of a sound will take at `rate`, from its header
// alone, when that is certain: false when the header does not tell (an
// unknown length, a rate the resampler would refuse) or when the
// resampler's exact count could fall on either side of a 64-byte boundary.
bool sizeFromHeader(const SoundLength &header, int rate, size_t &bytes);

// Refuses, before any decoding, a sound whose header shows that it cannot
// fit the bank at `rate`; no refusal when it may fit or the header cannot
// tell.
Refusal checkHeaderLength(const char *input, const SoundLength &header, int rate);

// Decodes a sound file's bytes, stopping as soon as the sound is longer than
// the whole bank holds at the slowest rate; `rate` is the one its refusal
// names, and `shaped` says that the run trims or cuts the sound (so that its
// length is no measure of its sample's). Values that are not numbers are
// refused.
Refusal decodeSoundFile(const char *input, const std::vector<uint8_t> &bytes, int rate,
                        bool shaped, Sound &sound);

// The decoded sound resampled to `rate`.
Refusal resampleSound(const char *input, const Sound &sound, int rate,
                      std::vector<float> &resampled);

// The target of a decoded (and trimmed) sound at `rate`: resampled, mapped
// with the options' gain and start, cut to one start when `cut` (and not
// --full-length), and without --end, its zero risen to the quiet edge.
Refusal makeTarget(const char *input, const Sound &sound, const Options &options, int rate,
                   bool cut, Target &target);

// Encodes a target at `rate` with the options' start and end, padded; a
// sample that ends quietly ends at its quiet edge (or, too short to get
// there, where the search finds best), and its padding holds the edge.
Refusal makeSample(const char *input, Target target, const Options &options, int rate,
                   Sample &sample);

// The sample's signal-to-noise ratio against its target (as
// scaleInvariantSnr), both taken from the sound's zero where it moved.
double sampleSnr(const Sample &sample);

// The counter after every bit the tracker plays of a sample, padding
// included.
std::vector<int> playedPath(const Sample &sample, int start);

// The preview of a sample, as the WAV file to write: all the tracker plays
// of it, padding included.
std::vector<uint8_t> previewFile(const Sample &sample, int start, int rate);

// The reference of a sample: its sound's target (about the start level, as
// the sound's zero was before a quiet end moved it) put out as the preview
// is, as the WAV file to write, and past the sound its zero. It lasts
// exactly as long as the preview.
std::vector<uint8_t> referenceFile(const Sample &sample, int start, int rate);

// The refusal of a sound too long for the bank: `bytes` it would take, or
// more than that when `atLeast`.
Refusal tooLong(const char *input, size_t bytes, bool atLeast, int rate);
