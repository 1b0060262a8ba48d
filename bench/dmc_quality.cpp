// dmc-quality <sound file>...: the signal-to-noise ratio of WAV2DMC's
// encodings of each sound at rate 15, start 64, at full volume and at -6 dB.
// Prints two Markdown tables; asserts nothing.
//
// The first compares the resamplers: the optimal encoding and a plain greedy
// one (each bit steps towards the sound), with the sound resampled by
// WAV2DMC's converter (libsamplerate's medium sinc) and by the best one it
// used before; its last column measures the optimal encoding against the
// best converter's resample, the same reference for both.
//
// The second compares the mappings and the end: the sound's middle at the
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

static const int kRate = 15;
static const int kStart = 64;

static bool load(const char *path, Sound &sound)
{
    std::vector<uint8_t> bytes;
    std::string error;
    return readWholeFile(path, bytes) == ReadResult::ok &&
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

static double greedySnr(const std::vector<float> &target)
{
    return scaleInvariantSnr(decodeDmc(encodeGreedy(target, kStart), kStart, target.size()),
                             target);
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

    std::printf("| sound | gain | converter | WAV2DMC SNR | greedy SNR | difference | "
                "WAV2DMC SNR against the best resample |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Resampled &sound : sounds) {
        for (double gain : {0.0, -6.0}) {
            const std::vector<float> reference = startMapping(sound.best, gain);
            for (int c = 0; c < 2; ++c) {
                const std::vector<float> target = c == 0 ? startMapping(sound.medium, gain) : reference;
                const double optimal = optimalSnr(target, kStart);
                const double greedy = greedySnr(target);
                std::printf("| %s | %+.0f dB | %s | %.2f dB | %.2f dB | %+.2f dB | %.2f dB |\n",
                            sound.name, gain, c == 0 ? "medium" : "best", optimal, greedy,
                            optimal - greedy, optimalSnr(target, kStart, &reference));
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
