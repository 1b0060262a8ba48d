// The 2A03's audio unit: two pulse channels, the triangle, the noise, the
// DMC and the frame counter, clocked once per CPU cycle. Pure code: the DMC
// reads its samples through a reader the caller gives it.
#pragma once

#include <cstdint>
#include <functional>

#include "../common/rules.h"

class HeldOutput;

namespace player {

// The CPU's clock: NTSC kNtscCpuHz (common/rules.h: the DMC's rates are
// worked out from it), PAL 26.6017125 MHz / 16.
using ::kNtscCpuHz;
constexpr double kPalCpuHz = 26601712.5 / 16.0;

// Each channel's level on the console's DAC at one moment.
struct ChannelLevels {
    uint8_t pulse1 = 0, pulse2 = 0; // 0-15
    uint8_t triangle = 0;           // 0-15
    uint8_t noise = 0;              // 0-15
    uint8_t dmc = 0;                // 0-127
};

class Apu {
public:
    // Reads one byte of the CPU's address space for the DMC ($8000-$FFFF).
    using MemoryReader = std::function<uint8_t(uint16_t)>;

    Apu(bool pal, MemoryReader reader);

    // As at power-up: every register zero, the noise's shift register 1,
    // the frame counter in its 4-step mode with its IRQ allowed.
    void reset();

    // A CPU write to $4000-$4013, $4015 or $4017 (other addresses are
    // ignored), and a read of $4015: the channels' length counters, the DMC's
    // bytes left, the frame and DMC interrupt flags. Reading clears the
    // frame interrupt flag, unless its cycle is one that sets it (it reads
    // as set then). A write or a read made between two cycles lands on the
    // next one clocked: a write on a cycle that clocks the length counters
    // changes their halt flags after that clock, and a reload of a counter
    // that was not at 0 is lost to it.
    void write(uint16_t address, uint8_t value);
    uint8_t readStatus();

    // Whether the frame counter or the DMC holds the CPU's IRQ line.
    bool irq() const { return frameInterrupt_ || dmcInterrupt_; }

    // One CPU cycle.
    void clock();
    // `cycles` CPU cycles, handing the mixed level of each to `output`.
    void run(int cycles, HeldOutput &output);
    // irq() as it was before the last cycle run() went through: what the
    // CPU sees at the end of the second-last cycle of an instruction run so.
    bool irqBeforeLastCycle() const { return irqBeforeLast_; }

    ChannelLevels levels() const;
    // The two mixers' output for the channels' present levels.
    double mixedLevel() const;
    // The mix the console holds when no channel plays: the pulses and the
    // noise at 0, the triangle at its sequence's present step (a halted
    // triangle holds it) and the DMC at its counter.
    double restingLevel() const;

    // CPU cycles the DMC's memory reads took from the CPU since the last
    // call (4 per byte read), for the caller to add to its CPU time.
    int takeStolenCycles()
    {
        const int stolen = stolenCycles_;
        stolenCycles_ = 0;
        return stolen;
    }

private:
    // The writes a length counter took since the last cycle was clocked: on
    // the cycle the frame counter clocks it, a change of its halt flag takes
    // effect after the clock, and a reload is lost when it was not at 0.
    struct LengthWrites {
        bool haltWritten = false, haltWas = false;
        bool reloaded = false;
        uint8_t lengthWas = 0;
        void halt(bool was)
        {
            if (!haltWritten) {
                haltWritten = true;
                haltWas = was;
            }
        }
        void reload(uint8_t was)
        {
            if (!reloaded) {
                reloaded = true;
                lengthWas = was;
            }
        }
        void clockLength(uint8_t &length, bool halted);
    };
    struct Envelope {
        bool start = false, loop = false, constant = false;
        uint8_t volume = 0, divider = 0, decay = 0;
        void clock();
        uint8_t level() const { return constant ? volume : decay; }
    };
    struct Pulse {
        bool second = false; // the second pulse negates in two's complement
        bool enabled = false;
        uint8_t duty = 0, step = 0, length = 0;
        uint16_t period = 0, timer = 0;
        Envelope envelope;
        LengthWrites lengthWrites;
        bool sweepEnabled = false, sweepNegate = false, sweepReload = false;
        uint8_t sweepPeriod = 0, sweepShift = 0, sweepDivider = 0;
        int sweepTarget() const;
        bool muted() const { return period < 8 || sweepTarget() > 0x7FF; }
        bool silent() const { return length == 0 || muted() || envelope.level() == 0; }
        bool clockTimer(); // true when the output may change
        void clockSweep();
        uint8_t level() const;
    };
    struct Triangle {
        bool enabled = false, control = false, reloadLinear = false;
        uint8_t linearLoad = 0, linear = 0, length = 0, step = 0;
        uint16_t period = 0, timer = 0;
        LengthWrites lengthWrites;
        bool clockTimer();
        void clockLinear();
        uint8_t level() const;
    };
    struct Noise {
        bool enabled = false, shortMode = false;
        uint8_t length = 0;
        uint16_t period = 0, timer = 0, shift = 1;
        Envelope envelope;
        LengthWrites lengthWrites;
        bool clockTimer();
        void clockShift();
        uint8_t level() const;
    };
    struct Dmc {
        bool irqEnabled = false, loop = false;
        uint16_t rate = 0, timer = 0;
        uint8_t level = 0;
        uint16_t startAddress = 0xC000, address = 0xC000;
        uint16_t startLength = 1, bytesLeft = 0;
        uint8_t buffer = 0, shift = 0, bitsLeft = 8;
        bool bufferFull = false, silent = true;
    };

    void writePulse(Pulse &pulse, int reg, uint8_t value);
    void quarterFrame();
    void halfFrame();
    void clockFrameCounter();
    // Whether the next cycle's step of the frame counter raises its IRQ.
    bool frameIrqNextCycle() const;
    // The length counters' writes are settled once their cycle has passed.
    void settleLengthWrites();
    void clockDmc();
    void fillDmcBuffer();
    // How many cycles from now clock() would only count timers down, and
    // counting them down at once.
    int quietCycles() const;
    // Silent with nothing to play: its steps change nothing.
    bool dmcIdle() const { return dmc_.silent && !dmc_.bufferFull && dmc_.bytesLeft == 0; }
    void skipQuietCycles(int cycles);

    bool pal_;
    MemoryReader reader_;
    const double *pulseMix_; // both mixers for every level, worked out once
    const double *tndMix_;
    Pulse pulse1_, pulse2_;
    Triangle triangle_;
    Noise noise_;
    Dmc dmc_;
    bool fiveStep_ = false, frameIrqInhibit_ = false;
    bool frameInterrupt_ = false, dmcInterrupt_ = false;
    bool irqBeforeLast_ = false;
    int frameCycle_ = 0;
    int frameResetDelay_ = 0; // CPU cycles until a $4017 write restarts the sequence
    bool oddCycle_ = false;   // the pulses' timers run on every other CPU cycle
    int stolenCycles_ = 0;
    bool changed_ = true; // since the mix was last worked out
    double mixed_ = 0;
};

} // namespace player
