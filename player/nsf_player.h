// The NSF driver: reads and checks an NSF file's header, and plays its
// tracks on the console's 6502 and audio unit, through the same output model
// as WAV2DMC's preview. Pure code, no I/O; every run is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {

constexpr int kOutputRate = 44100; // mono, 16-bit

// The mixer output that 32767 stands for in the player's samples: the two
// mixers at their maxima sum to 1.0, so a full mix fits; the filters'
// rare overshoot past it is saturated.
constexpr double kOutputFullScale = 1.0;

struct NsfHeader {
    std::string title, artist, copyright; // as stored, up to the first NUL
    int trackCount = 0, startingTrack = 1; // 1-based
    uint16_t loadAddress = 0, initAddress = 0, playAddress = 0;
    bool pal = false;                      // the speed and the clocks used
    uint16_t playPeriodMicroseconds = 0;   // of the chosen region
    bool bankSwitched = false;
    uint8_t banks[8] = {};
    uint8_t expansionChips = 0;            // bits of header byte $7B; played without them
};

// Reads and checks a whole NSF file: an empty string, or the refusal's text
// (a sentence that says what is wrong and what to do, without "Error").
std::string readNsfHeader(const std::vector<uint8_t> &file, NsfHeader &header);

// The expansion chips the header's bits name, as "VRC6, FDS"; empty for none.
std::string expansionChipNames(uint8_t chips);

// How often the header asks for PLAY, in calls per second.
double playRateHz(const NsfHeader &header);

// The console's time INIT, and each PLAY or interrupt handler, may take
// before it counts as running away.
struct NsfLimits {
    double initSeconds = 3;
    double playSeconds = 1;
};

class NsfConsole;

class NsfPlayer {
public:
    NsfPlayer(std::vector<uint8_t> file, const NsfHeader &header, NsfLimits limits = {});
    ~NsfPlayer();
    NsfPlayer(const NsfPlayer &) = delete;
    NsfPlayer &operator=(const NsfPlayer &) = delete;

    // Resets the console and runs INIT for `track` (1-based); false with
    // stopReason() when INIT fails (runs away, an opcode it cannot run, ...).
    bool startTrack(int track);
    // Renders up to `count` samples at kOutputRate; returns how many it
    // rendered: fewer when the track stopped (stopReason() says why).
    size_t render(int16_t *out, size_t count);
    const std::string &stopReason() const;

private:
    std::vector<uint8_t> file_;
    NsfHeader header_;
    NsfLimits limits_;
    std::unique_ptr<NsfConsole> console_;
    std::string stopReason_;
    size_t position_ = 0; // of the next sample of the console's last frame
};

} // namespace player
