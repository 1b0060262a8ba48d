#include "sample_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../common/platform.h"
#include "nes_output.h"

bool fail(const char *message, const char *argument)
{
    std::printf(message, argument);
    return false;
}

// The whole input file, read through the platform layer (any name the
// system allows), and what its header says of its length.
bool readInput(Encoded &encoded)
{
    const char *path = encoded.input;
    switch (readWholeFile(path, encoded.file)) {
    case ReadResult::ok:
        break;
    case ReadResult::cannotOpen:
        return fail("\nError, could not open input file %s\n\n", path);
    case ReadResult::noMemory:
        return fail("\nError, not enough memory to read %s\n\n", path);
    case ReadResult::cannotRead:
        return fail("\nError, could not read input file %s\n\n", path);
    }
    encoded.length = soundLength(encoded.file);
    return true;
}

bool sizeFromHeader(const Encoded &encoded, int rate, size_t &bytes)
{
    const SoundLength &length = encoded.length;
    if (!length.known || !resamplerTakes(length.rate, kDmcRateHz[rate]))
        return false;
    // The resampler makes the length times the ratio of the rates, give or
    // take one step; a margin of a few steps either side covers that.
    const double steps = static_cast<double>(length.frames) * kDmcRateHz[rate] / length.rate;
    const double margin = 4;
    if (steps - margin < 1 || steps + margin > 1e15)
        return false;
    const size_t shortest = paddedSize(static_cast<size_t>(std::floor(steps - margin)));
    const size_t longest = paddedSize(static_cast<size_t>(std::ceil(steps + margin)));
    if (shortest != longest)
        return false;
    bytes = shortest;
    return true;
}

static void printTooLong(const char *input, size_t bytes, int rate)
{
    std::printf("\nError, %s would make a sample of %zu bytes, more than the whole bank of %zu "
                "bytes. At rate %d (%.2f Hz) a sample lasts at most %.3f s; a lower --rate holds "
                "more.\n\n",
                input, bytes, kBankSize, rate, kDmcRateHz[rate],
                static_cast<double>(kBankSize * 8) / kDmcRateHz[rate]);
}

bool checkHeaderLength(const Encoded &encoded, int rate)
{
    size_t bytes = 0;
    if (!sizeFromHeader(encoded, rate, bytes) || bytes <= kBankSize)
        return true;
    printTooLong(encoded.input, bytes, rate);
    return false;
}

bool decodeInput(Encoded &encoded)
{
    const char *path = encoded.input;
    std::string error;
    const DecodeResult result = decodeSound(encoded.file, encoded.sound, error);
    encoded.file = std::vector<uint8_t>();
    if (result == DecodeResult::noMemory)
        return fail("\nError, not enough memory to decode %s\n\n", path);
    if (result != DecodeResult::ok) {
        std::printf("\nError, could not decode %s: %s\n\n", path, error.c_str());
        return false;
    }
    encoded.frames = encoded.sound.samples.size();
    // From here on sizes come from the sound itself where the header was
    // wrong about it.
    if (encoded.length.frames != encoded.frames || encoded.length.rate != encoded.sound.rate)
        encoded.length.known = false;
    if (encoded.sound.samples.empty())
        return fail("\nError, %s holds no sound.\n\n", path);
    return true;
}

bool resampleAt(Encoded &encoded, int rate)
{
    if (encoded.targetRate == rate)
        return true;
    std::string error;
    encoded.targetRate = -1;
    if (!resampleTo(encoded.sound, kDmcRateHz[rate], encoded.target, error)) {
        std::printf("\nError, could not resample %s: %s\n\n", encoded.input, error.c_str());
        return false;
    }
    encoded.targetRate = rate;
    return true;
}

static bool checkLength(const char *input, size_t bits, int rate)
{
    const size_t bytes = paddedSize(bits);
    if (bytes <= kBankSize)
        return true;
    printTooLong(input, bytes, rate);
    return false;
}

bool encode(Encoded &encoded, const Options &options, int rate)
{
    std::vector<float> &target = encoded.target;
    encoded.targetRate = -1; // mapped from here on
    if (target.empty()) {
        std::printf("\nError, %s is too short: it lasts less than one step at rate %d.\n\n",
                    encoded.input, rate);
        return false;
    }
    switch (mapToCounterRange(target, options.gainDb, options.start)) {
    case MapResult::ok:
        break;
    case MapResult::silent:
        return fail("\nError, %s is silent: there is nothing to encode.\n\n", encoded.input);
    case MapResult::noRoom:
        std::printf("\nError, %s goes both above and below its zero, and --start %d leaves no "
                    "room on one side of it: a start from 2 to 125 has room for both.\n\n",
                    encoded.input, options.start);
        return false;
    }
    if (!checkLength(encoded.input, target.size(), rate))
        return false;
    encoded.sample =
        encodeHeard(target, options.start, kDmcRateHz[rate], &encoded.path, options.end);
    if (encoded.sample.empty()) {
        std::printf("\nError, %s is too short to get from level %d to level %d at rate %d.\n\n",
                    encoded.input, options.start, options.end, rate);
        return false;
    }
    encoded.padding = padSample(encoded.sample);
    return true;
}

std::vector<uint8_t> previewFile(const Encoded &encoded, const Options &options, int rate)
{
    return previewWav(nesOutput(encoded.path, options.start, kDmcRateHz[rate]), kPreviewRate);
}

bool writeFile(const char *path, const std::vector<uint8_t> &bytes, const char *after)
{
    const WriteResult result = writeOutputFile(path, bytes.data(), bytes.size());
    if (result == WriteResult::ok)
        return true;
    std::printf(result == WriteResult::createFailed ? "\nError, could not open output file, %s%s"
                                                    : "\nError, could not write output file, %s%s",
                path, after);
    return false;
}

// Where the counter is after the whole file, padding included.
static int endLevel(const Encoded &encoded, int start)
{
    return decodeDmc(encoded.sample, start, encoded.sample.size() * 8).back();
}

void printReport(const Encoded &encoded, const Options &options, int rate)
{
    const Sound &sound = encoded.sound;
    std::printf("Input: %s: %s, %d channel%s at %.0f Hz, %.3f s\n", encoded.input,
                sound.format.c_str(), sound.channels, sound.channels == 1 ? "" : "s", sound.rate,
                static_cast<double>(encoded.frames) / sound.rate);
    std::printf("DMC rate: %d (%.2f Hz), %zu steps\n", rate, kDmcRateHz[rate],
                encoded.target.size());
    float low = kCounterMax;
    float high = 0;
    for (float value : encoded.target) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    std::printf("Levels: %.0f to %.0f, the sound's zero at the start level %d\n", low, high,
                options.start);
    std::printf("Written: %s: %zu bytes, %zu of them padding to a multiple of 64\n",
                encoded.output.c_str(), encoded.sample.size(), encoded.padding);
    if (encoded.sample.size() > kLongestPlayed)
        std::printf("Note: %zu bytes is longer than the %zu bytes the NES's DMC plays from one "
                    "start (its length register counts 16 \xC3\x97 L + 1 bytes, L at most 255).\n",
                    encoded.sample.size(), kLongestPlayed);
    std::printf("Ends at level %d%s\n", endLevel(encoded, options.start),
                options.end == kFreeEnd ? " (a free end)" : "");
    if (!encoded.preview.empty())
        std::printf("Preview: %s (%d Hz, as an NES puts it out)\n", encoded.preview.c_str(),
                    kPreviewRate);
    std::printf("Signal-to-noise ratio: %.1f dB against the resampled sound\n",
                scaleInvariantSnr(encoded.path, encoded.target));
}
