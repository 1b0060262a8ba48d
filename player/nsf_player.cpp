#include "nsf_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../common/rules.h"
#include "../encoder/nes_output.h"
#include "apu.h"
#include "cpu6502.h"

namespace player {

namespace {

// The header's size and where its texts are (kNsfHeaderSize,
// kSongNameOffset...) are rules KEXO2NSF shares, in common/rules.h.
constexpr size_t kBankSize = 0x1000;
constexpr uint16_t kNtscDefaultPeriod = 16639; // about 60.1 Hz, the NTSC frame
constexpr uint16_t kPalDefaultPeriod = 19997;  // about 50 Hz, the PAL frame

// Where INIT and PLAY return to: an address where nothing is mapped, so
// that no program runs there of its own.
constexpr uint16_t kReturnAddress = 0x4100;


uint16_t word(const std::vector<uint8_t> &file, size_t at)
{
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

std::string text(const std::vector<uint8_t> &file, size_t at)
{
    const char *start = reinterpret_cast<const char *>(&file[at]);
    return std::string(start, strnlen(start, kHeaderFieldSize));
}

std::string hex4(unsigned value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "$%04X", value & 0xFFFF);
    return buffer;
}

std::string hex2(unsigned value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "$%02X", value & 0xFF);
    return buffer;
}

// The program's bytes: after the header, up to the end of the file or, in
// a version 2 file that gives it, up to the length its header gives.
bool programBytes(const std::vector<uint8_t> &file, size_t &size)
{
    size = file.size() - kNsfHeaderSize;
    if (file[5] < 2)
        return true;
    const size_t given = static_cast<size_t>(file[0x7D] | file[0x7E] << 8 | file[0x7F] << 16);
    if (given == 0)
        return true;
    if (given > size)
        return false;
    size = given;
    return true;
}

bool isJamOpcode(uint8_t opcode)
{
    return (opcode & 0x0F) == 0x02 && opcode != 0x82 && opcode != 0xA2 && opcode != 0xC2 &&
           opcode != 0xE2;
}

} // namespace

std::string readNsfHeader(const std::vector<uint8_t> &file, NsfHeader &header)
{
    header = NsfHeader();
    if (file.size() < 5 || std::memcmp(file.data(), "NESM\x1A", 5) != 0)
        return "this is not an NSF file: it does not begin as one (with \"NESM\"). Give an .nsf "
               "file, such as KEXO2NSF writes.";
    if (file.size() < kNsfHeaderSize)
        return "the NSF file ends inside its header (" + std::to_string(file.size()) + " of its " +
               std::to_string(kNsfHeaderSize) + " bytes): it was cut short. Copy or make it again.";
    if (file[5] < 1 || file[5] > 2)
        return "the NSF file is of version " + std::to_string(file[5]) +
               ", which this player does not know (it plays versions 1 and 2).";
    header.trackCount = file[6];
    if (header.trackCount == 0)
        return "the NSF file's header counts no tracks, so there is nothing to play: the file is "
               "damaged. Make it again.";
    header.startingTrack = file[7] >= 1 && file[7] <= header.trackCount ? file[7] : 1;
    header.loadAddress = word(file, 0x08);
    header.initAddress = word(file, 0x0A);
    header.playAddress = word(file, 0x0C);
    header.title = text(file, kSongNameOffset);
    header.artist = text(file, kArtistOffset);
    header.copyright = text(file, kCopyrightOffset);
    for (int i = 0; i < 8; ++i) {
        header.banks[i] = file[0x70 + i];
        header.bankSwitched = header.bankSwitched || header.banks[i] != 0;
    }
    // A file for both regions plays as NTSC.
    header.pal = (file[0x7A] & 3) == 1;
    const uint16_t period = word(file, header.pal ? 0x78 : 0x6E);
    header.playPeriodMicroseconds =
        period != 0 ? period : header.pal ? kPalDefaultPeriod : kNtscDefaultPeriod;
    header.expansionChips = file[0x7B];

    size_t size = 0;
    if (!programBytes(file, size))
        return "the NSF file's header gives its program more bytes than the file holds: it was "
               "cut short. Copy or make it again.";
    if (size == 0)
        return "the NSF file holds no program after its header: it was cut short. Copy or make "
               "it again.";
    if (!header.bankSwitched && header.loadAddress < 0x8000)
        return "the NSF file loads its program at " + hex4(header.loadAddress) +
               ", below $8000, where the console has no room for it: the file is damaged.";
    if (header.initAddress < 0x8000)
        return "the NSF file's INIT address " + hex4(header.initAddress) +
               " is outside its program ($8000-$FFFF): the file is damaged.";
    if (header.playAddress >= 0x0800 && header.playAddress < 0x6000)
        return "the NSF file's PLAY address " + hex4(header.playAddress) +
               " is where the console has no memory: the file is damaged.";
    return "";
}

std::string expansionChipNames(uint8_t chips)
{
    static const char *const kNames[8] = {"VRC6",       "VRC7",  "FDS",  "MMC5", "Namco 163",
                                          "Sunsoft 5B", "VT02+", "an unknown chip (bit 7)"};
    std::string names;
    for (int bit = 0; bit < 8; ++bit)
        if ((chips >> bit & 1) != 0)
            names += (names.empty() ? "" : ", ") + std::string(kNames[bit]);
    return names;
}

double playRateHz(const NsfHeader &header)
{
    return 1e6 / header.playPeriodMicroseconds;
}

// The console as an NSF sees it: 2 KiB of RAM mirrored to $1FFF, the audio
// unit's registers, the bank registers at $5FF8-$5FFF, 8 KiB of RAM at
// $6000 and the program's 4 KiB banks from $8000.
//
// It runs as a console whose player calls INIT once and then PLAY at each
// period's boundary, as the picture's NMI would: the audio unit sounds all
// along, INIT's writes included. INIT may take as long as it likes (one that
// never returns plays on, and PLAY is never called); a PLAY that overruns
// its period is called again at the next boundary after it returned, and one
// that never returns plays on. Only a crash (a JAM, an unstable opcode, a
// jump where there is no memory) stops the console.
class NsfConsole final : public CpuBus {
public:
    NsfConsole(const std::vector<uint8_t> &file, const NsfHeader &header)
        : header_(header), clockHz_(header.pal ? kPalCpuHz : kNtscCpuHz),
          apu_(header.pal, [this](uint16_t address) { return programByte(address); }), cpu_(*this),
          output_(clockHz_, kOutputFullScale)
    {
        size_t size = 0;
        programBytes(file, size);
        const uint8_t *program = file.data() + kNsfHeaderSize;
        if (header.bankSwitched) {
            // Bank 0 begins at the load address's 4 KiB boundary.
            const size_t padding = header.loadAddress & 0x0FFF;
            image_.assign((padding + size + kBankSize - 1) / kBankSize * kBankSize, 0);
            std::copy(program, program + size, image_.begin() + static_cast<long>(padding));
        } else {
            image_.assign(0x8000, 0);
            const size_t at = header.loadAddress - 0x8000u;
            const size_t fits = std::min(size, image_.size() - at);
            std::copy(program, program + fits, image_.begin() + static_cast<long>(at));
        }
        bankCount_ = image_.size() / kBankSize;
        periodCycles_ = header.playPeriodMicroseconds * clockHz_ / 1e6;
        nextPlay_ = periodCycles_; // the periods' boundaries counted from INIT's call
    }

    uint8_t read(uint16_t address) override
    {
        if (address >= 0x8000)
            return programByte(address);
        if (address < 0x2000)
            return ram_[address & 0x07FF];
        if (address >= 0x6000)
            return wram_[address - 0x6000];
        if (address == 0x4015)
            return apu_.readStatus();
        return static_cast<uint8_t>(address >> 8); // nothing there: the bus keeps the last byte
    }

    void write(uint16_t address, uint8_t value) override
    {
        if (address < 0x2000)
            ram_[address & 0x07FF] = value;
        else if (address >= 0x4000 && address <= 0x4017)
            apu_.write(address, value);
        else if (address >= 0x5FF8 && address <= 0x5FFF && header_.bankSwitched)
            selectBank(address - 0x5FF8, value);
        else if (address >= 0x6000 && address < 0x8000)
            wram_[address - 0x6000] = value;
    }

    // The start-up writes, then INIT called for `track`, run until it
    // returns or for one period, whichever comes first; false with the
    // reason when it crashed in that time.
    bool start(int track, std::string &reason)
    {
        std::memset(ram_, 0, sizeof ram_);
        std::memset(wram_, 0, sizeof wram_);
        for (int slot = 0; slot < 8; ++slot)
            selectBank(slot, header_.bankSwitched ? header_.banks[slot] : slot);
        apu_.reset();
        for (uint16_t address = 0x4000; address <= 0x4013; ++address)
            apu_.write(address, 0);
        apu_.write(0x4015, 0x00);
        apu_.write(0x4015, 0x0F);
        apu_.write(0x4017, 0x40);
        cpu_.registers = CpuRegisters();
        cpu_.registers.a = static_cast<uint8_t>(track - 1);
        cpu_.registers.x = header_.pal ? 1 : 0;
        call(header_.initAddress);
        running_ = "INIT";
        output_.noteRest(apu_.restingLevel());
        return run(static_cast<uint64_t>(std::ceil(periodCycles_)), reason, true);
    }

    // Runs the console until `until` (in CPU cycles from INIT's call), or
    // with `untilInitReturns` until INIT returns, or until it crashes: then
    // false with the reason, and the output holds what it played until then.
    bool run(uint64_t until, std::string &reason, bool untilInitReturns = false)
    {
        while (time_ < until) {
            const uint16_t pc = cpu_.registers.pc;
            if (pc == kReturnAddress) {
                returned();
                if (untilInitReturns)
                    return true;
                idle(until);
                continue;
            }
            if (pc >= 0x2000 && pc < 0x6000) {
                reason = std::string(running_) + " went to " + hex4(pc) +
                         ", where the console has no memory to run.";
                return crashed();
            }
            const int cycles = cpu_.step();
            if (cpu_.stopped()) {
                const uint8_t opcode = cpu_.stoppedOpcode();
                reason = std::string(running_) + " ran opcode " + hex2(opcode) + " at " +
                         hex4(cpu_.stoppedAddress()) +
                         (isJamOpcode(opcode)
                              ? ", a JAM opcode, which halts the console's processor."
                              : ", an unstable opcode, whose result the console does not fix.");
                return crashed();
            }
            runInstruction(cycles);
            if (!output_.settled()) {
                // An INIT that runs on plays (or waits for an interrupt):
                // it is heard as the console puts it out, from the rest of
                // the start-up writes.
                if (static_cast<double>(time_) >= periodCycles_)
                    output_.settleAsHeld();
                else
                    output_.noteRest(apu_.restingLevel());
            }
        }
        return true;
    }

    uint64_t time() const { return time_; }
    double cyclesPerSample() const { return clockHz_ / kOutputRate; }
    std::vector<int16_t> &samples() { return output_.samples(); }

private:
    // $8000-$FFFF, through the banks: the CPU's reads there and the DMC's.
    uint8_t programByte(uint16_t address) const
    {
        return image_[bankBase_[(address - 0x8000) >> 12] + (address & 0x0FFF)];
    }

    void selectBank(int slot, uint8_t bank)
    {
        bankBase_[slot] = bank % bankCount_ * kBankSize;
    }

    // Pushes the return address (minus one, as JSR does) and jumps.
    void call(uint16_t address)
    {
        const uint16_t back = kReturnAddress - 1;
        CpuRegisters &r = cpu_.registers;
        ram_[0x100 + r.s] = static_cast<uint8_t>(back >> 8);
        r.s = static_cast<uint8_t>(r.s - 1);
        ram_[0x100 + r.s] = static_cast<uint8_t>(back & 0xFF);
        r.s = static_cast<uint8_t>(r.s - 1);
        r.pc = address;
    }

    // The audio unit through an instruction's cycles. The CPU looks at the
    // IRQ line at the end of the second-last: what is raised on the last is
    // seen one instruction later.
    void runInstruction(int cycles)
    {
        apu_.run(cycles, output_);
        time_ += static_cast<uint64_t>(cycles);
        cpu_.setIrqLine(apu_.irqBeforeLastCycle());
        runStolenCycles();
    }

    void advance(int cycles)
    {
        apu_.run(cycles, output_);
        time_ += static_cast<uint64_t>(cycles);
        runStolenCycles();
    }

    void runStolenCycles()
    {
        // The DMC's reads hold the CPU while the audio unit runs on.
        const int stolen = apu_.takeStolenCycles();
        if (stolen > 0) {
            apu_.run(stolen, output_);
            time_ += static_cast<uint64_t>(stolen);
        }
    }

    // The routine that ran has come back to the player.
    void returned()
    {
        if (running_ == nullptr)
            return;
        if (std::strcmp(running_, "INIT") == 0) {
            // An INIT that returns within its first period sets the track
            // up: the filters rest where its writes left the console, as if
            // it had rested there all along (so that a $4011 level or the
            // triangle's step makes no thump). PLAY is called from the next
            // boundary on.
            output_.settle(apu_.restingLevel());
            playing_ = true;
        }
        // A routine that overran: the boundaries it missed pass by, and
        // the next call waits for the one after it returned.
        if (playing_)
            while (nextPlay_ < static_cast<double>(time_))
                nextPlay_ += periodCycles_;
        running_ = nullptr;
    }

    // The player between two calls, at the return address: calls PLAY when
    // it is due, takes an interrupt the program allows, or lets the console
    // sound on until one of them or `until`.
    void idle(uint64_t until)
    {
        if (playing_ && static_cast<double>(time_) >= nextPlay_) {
            nextPlay_ += periodCycles_;
            call(header_.playAddress);
            running_ = "PLAY";
            return;
        }
        const bool interruptible = (cpu_.registers.p & kFlagI) == 0;
        if (apu_.irq() && interruptible) {
            cpu_.setIrqLine(true);
            running_ = "the IRQ handler";
            advance(cpu_.step());
            return;
        }
        // With interrupts allowed the console looks again every few cycles;
        // else it waits for the next call in one go.
        double left = static_cast<double>(until - time_);
        if (playing_)
            left = std::min(left, std::ceil(nextPlay_ - static_cast<double>(time_)));
        if (interruptible)
            left = std::min(left, 64.0);
        advance(std::max(1, static_cast<int>(left)));
    }

    bool crashed()
    {
        output_.settleAsHeld();
        return false;
    }

    NsfHeader header_;
    double clockHz_;
    uint8_t ram_[0x800] = {};
    uint8_t wram_[0x2000] = {};
    std::vector<uint8_t> image_;
    size_t bankCount_ = 1;
    size_t bankBase_[8] = {};
    Apu apu_;
    Cpu6502 cpu_;
    HeldOutput output_;
    uint64_t time_ = 0;
    double periodCycles_ = 0;
    const char *running_ = nullptr; // the routine the CPU is in, or none
    bool playing_ = false;          // INIT has returned: PLAY is called
    double nextPlay_ = 0;
};

NsfPlayer::NsfPlayer(std::vector<uint8_t> file, const NsfHeader &header)
    : file_(std::move(file)), header_(header)
{
}

NsfPlayer::~NsfPlayer() = default;

bool NsfPlayer::startTrack(int track)
{
    stopReason_.clear();
    position_ = 0;
    stopped_ = false;
    console_.reset();
    if (track < 1 || track > header_.trackCount) {
        stopReason_ = "the NSF file has no track " + std::to_string(track) + ": it holds " +
                      std::to_string(header_.trackCount) + ".";
        return false;
    }
    console_ = std::make_unique<NsfConsole>(file_, header_);
    if (!console_->start(track, stopReason_)) {
        console_.reset();
        return false;
    }
    return true;
}

size_t NsfPlayer::render(int16_t *out, size_t count)
{
    size_t rendered = 0;
    while (rendered < count && console_ != nullptr) {
        std::vector<int16_t> &samples = console_->samples();
        if (position_ < samples.size()) {
            const size_t taken = std::min(count - rendered, samples.size() - position_);
            std::copy_n(samples.begin() + static_cast<long>(position_), taken, out + rendered);
            position_ += taken;
            rendered += taken;
            continue;
        }
        samples.clear();
        position_ = 0;
        if (stopped_) {
            console_.reset();
            break;
        }
        // Enough of the console's time for what is still wanted (and a
        // little more), at most about a tenth of a second at once.
        const double wanted = static_cast<double>(std::min<size_t>(count - rendered, 4096));
        const uint64_t until =
            console_->time() + static_cast<uint64_t>(std::ceil(wanted * console_->cyclesPerSample())) + 1;
        if (!console_->run(until, stopReason_))
            stopped_ = true; // what it played until then is taken first
    }
    return rendered;
}
const std::string &NsfPlayer::stopReason() const
{
    return stopReason_;
}

} // namespace player
