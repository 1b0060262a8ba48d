/*
 * Measures how closely two recordings of the same music agree in pitch and level. readWav turns a
 * file into mono samples; measureFrames cuts them into frames and gives each a level and, if it is
 * loud enough, a pitch. compareSounds first finds the lag between the recordings with bestLag,
 * shifts the candidate by it, takes out the overall gain and then counts agreeing frames, leaving
 * out silence, skipped spans and note edges. agrees turns those counts into a verdict and describe
 * into text. Nothing is shared between calls, so each result depends only on its arguments.
 */
#include "sound_compare.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "tools/fixtures.h"

namespace compare {

namespace {

uint32_t little32(const Bytes &bytes, size_t at)
{
    // The top byte is widened to unsigned before the shift, since a value of 128 or more shifted
    // by 24 would not fit a signed int.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint16_t little16(const Bytes &bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The RMS level in dB below 16-bit full scale, with the mean taken out so that a constant offset
// counts as silence. A swing of plus and minus 16384 gives about -6 dB. The range is cut at the
// end of the samples; an empty or constant range gives -200, which avoids the logarithm of 0.
double levelDb(const std::vector<double> &samples, size_t start, size_t count)
{
    const size_t end = std::min(samples.size(), start + count);
    if (start >= end)
        return -200;
    double mean = 0;
    for (size_t i = start; i < end; ++i)
        mean += samples[i];
    mean /= static_cast<double>(end - start);
    double energy = 0;
    for (size_t i = start; i < end; ++i)
        energy += (samples[i] - mean) * (samples[i] - mean);
    const double rms = std::sqrt(energy / static_cast<double>(end - start));
    return rms > 0 ? 20 * std::log10(rms / 32768.0) : -200;
}

// Periods are in samples, so the pitches looked for run from about 55 Hz to 4000 Hz.
const size_t kShortestPeriod = kRate / 4000;
const size_t kLongestPeriod = kRate / 55;
// The highest peak must reach this for the frame to have a pitch; the
// chosen peak must come within kPeakShare of the highest.
const double kClarity = 0.8;
// A periodic sound repeats after two or three periods as well, and such a later peak can be
// slightly the highest. Taking the first peak that comes near it keeps the pitch from dropping an
// octave.
const double kPeakShare = 0.8;

// The window and the longest period, whole, in one transform.
const size_t kFftSize = 2048;
// An FFT correlation is circular. The window moved by up to kLongestPeriod + 1 must stay inside
// the transform, or samples from the start would be counted again at the end.
static_assert(kFftSize >= kFrameSamples + kLongestPeriod + 2, "the correlation would wrap round");

// An in-place radix-2 FFT (inverse without the 1/N).
void fft(std::vector<std::complex<double>> &values, bool inverse)
{
    // The length must be a power of two, since both the bit reversal and the doubling passes rely
    // on it.
    const size_t n = values.size();
    // Puts the values in bit-reversed order, with j as the reverse of i: of 8 values, 1 changes
    // places with 4 and 3 with 6. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    // Each pass joins pairs of finished transforms of half the length into one, until a single
    // transform covers all values.
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = 2 * M_PI / static_cast<double>(length) * (inverse ? 1 : -1);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w(1);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * w;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                w *= unit;
            }
        }
    }
}

} // namespace

// Accepts only 16-bit PCM at kRate and averages the channels into one. The samples are replaced
// only on success; on failure they keep what they held.
bool readWav(const std::string &path, std::vector<double> &samples)
{
    Bytes bytes;
    if (!readBytes(path, bytes) || bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        return false;
    int channels = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        const size_t size = little32(bytes, at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file has is refused, so the reads below stay
        // inside the buffer.
        if (body + size > bytes.size())
            return false;
        if (id == "fmt " && size >= 16) {
            if (little16(bytes, body) != 1 || little32(bytes, body + 4) != kRate ||
                little16(bytes, body + 14) != 16)
                return false;
            channels = little16(bytes, body + 2);
        } else if (id == "data" && channels > 0) {
            // The format chunk must come before the data, as the channel count is needed here; a
            // data chunk met earlier is passed over. An incomplete frame at the end is dropped by
            // the division.
            const size_t frames = size / (2 * static_cast<size_t>(channels));
            samples.assign(frames, 0);
            for (size_t frame = 0; frame < frames; ++frame) {
                double sum = 0;
                for (int channel = 0; channel < channels; ++channel)
                    sum += static_cast<int16_t>(
                        little16(bytes, body + 2 * (frame * static_cast<size_t>(channels) +
                                                     static_cast<size_t>(channel))));
                samples[frame] = sum / channels;
            }
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by one padding byte that the
        // size does not count.
        at = body + size + (size & 1);
    }
    return false;
}

// Finds the period at which the window best matches itself further on, and returns the pitch in
// Hz, or 0 where no repeat is clear enough. It reads past the frame by the longest period, so that
// even the longest lag compares a full window; beyond the end of the samples it reads zeros.
double pitchAt(const std::vector<double> &samples, size_t start)
{
    const size_t window = kFrameSamples;
    std::vector<double> x(window + kLongestPeriod + 2, 0.0);
    for (size_t i = 0; i < x.size() && start + i < samples.size(); ++i)
        x[i] = samples[start + i];
    // A constant offset would match itself at each lag and hide the real period.
    double mean = 0;
    for (double value : x)
        mean += value;
    mean /= static_cast<double>(x.size());
    for (double &value : x)
        value -= mean;

    // n(tau) = 2 r(tau) / m(tau): 1 where the window repeats after tau. The
    // correlations r by FFT: the window against the whole stretch, which
    // fits in kFftSize without wrapping round.
    std::vector<std::complex<double>> whole(kFftSize), head(kFftSize);
    for (size_t i = 0; i < x.size(); ++i)
        whole[i] = x[i];
    for (size_t i = 0; i < window; ++i)
        head[i] = x[i];
    fft(whole, false);
    fft(head, false);
    // The conjugate makes this a correlation instead of a convolution: after the inverse, entry
    // tau holds the sum of x[i] * x[i + tau] over the window.
    for (size_t i = 0; i < kFftSize; ++i)
        whole[i] *= std::conj(head[i]);
    fft(whole, true);
    std::vector<double> squares(x.size() + 1, 0.0); // running sums of x^2
    for (size_t i = 0; i < x.size(); ++i)
        squares[i + 1] = squares[i] + x[i] * x[i];
    // One entry more than the longest period, so that a peak at kLongestPeriod still has a right
    // neighbour for the interpolation.
    std::vector<double> nsdf(kLongestPeriod + 2, 0.0);
    for (size_t tau = 1; tau <= kLongestPeriod + 1; ++tau) {
        const double r = whole[tau].real() / kFftSize;
        // The energy of the window at 0 plus that of the window at tau, from the running sums. It
        // keeps the quotient between -1 and 1, whatever the loudness; two silent windows give 0
        // instead of a division by zero.
        const double m = squares[window] + squares[tau + window] - squares[tau];
        nsdf[tau] = m > 0 ? 2 * r / m : 0;
    }

    // The peak of each positive lobe after the first fall below zero.
    std::vector<size_t> peaks;
    // Skips the lobe around lag 0, where any sound matches itself and would win over the real
    // period.
    size_t tau = 1;
    while (tau <= kLongestPeriod && nsdf[tau] > 0)
        ++tau;
    while (tau <= kLongestPeriod) {
        while (tau <= kLongestPeriod && nsdf[tau] <= 0)
            ++tau;
        size_t best = 0;
        for (; tau <= kLongestPeriod && nsdf[tau] > 0; ++tau)
            if (best == 0 || nsdf[tau] > nsdf[best])
                best = tau;
        // Drops a peak too short to be a pitch, and also best == 0, which means that the search
        // ended without another lobe.
        if (best >= kShortestPeriod)
            peaks.push_back(best);
    }
    double highest = 0;
    for (size_t peak : peaks)
        highest = std::max(highest, nsdf[peak]);
    if (highest < kClarity)
        return 0;
    // Peaks are in order of rising period. With 0.95 at 100 and 0.99 at 200, the first passes 0.8
    // * 0.99 and 100 is taken; with 0.7 at 100 it would be 200.
    for (size_t peak : peaks) {
        if (nsdf[peak] < kPeakShare * highest)
            continue;
        const double before = nsdf[peak - 1], at = nsdf[peak], after = nsdf[peak + 1];
        const double curve = before - 2 * at + after;
        // The top of the parabola through the three points, as a fraction of a sample. Values 0.8,
        // 1.0 and 0.9 give a curve of -0.3 and an offset of about +0.17, towards the higher
        // neighbour. Without it, short periods would be rounded by many cents.
        const double offset = curve < 0 ? 0.5 * (before - after) / curve : 0;
        return kRate / (static_cast<double>(peak) + offset);
    }
    return 0;
}

std::vector<Frame> measureFrames(const std::vector<double> &samples)
{
    // Samples after the last whole frame are left out.
    std::vector<Frame> frames(samples.size() / kFrameSamples);
    for (size_t index = 0; index < frames.size(); ++index) {
        const size_t start = index * kFrameSamples;
        frames[index].levelDb = levelDb(samples, start, kFrameSamples);
        if (frames[index].levelDb > kSilenceDb)
            frames[index].pitchHz = pitchAt(samples, start);
    }
    return frames;
}

// The result is positive when the candidate is late: an event at 1000 in the reference and 1300 in
// the candidate gives 300, the lag that shifted needs to line them up. In a tie the lowest lag
// wins, as only a greater value replaces the best. The fine search may pass maxLag by up to
// kFineBlocks blocks.
int bestLag(const std::vector<double> &reference, const std::vector<double> &candidate, int maxLag)
{
    // Coarse: the 1 ms level envelopes; then the samples themselves within
    // 10 ms of it (a steady tone's envelope places it only roughly).
    constexpr int block = kRate / 1000;
    constexpr long kFineBlocks = 10;
    auto envelope = [](const std::vector<double> &samples) {
        std::vector<double> blocks(samples.size() / static_cast<size_t>(block));
        for (size_t index = 0; index < blocks.size(); ++index) {
            double energy = 0;
            for (int i = 0; i < block; ++i) {
                const double value = samples[index * static_cast<size_t>(block) + static_cast<size_t>(i)];
                energy += value * value;
            }
            // In dB, floored: every note's start and end weigh alike.
            const double rms = std::sqrt(energy / block);
            blocks[index] = std::max(kSilenceDb, rms > 0 ? 20 * std::log10(rms / 32768.0) : kSilenceDb);
        }
        // Levels below full scale are negative, so their products would be positive at any lag and
        // favour the longest overlap. Around the mean, only matching loud and quiet parts add up.
        double mean = 0;
        for (double value : blocks)
            mean += value;
        mean /= blocks.empty() ? 1.0 : static_cast<double>(blocks.size());
        for (double &value : blocks)
            value -= mean;
        return blocks;
    };
    auto correlation = [](const std::vector<double> &a, const std::vector<double> &b, long lag) {
        double sum = 0;
        // The start and both end conditions keep i and i + lag inside their vectors for negative
        // lags too.
        for (long i = std::max(0L, -lag); i < static_cast<long>(a.size()) && i + lag < static_cast<long>(b.size()); ++i)
            sum += a[static_cast<size_t>(i)] * b[static_cast<size_t>(i + lag)];
        return sum;
    };
    const std::vector<double> a = envelope(reference), b = envelope(candidate);
    long coarse = 0;
    double best = -1e300;
    for (long lag = -maxLag / block; lag <= maxLag / block; ++lag) {
        const double value = correlation(a, b, lag);
        if (value > best) {
            best = value;
            coarse = lag;
        }
    }
    long fine = coarse * block;
    // Starts over, because sums of sample products are on another scale than sums of envelope
    // products.
    best = -1e300;
    for (long lag = (coarse - kFineBlocks) * block; lag <= (coarse + kFineBlocks) * block; ++lag) {
        const double value = correlation(reference, candidate, lag);
        if (value > best) {
            best = value;
            fine = lag;
        }
    }
    return static_cast<int>(fine);
}

// Keeps the length and fills with silence where the shifted position falls outside the samples, so
// frame numbers still match the reference.
std::vector<double> shifted(const std::vector<double> &samples, int lag)
{
    std::vector<double> out(samples.size(), 0.0);
    for (size_t i = 0; i < out.size(); ++i) {
        const long from = static_cast<long>(i) + lag;
        if (from >= 0 && from < static_cast<long>(samples.size()))
            out[i] = samples[static_cast<size_t>(from)];
    }
    return out;
}

// Two first-order high-passes at 90 Hz and 440 Hz, then a low-pass at 14 kHz, each fed by the one
// before. Their state runs from sample to sample, so a sound has to be filtered whole and not in
// pieces.
std::vector<double> consoleFilters(const std::vector<double> &samples)
{
    const double dt = 1.0 / kRate;
    auto rc = [](double hz) { return 1 / (2 * M_PI * hz); };
    std::vector<double> out(samples.size());
    const double high90 = rc(90) / (rc(90) + dt), high440 = rc(440) / (rc(440) + dt);
    // The low-pass by the bilinear transform, its corner where the
    // analog one has it.
    const double k = std::tan(M_PI * 14000 / kRate);
    const double lowGain = k / (1 + k), lowFeedback = (k - 1) / (k + 1);
    // Starting from the first sample instead of 0 keeps a constant offset from sounding as a click
    // at the start.
    double in90 = samples.empty() ? 0 : samples[0], out90 = 0, in440 = 0, out440 = 0;
    double inLow = 0, low = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        out90 = high90 * (out90 + samples[i] - in90);
        in90 = samples[i];
        out440 = high440 * (out440 + out90 - in440);
        in440 = out90;
        low = lowGain * (out440 + inLow) - lowFeedback * low;
        inLow = out440;
        out[i] = low;
    }
    return out;
}

// An octave is 1200 and a semitone 100, positive when hz is the higher. Both values must be above
// 0.
double cents(double hz, double referenceHz)
{
    return 1200 * std::log2(hz / referenceHz);
}

namespace {

double medianGainDb(const std::vector<Frame> &a, const std::vector<Frame> &b)
{
    // Only frames well above silence on both sides count, as near silence the difference says
    // nothing about gain. The median keeps a few mismatched frames from moving the result; for an
    // even count it is the upper middle value, so 1, 3, 4, 30 gives 4.
    std::vector<double> differences;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i].levelDb > kSilenceDb + 20 && b[i].levelDb > kSilenceDb + 20)
            differences.push_back(b[i].levelDb - a[i].levelDb);
    if (differences.empty())
        return 0;
    std::nth_element(differences.begin(), differences.begin() + static_cast<long>(differences.size() / 2),
                     differences.end());
    return differences[differences.size() / 2];
}

} // namespace

double medianGainDb(const std::vector<double> &reference, const std::vector<double> &candidate,
                    int maxLag)
{
    return medianGainDb(measureFrames(reference),
                        measureFrames(shifted(candidate, bestLag(reference, candidate, maxLag))));
}

Agreement compareSounds(const std::vector<double> &reference, const std::vector<double> &candidate,
                        double gainDb, const Tolerances &tolerances, const std::vector<Span> &skipped,
                        int maxLag)
{
    Agreement agreement;
    agreement.lagSamples = bestLag(reference, candidate, maxLag);
    const std::vector<Frame> a = measureFrames(reference);
    const std::vector<Frame> b = measureFrames(shifted(candidate, agreement.lagSamples));
    // NaN asks for the gain to be taken from these two sounds; any other value is used as it is,
    // so one gain can serve several comparisons.
    if (std::isnan(gainDb))
        gainDb = medianGainDb(a, b);
    agreement.gainDb = gainDb;
    double loudest = kSilenceDb;
    for (const Frame &frame : a)
        loudest = std::max(loudest, frame.levelDb);
    // Both levels are raised to this floor, so differences far below the loudest reference frame
    // do not count as disagreement.
    const double floor = std::max(kSilenceDb, loudest - kQuietDb);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const double from = static_cast<double>(i) * kFrameSamples / kRate;
        const double to = from + static_cast<double>(kFrameSamples) / kRate;
        // Spans are in seconds of the reference. A partial overlap is enough to leave a frame out,
        // but merely touching a span is not.
        if (std::any_of(skipped.begin(), skipped.end(),
                        [from, to](const Span &span) { return from < span.to && to > span.from; }))
            continue;
        const double levelA = std::max(a[i].levelDb, floor);
        const double levelB = std::max(b[i].levelDb - gainDb, floor);
        if (levelA <= floor && levelB <= floor)
            continue;
        // A frame across a note's start or end measures when the edge
        // falls in it, which two players' PLAY clocks put a little apart.
        auto edge = [&a, floor, levelA](size_t other) {
            return std::fabs(std::max(a[other].levelDb, floor) - levelA) > kEdgeDb;
        };
        // Edges are judged by the reference alone: a jump to either neighbour beyond kEdgeDb
        // leaves the frame out.
        if ((i > 0 && edge(i - 1)) || (i + 1 < a.size() && edge(i + 1))) {
            ++agreement.edges;
            continue;
        }
        ++agreement.frames;
        if (std::fabs(levelB - levelA) <= tolerances.levelDb)
            ++agreement.levelAgreeing;
        const bool pitchedA = a[i].pitchHz > 0, pitchedB = b[i].pitchHz > 0;
        if (pitchedA)
            ++agreement.pitchedFrames;
        // If only one side has a pitch, neither branch runs and the frame counts as a
        // disagreement. Two unpitched frames, such as noise, agree. worstCents also takes in the
        // frames beyond the tolerance.
        if (pitchedA && pitchedB) {
            const double difference = std::fabs(cents(b[i].pitchHz, a[i].pitchHz));
            agreement.worstCents = std::max(agreement.worstCents, difference);
            if (difference <= tolerances.cents)
                ++agreement.pitchAgreeing;
        } else if (!pitchedA && !pitchedB) {
            ++agreement.pitchAgreeing;
        }
    }
    return agreement;
}

bool agrees(const Agreement &agreement)
{
    // With no frames compared there is no evidence, so the result is false.
    return agreement.frames > 0 && agreement.pitchPercent() >= kAgreeingPercent &&
           agreement.levelPercent() >= kAgreeingPercent;
}

std::string describe(const Agreement &agreement, const Tolerances &tolerances)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "pitch %.1f%% (%d of %d frames: both unpitched or within %.0f cents; %d pitched, "
                  "worst %.1f cents), level %.1f%% (%d within %.1f dB), gain %+.2f dB, lag %d samples, "
                  "%d frames at a note's edge left out",
                  agreement.pitchPercent(), agreement.pitchAgreeing, agreement.frames, tolerances.cents,
                  agreement.pitchedFrames, agreement.worstCents, agreement.levelPercent(),
                  agreement.levelAgreeing, tolerances.levelDb, agreement.gainDb, agreement.lagSamples,
                  agreement.edges);
    return text;
}

} // namespace compare
