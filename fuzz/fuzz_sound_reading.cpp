// Fuzzes WAV2DMC's reading of a sound file, on the libraries and codecs the
// Windows and web builds ship: the bytes of a whole file go through the same
// stages as a run (its header's length, decoding with the bank's bound, the
// trimming, the resampling and the sample made at rate 0). Checks that a decoded sound is
// finite and no longer than the bound lets it get, and that a sample made
// from it plays from one start in whole 64-byte blocks. Refusals are printed as a
// run prints them; libFuzzer's -close_fd_mask=1 keeps them off the screen.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../encoder/stages.h"

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SoundFile file;
    file.bytes.assign(data, data + size);
    file.header = soundLength(file.bytes);
    const int rate = 0;
    if (checkHeaderLength("fuzzed", file.header, rate))
        return 0;
    Sound sound;
    if (decodeSoundFile("fuzzed", file.bytes, rate, true, sound))
        return 0;
    check(!sound.samples.empty(), "a decoded sound has samples");
    check(sound.rate > 0, "a decoded sound has a rate");
    // Decoding stops within one block of 4096 frames past the bound.
    check(static_cast<double>(sound.samples.size()) <=
              std::ceil(kLongestSoundSeconds * sound.rate) + 4096,
          "decoding stops at the bank's bound");
    for (float value : sound.samples)
        check(std::isfinite(value), "every decoded value is finite");

    Options options;
    options.rate = rate;
    options.end = options.start;
    trimSound(sound.samples, sound.rate, options.gainDb, options.start);
    Sample sample;
    Target target;
    if (makeTarget("fuzzed", sound, options, rate, true, target) ||
        makeSample("fuzzed", std::move(target), options, rate, sample))
        return 0;
    check(sample.bytes.size() % 64 == 0, "a sample is whole 64-byte blocks");
    check(sample.bytes.size() <= kOneStartBytes, "a sample plays from one start");
    check(sample.path.size() == sample.target.size(), "one step per target value");
    return 0;
}
