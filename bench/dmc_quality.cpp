// dmc-quality <sound file>...: for each sound, the signal-to-noise ratio of
// WAV2DMC's optimal encoding and of a plain greedy one (each bit steps
// towards the sound) at rate 15, start 64, at full volume and at -6 dB, with
// the sound resampled by WAV2DMC's converter (libsamplerate's medium sinc)
// and by the best one it used before. The last column measures the optimal
// encoding against the best converter's resample, the same reference for
// both, so that it shows what the converter itself costs. Prints a Markdown
// table; asserts nothing.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/platform.h"
#include "../encoder/audio.h"
#include "../encoder/dmc_encoder.h"

static bool load(const char *path, Sound &sound)
{
    std::vector<uint8_t> bytes;
    std::string error;
    return readWholeFile(path, bytes) == ReadResult::ok &&
           decodeSound(bytes, sound, error) == DecodeResult::ok;
}

int programMain(int argc, char **argv)
{
    const int rate = 15;
    const int start = 64;
    struct Converter {
        Resampler resampler;
        const char *name;
    };
    const Converter converters[] = {{Resampler::sincMedium, "medium"},
                                    {Resampler::sincBest, "best"}};
    std::printf("| sound | gain | converter | WAV2DMC SNR | greedy SNR | difference | "
                "WAV2DMC SNR against the best resample |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int i = 1; i < argc; ++i) {
        Sound sound;
        std::vector<float> resampled[2];
        std::string error;
        bool read = load(argv[i], sound);
        for (int c = 0; read && c < 2; ++c)
            read = resampleTo(sound, kDmcRateHz[rate], resampled[c], error,
                              converters[c].resampler);
        if (!read) {
            std::printf("dmc-quality: cannot read %s\n", argv[i]);
            return 1;
        }
        for (double gain : {0.0, -6.0}) {
            std::vector<float> reference = resampled[1];
            mapToCounterRange(reference, gain);
            for (int c = 0; c < 2; ++c) {
                std::vector<float> target = resampled[c];
                mapToCounterRange(target, gain);
                const std::vector<int> optimal =
                    decodeDmc(encodeOptimal(target, start), start, target.size());
                const double optimalSnr = scaleInvariantSnr(optimal, target);
                const double greedySnr = scaleInvariantSnr(
                    decodeDmc(encodeGreedy(target, start), start, target.size()), target);
                std::printf("| %s | %+.0f dB | %s | %.2f dB | %.2f dB | %+.2f dB | %.2f dB |\n",
                            argv[i], gain, converters[c].name, optimalSnr, greedySnr,
                            optimalSnr - greedySnr, scaleInvariantSnr(optimal, reference));
            }
        }
    }
    return 0;
}
