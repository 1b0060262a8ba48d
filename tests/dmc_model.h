// What the black-box tests of WAV2DMC know of the console and of the files,
// written from the console's and the formats' own rules and not from the
// program: the DMC's rates and counter, the size rule of a sample, a 16-bit
// WAV file's samples, and how closely a counter path follows a sound.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace dmc_model {

// The NTSC DMC's rate for each rate index in Hz: the CPU clock (236.25 MHz
// / 11 / 12) over the rate's period, the CPU cycles it takes for one bit.
inline double rateHz(int rate)
{
    static const int kPeriods[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                     190, 160, 142, 128, 106, 84,  72,  54};
    return 236250000.0 / 132.0 / kPeriods[rate];
}

// The counter after each of the first `bits` bits of a sample, least
// significant bit of each byte first: a 1 raises it by 2, a 0 lowers it by 2,
// and a step that would leave 0..127 is not taken.
inline std::vector<int> counterPath(const Bytes &dmc, int start, size_t bits)
{
    std::vector<int> path;
    int counter = start;
    for (size_t i = 0; i < bits && i / 8 < dmc.size(); ++i) {
        const bool up = (dmc[i / 8] >> (i % 8) & 1) != 0;
        if (up && counter <= 125)
            counter += 2;
        else if (!up && counter >= 2)
            counter -= 2;
        path.push_back(counter);
    }
    return path;
}

// The level after every bit of the file, padding included.
inline int endLevel(const Bytes &dmc, int start)
{
    const std::vector<int> path = counterPath(dmc, start, dmc.size() * 8);
    return path.empty() ? start : path.back();
}

// A sample of `steps` bits in whole bytes, padded to a multiple of 64 bytes.
inline size_t sampleBytes(size_t steps)
{
    return ((steps + 7) / 8 + 63) / 64 * 64;
}

// A 16-bit PCM WAV file's format and its first channel, full scale 1.
struct Wav {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<double> samples;
};

inline Wav readWav(const Bytes &file)
{
    Wav wav;
    const auto u16 = [&](size_t at) { return static_cast<unsigned>(file[at] | file[at + 1] << 8); };
    const auto u32 = [&](size_t at) {
        return static_cast<size_t>(u16(at)) | static_cast<size_t>(u16(at + 2)) << 16;
    };
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF" ||
        std::string(file.begin() + 8, file.begin() + 12) != "WAVE")
        return wav;
    bool format = false;
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + static_cast<long>(at),
                             file.begin() + static_cast<long>(at) + 4);
        const size_t size = u32(at + 4);
        const size_t body = at + 8;
        if (body + size > file.size())
            return wav;
        if (id == "fmt " && size >= 16 && u16(body) == 1) {
            wav.channels = static_cast<int>(u16(body + 2));
            wav.rate = static_cast<int>(u32(body + 4));
            wav.bits = static_cast<int>(u16(body + 14));
            format = true;
        } else if (id == "data" && format && wav.bits == 16 && wav.channels > 0) {
            const size_t frame = 2 * static_cast<size_t>(wav.channels);
            for (size_t f = body; f + frame <= body + size; f += frame)
                wav.samples.push_back(static_cast<int16_t>(u16(f)) / 32768.0);
            wav.ok = true;
            return wav;
        }
        at = body + size + (size & 1);
    }
    return wav;
}

// A sound taken to another rate by straight lines between its samples: as
// many samples as it lasts at `toRate`.
inline std::vector<double> linearResample(const std::vector<double> &sound, double fromRate,
                                          double toRate)
{
    std::vector<double> out;
    const size_t count = static_cast<size_t>(static_cast<double>(sound.size()) * toRate / fromRate);
    for (size_t i = 0; i < count && !sound.empty(); ++i) {
        const double at = static_cast<double>(i) * fromRate / toRate;
        const size_t k = static_cast<size_t>(at);
        const double next = k + 1 < sound.size() ? sound[k + 1] : sound[k];
        out.push_back(sound[k] + (next - sound[k]) * (at - static_cast<double>(k)));
    }
    return out;
}

// Pearson's correlation of a[i + lag] with b[i] over the span both have.
inline double correlationAt(const std::vector<double> &a, const std::vector<double> &b, long lag)
{
    const long from = std::max(0L, -lag);
    const long to = std::min(static_cast<long>(b.size()), static_cast<long>(a.size()) - lag);
    if (to - from < 2)
        return 0;
    double meanA = 0;
    double meanB = 0;
    for (long i = from; i < to; ++i) {
        meanA += a[static_cast<size_t>(i + lag)];
        meanB += b[static_cast<size_t>(i)];
    }
    meanA /= static_cast<double>(to - from);
    meanB /= static_cast<double>(to - from);
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (long i = from; i < to; ++i) {
        const double x = a[static_cast<size_t>(i + lag)] - meanA;
        const double y = b[static_cast<size_t>(i)] - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// How closely a counter path follows a sound: the best correlation over
// shifts of up to `maxLag` steps either way (a trimmed head, a resampler's
// delay).
inline double followCorrelation(const std::vector<int> &path, const std::vector<double> &sound,
                                long maxLag)
{
    const std::vector<double> levels(path.begin(), path.end());
    double best = -1;
    for (long lag = -maxLag; lag <= maxLag; ++lag)
        best = std::max(best, correlationAt(sound, levels, lag));
    return best;
}

// The console's output for a counter path played from `start` at `rate`
// (an index), at 44100 Hz: each counter value through the DMC's mixer
// curve alone (159.79 / (22638 / d + 100)), held for its bit, averaged over
// each output sample's 1/44100 s, then first-order high-passes at 90 and
// 440 Hz and a first-order low-pass at 14 kHz, from a console at rest at
// the start level.
inline std::vector<double> consoleOutput(const std::vector<int> &path, int start, int rate)
{
    const double kOut = 44100;
    const auto mixer = [](int d) { return d <= 0 ? 0.0 : 159.79 / (22638.0 / d + 100.0); };
    const double bitsPerSample = rateHz(rate) / kOut;
    const size_t count = static_cast<size_t>(std::ceil(static_cast<double>(path.size()) / bitsPerSample));
    std::vector<double> held(count, 0.0);
    for (size_t n = 0; n < count; ++n) {
        const double from = static_cast<double>(n) * bitsPerSample;
        const double to = from + bitsPerSample;
        double sum = 0;
        for (double at = from; at < to;) {
            const double next = std::min(to, std::floor(at) + 1);
            const size_t bit = std::min(path.size() - 1, static_cast<size_t>(at));
            sum += (next - at) * mixer(path[bit]);
            at = next;
        }
        held[n] = sum / bitsPerSample;
    }
    const double pi = 3.14159265358979323846;
    const double dt = 1 / kOut;
    const auto rc = [&](double hz) { return 1 / (2 * pi * hz); };
    const double a90 = rc(90) / (rc(90) + dt), a440 = rc(440) / (rc(440) + dt);
    const double b = dt / (rc(14000) + dt);
    double in90 = mixer(start), out90 = 0, in440 = 0, out440 = 0, low = 0;
    std::vector<double> out(count);
    for (size_t n = 0; n < count; ++n) {
        out90 = a90 * (out90 + held[n] - in90);
        in90 = held[n];
        out440 = a440 * (out440 + out90 - in440);
        in440 = out90;
        low += (out440 - low) * b;
        out[n] = low;
    }
    return out;
}

// The RMS level in dB of out[from, to): of its loudest 50 ms (windows
// 5 ms apart), or of all of it when it is shorter.
inline double loudestDb(const std::vector<double> &out, size_t from, size_t to)
{
    to = std::min(to, out.size());
    const size_t window = 2205;
    if (to <= from)
        return -400;
    double best = 0;
    const size_t span = std::min(window, to - from);
    for (size_t at = from; at + span <= to; at += 220) {
        double sum = 0;
        for (size_t k = at; k < at + span; ++k)
            sum += out[k] * out[k];
        best = std::max(best, sum / static_cast<double>(span));
        if (at + span == to)
            break;
        if (at + 220 + span > to)
            at = to - span - 220;
    }
    return 10 * std::log10(best + 1e-30);
}

// The output sample at which step `steps` of a sample at `rate` begins.
inline size_t outputAt(size_t steps, int rate)
{
    return static_cast<size_t>(std::ceil(static_cast<double>(steps) / rateHz(rate) * 44100));
}

// The report's figure after `label`, as a number (-1e9 when it is not there).
inline double figureAfter(const std::string &report, const std::string &label)
{
    const size_t at = report.find(label);
    if (at == std::string::npos)
        return -1e9;
    const char *text = report.c_str() + at + label.size();
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    return end == text ? -1e9 : value;
}

} // namespace dmc_model
