// What an NES puts out when its DMC plays a counter path, as a preview to
// listen to before a sample goes into a ROM. Pure arithmetic on memory.
//
// Modelled: the DMC holds each level until its next step, at the rate's own
// timing; the console's non-linear mixer of the triangle, noise and DMC
// channels, with the other two silent; and its output filters, high-passes
// at 90 Hz and 440 Hz and a low-pass at 14 kHz. Not modelled: the other
// channels, a Famicom's different filters, and the television's speaker.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kPreviewRate = 44100;

// The mixer's output for a DMC level with the triangle and noise silent. A
// level between two of the counter's (a target's) takes the same curve.
double mixerOutput(double level);

// The console's output for `path` (the counter after each bit) played from
// `start` at `rateHz`, at kPreviewRate as 16-bit values, 0.6 of the mixer's
// output to full scale. Before the first bit the console has been sitting at
// the start level, so a preview begins without a thump.
std::vector<int16_t> nesOutput(const std::vector<int> &path, int start, double rateHz);

// The same output for levels the counter cannot hold: what the console would
// put out if each step of the DMC reached `levels` (a sample's target)
// exactly. Its timing, filters and scale are the preview's, so the two
// differ only where the counter does not follow the target.
std::vector<int16_t> targetOutput(const std::vector<float> &levels, int start, double rateHz);

// How close `heard` (a preview) comes to `reference` (the console's output
// for the sound itself), both at kPreviewRate from the same moment, as a
// scale-invariant signal-to-noise ratio in dB over the reference's length:
// with both less their means and t the projection of `heard` on
// `reference`, 10 log10(|t|^2 / |heard - t|^2). Where `heard` has ended it
// is silence, so a sample that stops early counts what it leaves out.
double heardSnr(const std::vector<int16_t> &heard, const std::vector<int16_t> &reference);
