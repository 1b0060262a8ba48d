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

// The mixer output that 32767 stands for in the player's samples. The two
// mixers at their maxima sum to 1.0, but music keeps far below that: a
// 0.3 of it puts typical mixes where common players put them, and the
// output's soft limit (above 3/4 of full scale) keeps the rare loud one
// from clipping.
constexpr double kOutputFullScale = 0.3;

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

class NsfConsole;

class NsfPlayer {
public:
    NsfPlayer(std::vector<uint8_t> file, const NsfHeader &header);
    ~NsfPlayer();
    NsfPlayer(const NsfPlayer &) = delete;
    NsfPlayer &operator=(const NsfPlayer &) = delete;

    // Resets the console and calls INIT for `track` (1-based), running it
    // until it returns or for one PLAY period; false with stopReason() when
    // INIT crashed in that time (an opcode the console cannot run, a jump
    // where there is no memory).
    bool startTrack(int track);
    // Renders up to `count` samples at kOutputRate, from INIT's call on;
    // returns how many it rendered: fewer when the program crashed
    // (stopReason() says why), after all it played until then.
    size_t render(int16_t *out, size_t count);
    const std::string &stopReason() const;

private:
    std::vector<uint8_t> file_;
    NsfHeader header_;
    std::unique_ptr<NsfConsole> console_;
    std::string stopReason_;
    bool stopped_ = false; // the console crashed; its last samples are still to be taken
    size_t position_ = 0; // of the next sample of the console's last frame
};

} // namespace player
