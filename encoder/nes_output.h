// What an NES puts out: the console's two non-linear mixers, its output
// filters, and the held level of each clock measured at 44.1 kHz. One model
// for two uses: WAV2DMC's preview of a DMC counter path, and the NSF
// player's output of all five channels. Pure arithmetic on memory.
//
// Modelled: each level holds until its next change, at the console's own
// timing; the mixer of the two pulses and that of the triangle, noise and
// DMC channels; and the output filters, high-passes at 90 Hz and 440 Hz and
// a low-pass at 14 kHz. Not modelled: a Famicom's different filters, and
// the television's speaker.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kPreviewRate = 44100;

// The mixer output that a preview's full scale (32767) stands for: a DMC
// sample alone reaches at most 0.6 after the filters.
constexpr double kPreviewFullScale = 0.6;

// The pulse mixer for the two pulse channels' levels (0-15 each), and the
// triangle/noise/DMC mixer for theirs (0-15, 0-15, 0-127). At their maxima
// the two sum to 1.0.
double pulseMixerOutput(int pulse1, int pulse2);
double tndMixerOutput(int triangle, int noise, int dmc);

// The output filters, one sample at kPreviewRate at a time, from a console
// that has been resting at `restingLevel` (so that it starts without a thump).
class OutputFilters {
public:
    explicit OutputFilters(double restingLevel);
    double filter(double level);

private:
    double firstFactor_, secondFactor_, lowFactor_;
    double firstInput_, firstOutput_ = 0;
    double secondInput_ = 0, secondOutput_ = 0;
    double lowOutput_ = 0;
};

// A filtered value as a 16-bit sample, `fullScale` to 32767, rounded and
// saturated.
int16_t toSample(double value, double fullScale);

// The same with a soft limit: linear up to kSoftLimitKnee of full scale,
// then bent smoothly (a tanh) toward full scale, which it never passes, so
// that a scale chosen for typical mixes does not clip the rare loud one.
constexpr double kSoftLimitKnee = 0.75;
int16_t softLimitedSample(double value, double fullScale);

// The console's output while it runs: the mixer's level of each clock
// (clockHz, the CPU's) is held for that clock, averaged over each output
// sample's span, filtered, scaled with the soft limit, and collected in
// samples().
class HeldOutput {
public:
    // Filters that have been resting at `restingLevel`.
    HeldOutput(double clockHz, double restingLevel, double fullScale);
    // Filters whose resting level is given later, by settle(): until then
    // the held levels wait, unfiltered, and samples() stays empty.
    HeldOutput(double clockHz, double fullScale);

    // Until settled: the level the console holds at rest now (what it
    // would put out with nothing playing), kept with each level held.
    void noteRest(double restingLevel)
    {
        restSum_ += rest_ * (static_cast<double>(clock_) - restClock_);
        restClock_ = static_cast<double>(clock_);
        rest_ = restingLevel;
    }
    // The filters have been resting at `restingLevel`, so that the output
    // starts without a thump: each level held so far counts for how far it
    // was from the rest noted with it, as if the console had rested there
    // all along. Only the first settle counts.
    void settle(double restingLevel);
    // The filters have been resting at the first rest noted, and the levels
    // held so far count as they were: the steps from there are heard.
    void settleAsHeld();
    bool settled() const { return settled_; }

    void hold(double level)
    {
        if (static_cast<double>(clock_ + 1) <= boundary_)
            sum_ += level;
        else
            finishSample(level);
        ++clock_;
    }

    // The same level held for `clocks` clocks.
    void hold(double level, uint64_t clocks)
    {
        while (clocks > 0) {
            // The clocks that end before the present sample's boundary.
            const double room = boundary_ - static_cast<double>(clock_);
            const uint64_t whole = room >= 1 ? static_cast<uint64_t>(room) : 0;
            if (whole >= clocks) {
                sum_ += level * static_cast<double>(clocks);
                clock_ += clocks;
                return;
            }
            sum_ += level * static_cast<double>(whole);
            clock_ += whole;
            clocks -= whole;
            hold(level);
            --clocks;
        }
    }

    std::vector<int16_t> &samples() { return samples_; }

private:
    void finishSample(double level);
    void settleAt(double restingLevel);

    double width_;    // clocks per output sample
    double boundary_; // where the current sample ends, in clocks
    double fullScale_;
    OutputFilters filters_;
    bool settled_;
    // Before settling: the rest noted last, since restClock_, and the
    // rests' sum over the present sample before it; each sample's level
    // and the mean rest over its span.
    double rest_ = 0, restClock_ = 0, restSum_ = 0;
    std::vector<double> waiting_, waitingRest_;
    uint64_t clock_ = 0;
    double sum_ = 0;
    std::vector<int16_t> samples_;
};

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
