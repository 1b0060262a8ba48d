// dmc-quality <sound file>...: how WAV2DMC's encodings of each sound sound
// at rate 15, start 64, at full volume and at -6 dB. Prints three Markdown
// tables; asserts nothing.
//
// The first compares the searches: a plain greedy encoder (each bit steps
// towards the sound), the least-squares search WAV2DMC used before, and the
// heard search it uses now, each ending at the start level, by the
// signal-to-noise ratio and by the hiss of the quiet parts (the 440 Hz to
// 4 kHz band of the path over the 20 ms frames in which the sound stays
// within one level of its zero: a silent tail, a pause in speech).
//
// The second compares the resamplers, with the heard search: the optimal encoding and a plain greedy
// one (each bit steps towards the sound), with the sound resampled by
// WAV2DMC's converter (libsamplerate's medium sinc) and by the best one it
// used before; its last column measures the optimal encoding against the
// best converter's resample, the same reference for both.
//
// The third compares the mappings and the end, with the least-squares
// search they were chosen with: the sound's middle at the
// middle of the range with a free end (as WAV2DMC did before), its zero at
// the start level with a free end, and with the sample ending at the start
// level (WAV2DMC's default now), next to the greedy encoding.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/platform.h"
#include "../encoder/audio.h"
#include "../encoder/dmc_encoder.h"
#include "../tools/sound_measures.h"

static const int kRate = 15;
static const int kStart = 64;

static bool load(const char *path, Sound &sound)
{
    std::vector<uint8_t> bytes;
    std::string error;
    return readWholeFile(path, bytes).ok() &&
           decodeSound(bytes, sound, error) == DecodeResult::ok;
}

// The mapping WAV2DMC used before: the peak to the edge of 0..127 around
// the middle, 63.5, whatever the start level.
static std::vector<float> middleMapping(std::vector<float> sound, double gainDb)
{
    double peak = 0;
    for (float value : sound)
        peak = std::max(peak, std::fabs(static_cast<double>(value)));
    const double scale = 63.5 / peak * std::pow(10.0, gainDb / 20.0);
    for (float &value : sound)
        value = static_cast<float>(std::min(127.0, std::max(0.0, 63.5 + value * scale)));
    return sound;
}

static std::vector<float> startMapping(std::vector<float> sound, double gainDb)
{
    mapToCounterRange(sound, gainDb, kStart);
    return sound;
}

static double optimalSnr(const std::vector<float> &target, int end,
                         const std::vector<float> *reference = nullptr)
{
    std::vector<int> path;
    encodeLeastSquares(target, kStart, &path, end);
    return scaleInvariantSnr(path, reference != nullptr ? *reference : target);
}

static double heardSnr(const std::vector<float> &target, const std::vector<float> *reference = nullptr)
{
    std::vector<int> path;
    encodeHeard(target, kStart, kDmcRateHz[kRate], &path, kStart);
    return scaleInvariantSnr(path, reference != nullptr ? *reference : target);
}

static std::vector<int> greedyPath(const std::vector<float> &target)
{
    return decodeDmc(encodeGreedy(target, kStart), kStart, target.size());
}

static double greedySnr(const std::vector<float> &target)
{
    return scaleInvariantSnr(greedyPath(target), target);
}

// The quiet parts' hiss in counter units, or a dash where there are none.
static std::string hiss(const std::vector<int> &path, const std::vector<float> &target)
{
    const double level = quietBandLevel(path, target, kStart, kDmcRateHz[kRate]);
    if (level < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", level);
    return text;
}

static void printSearches(const char *name, const std::vector<float> &target, double gain)
{
    std::vector<int> plain;
    std::vector<int> heard;
    encodeLeastSquares(target, kStart, &plain, kStart);
    encodeHeard(target, kStart, kDmcRateHz[kRate], &heard, kStart);
    const std::vector<int> greedy = greedyPath(target);
    const double greedySnr = scaleInvariantSnr(greedy, target);
    const double plainSnr = scaleInvariantSnr(plain, target);
    const double heardSnr = scaleInvariantSnr(heard, target);
    std::printf("| %s | %+.0f dB | %.2f dB | %.2f dB | %.2f dB | %+.2f dB | %+.2f dB | %s | %s | %s "
                "|\n",
                name, gain, greedySnr, plainSnr, heardSnr, heardSnr - plainSnr,
                heardSnr - greedySnr, hiss(greedy, target).c_str(), hiss(plain, target).c_str(),
                hiss(heard, target).c_str());
}

int programMain(int argc, char **argv)
{
    struct Resampled {
        const char *name;
        std::vector<float> medium;
        std::vector<float> best;
    };
    std::vector<Resampled> sounds;
    for (int i = 1; i < argc; ++i) {
        Sound sound;
        Resampled resampled = {argv[i], {}, {}};
        std::string error;
        if (!load(argv[i], sound) ||
            !resampleTo(sound, kDmcRateHz[kRate], resampled.medium, error, Resampler::sincMedium) ||
            !resampleTo(sound, kDmcRateHz[kRate], resampled.best, error, Resampler::sincBest)) {
            std::printf("dmc-quality: cannot read %s\n", argv[i]);
            return 1;
        }
        sounds.push_back(resampled);
    }

    std::printf("| sound | gain | greedy SNR | least squares SNR (before) | heard SNR (now) | "
                "now to before | now to greedy | greedy hiss | before hiss | now hiss |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Resampled &sound : sounds) {
        for (double gain : {0.0, -6.0})
            printSearches(sound.name, startMapping(sound.medium, gain), gain);
    }

    std::printf("\n| sound | gain | converter | WAV2DMC SNR | greedy SNR | difference | "
                "WAV2DMC SNR against the best resample |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Resampled &sound : sounds) {
        for (double gain : {0.0, -6.0}) {
            const std::vector<float> reference = startMapping(sound.best, gain);
            for (int c = 0; c < 2; ++c) {
                const std::vector<float> target = c == 0 ? startMapping(sound.medium, gain) : reference;
                const double heard = heardSnr(target);
                const double greedy = greedySnr(target);
                std::printf("| %s | %+.0f dB | %s | %.2f dB | %.2f dB | %+.2f dB | %.2f dB |\n",
                            sound.name, gain, c == 0 ? "medium" : "best", heard, greedy,
                            heard - greedy, heardSnr(target, &reference));
            }
        }
    }

    std::printf("\n| sound | gain | middle mapping, free end (before) | zero at the start, free "
                "end | zero at the start, ends at the start | the end's cost | greedy | "
                "difference to greedy |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Resampled &sound : sounds) {
        for (double gain : {0.0, -6.0}) {
            const std::vector<float> target = startMapping(sound.medium, gain);
            const double before = optimalSnr(middleMapping(sound.medium, gain), kFreeEnd);
            const double free = optimalSnr(target, kFreeEnd);
            const double ended = optimalSnr(target, kStart);
            const double greedy = greedySnr(target);
            std::printf("| %s | %+.0f dB | %.2f dB | %.2f dB | %.2f dB | %+.2f dB | %.2f dB | "
                        "%+.2f dB |\n",
                        sound.name, gain, before, free, ended, ended - free, greedy,
                        ended - greedy);
        }
    }
    return 0;
}
