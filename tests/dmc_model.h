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
