// A track rendered whole, as NSF2WAV and the page's "Download WAV" want it:
// until a few seconds of silence, at a fixed length or at the longest, with
// a fade where it is cut off; and the WAV file that holds it. Pure code.
#pragma once

#include <cstdint>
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
    std::vector<int16_t> samples; // at kOutputRate
    TrackEnd end = TrackEnd::asked;
    double fadedSeconds = 0;      // how much of the end was faded
    std::string stopReason;       // for TrackEnd::stopped
    bool sounded = false;         // a sample above kSilentSample was rendered
};

// Renders `track` (its INIT called by startTrack) to its end. When the
// program crashes, `end` is stopped with the reason, and the samples hold
// what played until then.
RenderedTrack renderTrack(NsfPlayer &player, const TrackLength &length);

// The samples as a WAV file: a 44-byte header (PCM, mono, 16-bit,
// kOutputRate), then the samples, little-endian.
std::vector<uint8_t> wavFile(const std::vector<int16_t> &samples);

} // namespace player
