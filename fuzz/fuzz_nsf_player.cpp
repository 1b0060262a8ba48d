// Fuzzes the NSF player: any file, read as NSF and, when its header is
// accepted, played for a few frames of its first track, its starting track
// and its last. Nothing may crash, hang or read outside memory; a render
// that stops early says why, and a stopped track renders nothing more.
// Input: an NSF file as it is, or (when it does not begin with "NESM") a
// program for $8000 under a header made from its first 16 bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../player/nsf_player.h"

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::vector<uint8_t> fileOf(const uint8_t *data, size_t size)
{
    if (size >= 5 && std::memcmp(data, "NESM\x1A", 5) == 0)
        return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> file(0x80, 0);
    std::memcpy(file.data(), "NESM\x1A", 5);
    uint8_t fields[16] = {};
    std::memcpy(fields, data, size < 16 ? size : 16);
    file[5] = 1;
    file[6] = static_cast<uint8_t>(fields[0] % 4 + 1); // tracks
    file[7] = fields[1];                               // starting track
    file[8] = fields[2];                               // load address
    file[9] = static_cast<uint8_t>(0x80 | fields[3]);
    file[0x0A] = fields[4]; // INIT
    file[0x0B] = static_cast<uint8_t>(0x80 | fields[5]);
    file[0x0C] = fields[6]; // PLAY
    file[0x0D] = fields[7];
    file[0x6E] = fields[8]; // NTSC period
    file[0x6F] = fields[9];
    file[0x78] = fields[8]; // PAL period
    file[0x79] = fields[9];
    file[0x7A] = fields[10] & 3;
    if (fields[11] & 1) // banked: eight bank numbers
        for (int i = 0; i < 8; ++i)
            file[0x70 + i] = static_cast<uint8_t>(fields[12 + i % 4] + i);
    if (size > 16)
        file.insert(file.end(), data + 16, data + size);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> file = fileOf(data, size);
    player::NsfHeader header;
    if (!player::readNsfHeader(file, header).empty())
        return 0;
    check(header.trackCount >= 1, "an accepted file has a track");
    check(header.startingTrack >= 1 && header.startingTrack <= header.trackCount,
          "the starting track is one of the file's");
    // Each run is bounded by what is asked of it: INIT's first period, then
    // 2048 samples (46 ms of the console's time), whatever the program does.
    player::NsfPlayer nsf(file, header);
    static int16_t samples[2048];
    for (int track : {1, header.startingTrack, header.trackCount}) {
        if (!nsf.startTrack(track)) {
            check(!nsf.stopReason().empty(), "a failed INIT says why");
            continue;
        }
        const size_t rendered = nsf.render(samples, sizeof samples / sizeof samples[0]);
        check(rendered <= sizeof samples / sizeof samples[0], "no more than asked");
        if (rendered < sizeof samples / sizeof samples[0]) {
            check(!nsf.stopReason().empty(), "a track that stops says why");
            check(nsf.render(samples, 16) == 0, "a stopped track renders nothing more");
        }
    }
    check(!nsf.startTrack(header.trackCount + 1), "a track past the last is refused");
    return 0;
}
