#include "track_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace player {

namespace {

size_t samplesOf(double seconds)
{
    return static_cast<size_t>(std::llround(seconds * kOutputRate));
}

// Fades the last `count` samples of `samples` linearly, from full to
// nothing.
void fadeOut(std::vector<int16_t> &samples, size_t count)
{
    count = std::min(count, samples.size());
    const size_t first = samples.size() - count;
    for (size_t k = 0; k < count; ++k) {
        const double gain = static_cast<double>(count - k) / static_cast<double>(count + 1);
        samples[first + k] = static_cast<int16_t>(std::lround(samples[first + k] * gain));
    }
}

} // namespace

RenderedTrack renderTrack(NsfPlayer &player, const TrackLength &length, const SampleSink &take)
{
    RenderedTrack rendered;
    const bool untilSilence = length.seconds <= 0;
    const size_t limit = samplesOf(untilSilence ? kLongestTrackSeconds : length.seconds);
    const size_t endingSilence = samplesOf(kEndingSilenceSeconds);
    const size_t fadeLength = std::min(samplesOf(length.fadeSeconds), limit);
    // What the end may still change: the silence left out or the fade.
    const size_t holdBack = std::max(endingSilence, fadeLength);

    std::vector<int16_t> held; // the samples from `given` on
    size_t given = 0;
    auto give = [&](size_t count) {
        if (count == 0)
            return true;
        rendered.taken = take(held.data(), count);
        held.erase(held.begin(), held.begin() + static_cast<long>(count));
        given += count;
        return rendered.taken;
    };

    bool sounded = false;
    size_t silentSince = 0; // where the present run of silence began
    int16_t block[4096];
    while (rendered.samples < limit) {
        const size_t wanted = std::min(sizeof block / sizeof block[0], limit - rendered.samples);
        const size_t got = player.render(block, wanted);
        for (size_t k = 0; k < got; ++k) {
            const size_t at = rendered.samples++;
            held.push_back(block[k]);
            if (std::abs(block[k]) > kSilentSample) {
                sounded = rendered.sounded = true;
                silentSince = at + 1;
            } else if (untilSilence && sounded && at + 1 - silentSince >= endingSilence) {
                held.resize(silentSince - given);
                rendered.samples = silentSince;
                rendered.end = TrackEnd::silence;
                give(held.size());
                return rendered;
            }
        }
        if (got < wanted) {
            rendered.end = TrackEnd::stopped;
            rendered.stopReason = player.stopReason();
            give(held.size());
            return rendered;
        }
        // Given on in large steps, so that the held samples move seldom.
        if (held.size() >= 2 * holdBack + 4096 && !give(held.size() - holdBack))
            return rendered;
    }
    rendered.end = untilSilence ? TrackEnd::longest : TrackEnd::asked;
    fadeOut(held, fadeLength);
    rendered.fadedSeconds = static_cast<double>(std::min(fadeLength, rendered.samples)) / kOutputRate;
    give(held.size());
    return rendered;
}

std::vector<uint8_t> wavHeader(uint32_t count)
{
    const uint32_t dataSize = count * 2;
    std::vector<uint8_t> bytes(44);
    size_t at = 0;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
    };
    auto text = [&](const char *four) {
        for (int i = 0; i < 4; ++i)
            bytes[at++] = static_cast<uint8_t>(four[i]);
    };
    text("RIFF");
    put(36 + dataSize, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(kOutputRate, 4);
    put(kOutputRate * 2, 4); // bytes a second
    put(2, 2);               // bytes a sample
    put(16, 2);
    text("data");
    put(dataSize, 4);
    return bytes;
}

void appendWavSamples(const int16_t *samples, size_t count, std::vector<uint8_t> &bytes)
{
    for (size_t k = 0; k < count; ++k) {
        const uint16_t value = static_cast<uint16_t>(samples[k]);
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
}

} // namespace player
