// A track rendered whole, as NSF2WAV and the page's "Download WAV" want it:
// until a few seconds of silence, at a fixed length or at the longest, with
// a fade where it is cut off; and the WAV file that holds it. Pure code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nsf_player.h"

namespace player {

// The longest a track plays when no length is asked for, and the silence
// that ends it (once it has made a sound).
constexpr double kLongestTrackSeconds = 300;
constexpr double kEndingSilenceSeconds = 3;
// A sample counts as silence up to this size (-72 dB of full scale).
constexpr int kSilentSample = 8;

struct TrackLength {
    double seconds = 0;     // 0: until silence, at most kLongestTrackSeconds
    double fadeSeconds = 3; // over the end of a track that is cut off
};

enum class TrackEnd { silence, longest, asked, stopped };

struct RenderedTrack {
    size_t samples = 0;           // rendered at kOutputRate
    TrackEnd end = TrackEnd::asked;
    double fadedSeconds = 0;      // how much of the end was faded
    std::string stopReason;       // for TrackEnd::stopped
    bool sounded = false;         // a sample above kSilentSample was rendered
    bool taken = true;            // false: the sink refused samples, and the render stopped
};

// Takes the next `count` samples of a render, in order; false to stop it.
using SampleSink = std::function<bool(const int16_t *samples, size_t count)>;

// Renders `track` (its INIT called by startTrack) to its end, handing the
// samples to `take` as they are worked out: only the last few seconds (the
// ending silence or the fade, whichever is longer) are held back until the
// end is known, so memory does not grow with the length. When the program
// crashes, `end` is stopped with the reason, and the samples are what played
// until then.
RenderedTrack renderTrack(NsfPlayer &player, const TrackLength &length, const SampleSink &take);

// The 44-byte header of a WAV file of `count` samples: PCM, mono, 16-bit,
// kOutputRate; the samples follow it, little-endian.
std::vector<uint8_t> wavHeader(uint32_t count);

// Samples as a WAV file's data, little-endian.
void appendWavSamples(const int16_t *samples, size_t count, std::vector<uint8_t> &bytes);

} // namespace player
