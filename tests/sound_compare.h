// How two renderings of one tune compare, frame by frame: the pitch (an
// autocorrelation estimator) and the level (RMS in dB) of each 20 ms frame,
// after lining the two up. For the tests that play the project's test tunes
// in two players; nothing here goes into a program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compare {

constexpr int kRate = 44100;
constexpr int kFrameSamples = kRate / 50; // 20 ms
// Below this RMS level (dB of full scale) a frame counts as silent.
constexpr double kSilenceDb = -60;

// A 16-bit PCM WAV file's samples, its channels averaged, at kRate; false
// when the file is not such a WAV.
bool readWav(const std::string &path, std::vector<double> &samples);

struct Frame {
    double levelDb = -200; // RMS about the frame's mean, dB of full scale
    double pitchHz = 0;    // 0: no clear pitch (silence, noise)
};

// The fundamental of `samples` from `start`: the first peak of the
// normalized square difference function that comes close to the highest,
// between 55 Hz and 4 kHz, refined between its neighbours; 0 when even the
// highest peak is weak (noise, silence, a frame of two notes).
double pitchAt(const std::vector<double> &samples, size_t start);

// Every whole 20 ms frame of `samples`.
std::vector<Frame> measureFrames(const std::vector<double> &samples);

// The delay, in samples, of `candidate` against `reference` (positive: the
// candidate is late), within +-maxLag: the lag at which their 1 ms level
// envelopes correlate best, refined by the samples' own correlation within
// 10 ms of it.
int bestLag(const std::vector<double> &reference, const std::vector<double> &candidate,
            int maxLag);

// `samples` moved earlier by `lag` samples (later when negative), the
// start padded with silence.
std::vector<double> shifted(const std::vector<double> &samples, int lag);

// `samples` through the console's output filters as documented for the
// NES: first-order high-passes at 90 Hz and 440 Hz and a first-order
// low-pass at 14 kHz; for a player that leaves them out.
std::vector<double> consoleFilters(const std::vector<double> &samples);

// The difference in cents between two frequencies.
double cents(double hz, double referenceHz);

struct Tolerances {
    double cents = 10;  // pitches within this agree
    double levelDb = 1.5; // levels (after the gain) within this agree
};

struct Agreement {
    int lagSamples = 0;
    double gainDb = 0;      // the candidate's level less the reference's, taken out
    int frames = 0;         // frames where either side is not silent
    int pitchAgreeing = 0;  // of them: both without a pitch, or within the cents
    int levelAgreeing = 0;  // of them: levels within the dB
    int pitchedFrames = 0;  // frames where the reference has a pitch
    double worstCents = 0;  // the largest pitch difference where both have one
    int edges = 0;          // frames at a note's start or end, left out
    double pitchPercent() const { return frames ? 100.0 * pitchAgreeing / frames : 0; }
    double levelPercent() const { return frames ? 100.0 * levelAgreeing / frames : 0; }
};

// A stretch of the reference, in seconds from its start, left out of a
// comparison.
struct Span {
    double from, to;
};

// Lines `candidate` up with `reference` (bestLag within +-maxLag), takes out
// `gainDb` (the candidate's level less the reference's: a player's scale;
// NAN: medianGainDb's) and compares frame by frame, but for the frames that
// touch `skipped`.
// Levels more than kQuietDb below the reference's loudest frame count as
// that floor on both sides: a tail dying away differently is not a level.
// Frames next to a change of the reference's level by more than kEdgeDb (a
// note's start or end) are left out.
constexpr double kQuietDb = 30;
constexpr double kEdgeDb = 6;
Agreement compareSounds(const std::vector<double> &reference, const std::vector<double> &candidate,
                        double gainDb, const Tolerances &tolerances,
                        const std::vector<Span> &skipped = {}, int maxLag = kRate / 4);

// What a correct player reaches against another: at least this share of
// the compared frames agree in pitch and in level.
constexpr double kAgreeingPercent = 95;
bool agrees(const Agreement &agreement);

// The median level difference (candidate less reference) over the frames
// where both sound, after lining them up: a player's scale.
double medianGainDb(const std::vector<double> &reference, const std::vector<double> &candidate,
                    int maxLag = kRate / 4);

// "pitch 99.1% (n/N frames within 10 cents, worst 3.2), level 98.0% ..."
std::string describe(const Agreement &agreement, const Tolerances &tolerances);

} // namespace compare
