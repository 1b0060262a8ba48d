// The player as the web page drives it while it plays: compiled only into
// NSF2WAV's WebAssembly module, beside the program itself, so that the page
// plays an NSF with the very code NSF2WAV renders its WAV with. The page
// instantiates the module afresh for each NSF it opens, without running
// main, and calls these in turn: the NSF's bytes into nsf_file_buffer, then
// nsf_open; the header's texts and track count; nsf_start_track; then
// nsf_render a chunk at a time, ahead of what it has played. One NSF per
// instance, so the state is the module's own. Plain C++: the web build's
// link exports these by name (web/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nsf_player.h"

namespace {

std::vector<uint8_t> fileBytes;
player::NsfHeader header;
std::unique_ptr<player::NsfPlayer> nsfPlayer;
std::string refusal;
std::vector<int16_t> samples;

} // namespace

extern "C" {

// Room for the NSF's `size` bytes, which the page writes there.
uint8_t *nsf_file_buffer(size_t size)
{
    fileBytes.assign(size, 0);
    return fileBytes.data();
}

// Reads and checks the NSF in the file buffer: 1 when it can be played, 0
// with nsf_refusal() saying why not.
int nsf_open()
{
    header = player::NsfHeader();
    nsfPlayer.reset();
    refusal = player::readNsfHeader(fileBytes, header);
    if (!refusal.empty()) return 0;
    nsfPlayer = std::make_unique<player::NsfPlayer>(fileBytes, header);
    return 1;
}

const char *nsf_refusal() { return refusal.c_str(); }

// The header's texts as stored (the page decodes them as UTF-8, as KEXO2NSF
// writes them).
const char *nsf_title() { return header.title.c_str(); }
const char *nsf_artist() { return header.artist.c_str(); }
const char *nsf_copyright() { return header.copyright.c_str(); }
int nsf_track_count() { return header.trackCount; }
int nsf_starting_track() { return header.startingTrack; }
// Bits of the header's expansion-chip byte: the player plays without them.
int nsf_expansion_chips() { return header.expansionChips; }

// Starts `track` (1-based) from the console's reset: 1, or 0 when INIT
// failed, with nsf_stop_reason() saying why.
int nsf_start_track(int track)
{
    return nsfPlayer && nsfPlayer->startTrack(track) ? 1 : 0;
}

// Room for `count` samples, which nsf_render fills.
int16_t *nsf_sample_buffer(size_t count)
{
    samples.assign(count, 0);
    return samples.data();
}

// Renders up to the sample buffer's size at 44100 Hz into it and returns
// how many: fewer when the track stopped.
size_t nsf_render()
{
    return nsfPlayer ? nsfPlayer->render(samples.data(), samples.size()) : 0;
}

const char *nsf_stop_reason()
{
    static const std::string none;
    return nsfPlayer ? nsfPlayer->stopReason().c_str() : none.c_str();
}

} // extern "C"
