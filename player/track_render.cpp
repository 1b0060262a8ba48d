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

// Fades the last `count` samples linearly, from full to nothing.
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

RenderedTrack renderTrack(NsfPlayer &player, const TrackLength &length)
{
    RenderedTrack rendered;
    const bool untilSilence = length.seconds <= 0;
    const size_t limit = samplesOf(untilSilence ? kLongestTrackSeconds : length.seconds);
    const size_t endingSilence = samplesOf(kEndingSilenceSeconds);
    rendered.samples.reserve(std::min(limit, samplesOf(60)));

    bool sounded = false;
    size_t silentSince = 0; // where the present run of silence began
    int16_t block[4096];
    while (rendered.samples.size() < limit) {
        const size_t wanted = std::min(sizeof block / sizeof block[0], limit - rendered.samples.size());
        const size_t got = player.render(block, wanted);
        for (size_t k = 0; k < got; ++k) {
            const size_t at = rendered.samples.size();
            rendered.samples.push_back(block[k]);
            if (std::abs(block[k]) > kSilentSample) {
                sounded = rendered.sounded = true;
                silentSince = at + 1;
            } else if (untilSilence && sounded && at + 1 - silentSince >= endingSilence) {
                rendered.samples.resize(silentSince);
                rendered.end = TrackEnd::silence;
                return rendered;
            }
        }
        if (got < wanted) {
            rendered.end = TrackEnd::stopped;
            rendered.stopReason = player.stopReason();
            return rendered;
        }
    }
    rendered.end = untilSilence ? TrackEnd::longest : TrackEnd::asked;
    const size_t fade = std::min(samplesOf(length.fadeSeconds), rendered.samples.size());
    fadeOut(rendered.samples, fade);
    rendered.fadedSeconds = static_cast<double>(fade) / kOutputRate;
    return rendered;
}

std::vector<uint8_t> wavFile(const std::vector<int16_t> &samples)
{
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> bytes(44 + static_cast<size_t>(dataSize));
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
    for (int16_t sample : samples)
        put(static_cast<uint16_t>(sample), 2);
    return bytes;
}

} // namespace player
