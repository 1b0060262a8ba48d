// dmc-quality <sound file>...: for each sound, the signal-to-noise ratio of
// WAV2DMC's optimal encoding and of a plain greedy one (each bit steps
// towards the sound) on the same resampled input, at rate 15, start 64, at
// full volume and at -6 dB. Prints a Markdown table; asserts nothing.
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
    std::printf("| sound | gain | WAV2DMC SNR | greedy SNR | difference |\n");
    std::printf("|---|---|---|---|---|\n");
    for (int i = 1; i < argc; ++i) {
        Sound sound;
        std::vector<float> resampled;
        std::string error;
        if (!load(argv[i], sound) || !resampleTo(sound, kDmcRateHz[rate], resampled, error)) {
            std::printf("dmc-quality: cannot read %s\n", argv[i]);
            return 1;
        }
        for (double gain : {0.0, -6.0}) {
            std::vector<float> target = resampled;
            mapToCounterRange(target, gain);
            const double optimal = scaleInvariantSnr(
                decodeDmc(encodeOptimal(target, start), start, target.size()), target);
            const double greedy = scaleInvariantSnr(
                decodeDmc(encodeGreedy(target, start), start, target.size()), target);
            std::printf("| %s | %+.0f dB | %.1f dB | %.1f dB | %+.1f dB |\n", argv[i], gain,
                        optimal, greedy, optimal - greedy);
        }
    }
    return 0;
}
