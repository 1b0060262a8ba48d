#include "apu.h"

#include <algorithm>
#include <vector>

#include "../common/rules.h"
#include "../encoder/nes_output.h"

namespace player {

double Apu::restingLevel() const
{
    return pulseMix_[0] + tndMix_[triangle_.level() * 16 * 128 + dmc_.level];
}

namespace {

// The length counter's loads, by the top five bits of a channel's last register.
const uint8_t kLengths[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                              12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};

// The pulses' eight steps at each duty (12.5 %, 25 %, 50 %, 25 % negated).
const uint8_t kDuties[4][8] = {{0, 1, 0, 0, 0, 0, 0, 0},
                               {0, 1, 1, 0, 0, 0, 0, 0},
                               {0, 1, 1, 1, 1, 0, 0, 0},
                               {1, 0, 0, 1, 1, 1, 1, 1}};

// The noise's and the DMC's periods in CPU cycles. The NTSC DMC's are the
// rates WAV2DMC makes samples for (kDmcPeriods, common/rules.h).
const uint16_t kNoisePeriods[2][16] = {
    {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068},
    {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778}};
const uint16_t kPalDmcPeriods[kDmcRates] = {398, 354, 316, 298, 276, 236, 210, 198,
                                            176, 148, 132, 118, 98,  78,  66,  50};

uint16_t dmcPeriod(bool pal, unsigned rate)
{
    return pal ? kPalDmcPeriods[rate] : kDmcPeriods[rate];
}

// The frame counter's steps in CPU cycles after its start: quarter frames at
// the first three and at the fourth (4-step) or fifth (5-step), half frames
// at the second and the last. The 4-step sequence holds the IRQ from the
// cycle before its last step to the one after, where it begins again.
const int kFrameSteps[2][5] = {{7457, 14913, 22371, 29829, 37281},
                               {8313, 16627, 24939, 33253, 41565}};

// Both mixers for every combination of levels, worked out once.
struct MixerTables {
    double pulse[31];
    std::vector<double> tnd; // [triangle][noise][dmc]
    MixerTables() : tnd(static_cast<size_t>(16) * 16 * 128)
    {
        for (int sum = 0; sum < 31; ++sum)
            pulse[sum] = pulseMixerOutput(sum, 0);
        for (int t = 0; t < 16; ++t)
            for (int n = 0; n < 16; ++n)
                for (int d = 0; d < 128; ++d)
                    tnd[(t * 16 + n) * 128 + d] = tndMixerOutput(t, n, d);
    }
};

const MixerTables &mixerTables()
{
    static const MixerTables tables;
    return tables;
}

} // namespace

void Apu::LengthWrites::clockLength(uint8_t &length, bool halted)
{
    if (haltWritten)
        halted = haltWas;
    if (reloaded) {
        // A counter reloaded from 0 keeps its new count; one that was
        // counting is clocked from where it was, the reload lost.
        if (lengthWas == 0)
            return;
        length = lengthWas;
    }
    if (!halted && length > 0)
        --length;
}

void Apu::Envelope::clock()
{
    if (start) {
        start = false;
        decay = 15;
        divider = volume;
    } else if (divider == 0) {
        divider = volume;
        if (decay > 0)
            --decay;
        else if (loop)
            decay = 15;
    } else {
        --divider;
    }
}

int Apu::Pulse::sweepTarget() const
{
    const int change = period >> sweepShift;
    if (!sweepNegate)
        return period + change;
    // The first pulse negates in ones' complement, the second in two's.
    return second ? period - change : period - change - 1;
}

bool Apu::Pulse::clockTimer()
{
    if (timer > 0) {
        --timer;
        return false;
    }
    timer = period;
    step = (step + 1) & 7;
    return true;
}

void Apu::Pulse::clockSweep()
{
    if (sweepDivider == 0 && sweepEnabled && sweepShift > 0 && !muted()) {
        const int target = sweepTarget();
        period = static_cast<uint16_t>(target < 0 ? 0 : target);
    }
    if (sweepDivider == 0 || sweepReload) {
        sweepDivider = sweepPeriod;
        sweepReload = false;
    } else {
        --sweepDivider;
    }
}

uint8_t Apu::Pulse::level() const
{
    if (length == 0 || muted() || kDuties[duty][step] == 0)
        return 0;
    return envelope.level();
}

bool Apu::Triangle::clockTimer()
{
    if (timer > 0) {
        --timer;
        return false;
    }
    timer = period;
    // Ultrasonic periods run as on the console: the sequence steps on.
    if (linear == 0 || length == 0)
        return false;
    step = (step + 1) & 31;
    return true;
}

void Apu::Triangle::clockLinear()
{
    if (reloadLinear)
        linear = linearLoad;
    else if (linear > 0)
        --linear;
    if (!control)
        reloadLinear = false;
}

uint8_t Apu::Triangle::level() const
{
    // 15 down to 0, then 0 up to 15; a halted sequence holds its level.
    return static_cast<uint8_t>(step < 16 ? 15 - step : step - 16);
}

bool Apu::Noise::clockTimer()
{
    if (timer > 0) {
        --timer;
        return false;
    }
    timer = static_cast<uint16_t>(period - 1);
    clockShift();
    return true;
}

void Apu::Noise::clockShift()
{
    const int other = shortMode ? (shift >> 6) & 1 : (shift >> 1) & 1;
    const int feedback = (shift & 1) ^ other;
    shift = static_cast<uint16_t>((shift >> 1) | (feedback << 14));
}

uint8_t Apu::Noise::level() const
{
    if (length == 0 || (shift & 1) != 0)
        return 0;
    return envelope.level();
}

Apu::Apu(bool pal, MemoryReader reader)
    : pal_(pal), reader_(std::move(reader)), pulseMix_(mixerTables().pulse),
      tndMix_(mixerTables().tnd.data())
{
    reset();
}

void Apu::reset()
{
    pulse1_ = Pulse();
    pulse2_ = Pulse();
    pulse2_.second = true;
    triangle_ = Triangle();
    noise_ = Noise();
    noise_.period = kNoisePeriods[pal_][0];
    dmc_ = Dmc();
    dmc_.rate = dmcPeriod(pal_, 0);
    dmc_.timer = static_cast<uint16_t>(dmc_.rate - 1);
    fiveStep_ = false;
    frameIrqInhibit_ = false;
    frameInterrupt_ = false;
    dmcInterrupt_ = false;
    frameCycle_ = 0;
    frameResetDelay_ = 0;
    irqBeforeLast_ = false;
    oddCycle_ = false;
    stolenCycles_ = 0;
    changed_ = true;
}

void Apu::writePulse(Pulse &pulse, int reg, uint8_t value)
{
    switch (reg) {
    case 0:
        pulse.duty = value >> 6;
        pulse.lengthWrites.halt(pulse.envelope.loop);
        pulse.envelope.loop = (value & 0x20) != 0; // also halts the length counter
        pulse.envelope.constant = (value & 0x10) != 0;
        pulse.envelope.volume = value & 0x0F;
        break;
    case 1:
        pulse.sweepEnabled = (value & 0x80) != 0;
        pulse.sweepPeriod = (value >> 4) & 7;
        pulse.sweepNegate = (value & 0x08) != 0;
        pulse.sweepShift = value & 7;
        pulse.sweepReload = true;
        break;
    case 2:
        pulse.period = static_cast<uint16_t>((pulse.period & 0x700) | value);
        break;
    default:
        pulse.period = static_cast<uint16_t>((pulse.period & 0xFF) | (value & 7) << 8);
        if (pulse.enabled) {
            pulse.lengthWrites.reload(pulse.length);
            pulse.length = kLengths[value >> 3];
        }
        pulse.step = 0;
        pulse.envelope.start = true;
        break;
    }
}

void Apu::write(uint16_t address, uint8_t value)
{
    changed_ = true;
    switch (address) {
    case 0x4000: case 0x4001: case 0x4002: case 0x4003:
        writePulse(pulse1_, address - 0x4000, value);
        break;
    case 0x4004: case 0x4005: case 0x4006: case 0x4007:
        writePulse(pulse2_, address - 0x4004, value);
        break;
    case 0x4008:
        triangle_.lengthWrites.halt(triangle_.control);
        triangle_.control = (value & 0x80) != 0; // also halts the length counter
        triangle_.linearLoad = value & 0x7F;
        break;
    case 0x400A:
        triangle_.period = static_cast<uint16_t>((triangle_.period & 0x700) | value);
        break;
    case 0x400B:
        triangle_.period = static_cast<uint16_t>((triangle_.period & 0xFF) | (value & 7) << 8);
        if (triangle_.enabled) {
            triangle_.lengthWrites.reload(triangle_.length);
            triangle_.length = kLengths[value >> 3];
        }
        triangle_.reloadLinear = true;
        break;
    case 0x400C:
        noise_.lengthWrites.halt(noise_.envelope.loop);
        noise_.envelope.loop = (value & 0x20) != 0;
        noise_.envelope.constant = (value & 0x10) != 0;
        noise_.envelope.volume = value & 0x0F;
        break;
    case 0x400E:
        noise_.shortMode = (value & 0x80) != 0;
        noise_.period = kNoisePeriods[pal_][value & 0x0F];
        break;
    case 0x400F:
        if (noise_.enabled) {
            noise_.lengthWrites.reload(noise_.length);
            noise_.length = kLengths[value >> 3];
        }
        noise_.envelope.start = true;
        break;
    case 0x4010:
        dmc_.irqEnabled = (value & 0x80) != 0;
        if (!dmc_.irqEnabled)
            dmcInterrupt_ = false;
        dmc_.loop = (value & 0x40) != 0;
        dmc_.rate = dmcPeriod(pal_, value & 0x0F);
        break;
    case 0x4011:
        dmc_.level = value & 0x7F;
        break;
    case 0x4012:
        dmc_.startAddress = static_cast<uint16_t>(0xC000 | value << 6);
        break;
    case 0x4013:
        dmc_.startLength = static_cast<uint16_t>(value << 4 | 1);
        break;
    case 0x4015:
        pulse1_.enabled = (value & 1) != 0;
        pulse2_.enabled = (value & 2) != 0;
        triangle_.enabled = (value & 4) != 0;
        noise_.enabled = (value & 8) != 0;
        // A disabled channel's counter is 0 at once, a reload on the same
        // cycle undone.
        if (!pulse1_.enabled) {
            pulse1_.length = 0;
            pulse1_.lengthWrites.reloaded = false;
        }
        if (!pulse2_.enabled) {
            pulse2_.length = 0;
            pulse2_.lengthWrites.reloaded = false;
        }
        if (!triangle_.enabled) {
            triangle_.length = 0;
            triangle_.lengthWrites.reloaded = false;
        }
        if (!noise_.enabled) {
            noise_.length = 0;
            noise_.lengthWrites.reloaded = false;
        }
        dmcInterrupt_ = false;
        if ((value & 0x10) == 0) {
            dmc_.bytesLeft = 0;
        } else if (dmc_.bytesLeft == 0) {
            dmc_.address = dmc_.startAddress;
            dmc_.bytesLeft = dmc_.startLength;
            fillDmcBuffer();
        }
        break;
    case 0x4017:
        fiveStep_ = (value & 0x80) != 0;
        frameIrqInhibit_ = (value & 0x40) != 0;
        if (frameIrqInhibit_)
            frameInterrupt_ = false;
        // The sequence starts again 3 CPU cycles after a write on an APU
        // cycle, 4 after one between two.
        frameResetDelay_ = oddCycle_ ? 4 : 3;
        break;
    default:
        break;
    }
}

uint8_t Apu::readStatus()
{
    uint8_t status = 0;
    if (pulse1_.length > 0)
        status |= 0x01;
    if (pulse2_.length > 0)
        status |= 0x02;
    if (triangle_.length > 0)
        status |= 0x04;
    if (noise_.length > 0)
        status |= 0x08;
    if (dmc_.bytesLeft > 0)
        status |= 0x10;
    // The read lands on the next cycle: one that sets the frame IRQ flag
    // reads it as set and leaves it set.
    const bool raising = frameIrqNextCycle();
    if (frameInterrupt_ || raising)
        status |= 0x40;
    if (dmcInterrupt_)
        status |= 0x80;
    frameInterrupt_ = raising;
    return status;
}

bool Apu::frameIrqNextCycle() const
{
    if (fiveStep_ || frameIrqInhibit_ || frameResetDelay_ == 1)
        return false;
    const int last = kFrameSteps[pal_][3];
    const int next = frameCycle_ + 1;
    return next >= last - 1 && next <= last + 1;
}

void Apu::quarterFrame()
{
    changed_ = true;
    pulse1_.envelope.clock();
    pulse2_.envelope.clock();
    noise_.envelope.clock();
    triangle_.clockLinear();
}

void Apu::halfFrame()
{
    changed_ = true;
    pulse1_.lengthWrites.clockLength(pulse1_.length, pulse1_.envelope.loop);
    pulse2_.lengthWrites.clockLength(pulse2_.length, pulse2_.envelope.loop);
    triangle_.lengthWrites.clockLength(triangle_.length, triangle_.control);
    noise_.lengthWrites.clockLength(noise_.length, noise_.envelope.loop);
    pulse1_.clockSweep();
    pulse2_.clockSweep();
}

void Apu::clockFrameCounter()
{
    if (frameResetDelay_ > 0 && --frameResetDelay_ == 0) {
        frameCycle_ = 0;
        if (fiveStep_) {
            quarterFrame();
            halfFrame();
        }
        return;
    }
    ++frameCycle_;
    const int *steps = kFrameSteps[pal_];
    const int last = steps[fiveStep_ ? 4 : 3];
    const bool quarter = frameCycle_ == steps[0] || frameCycle_ == steps[1] ||
                         frameCycle_ == steps[2] || frameCycle_ == last;
    const bool half = frameCycle_ == steps[1] || frameCycle_ == last;
    if (!fiveStep_ && !frameIrqInhibit_ && frameCycle_ >= last - 1 && frameCycle_ <= last + 1)
        frameInterrupt_ = true;
    if (frameCycle_ == last + 1)
        frameCycle_ = 0;
    if (quarter)
        quarterFrame();
    if (half)
        halfFrame();
}

void Apu::fillDmcBuffer()
{
    if (dmc_.bufferFull || dmc_.bytesLeft == 0)
        return;
    dmc_.buffer = reader_ ? reader_(dmc_.address) : 0;
    dmc_.bufferFull = true;
    stolenCycles_ += 4;
    dmc_.address = dmc_.address == 0xFFFF ? 0x8000 : static_cast<uint16_t>(dmc_.address + 1);
    if (--dmc_.bytesLeft == 0) {
        if (dmc_.loop) {
            dmc_.address = dmc_.startAddress;
            dmc_.bytesLeft = dmc_.startLength;
        } else if (dmc_.irqEnabled) {
            dmcInterrupt_ = true;
        }
    }
}

void Apu::clockDmc()
{
    if (dmc_.timer > 0) {
        --dmc_.timer;
        return;
    }
    changed_ = true;
    dmc_.timer = static_cast<uint16_t>(dmc_.rate - 1);
    if (!dmc_.silent) {
        if ((dmc_.shift & 1) != 0) {
            if (dmc_.level <= 125)
                dmc_.level = static_cast<uint8_t>(dmc_.level + 2);
        } else if (dmc_.level >= 2) {
            dmc_.level = static_cast<uint8_t>(dmc_.level - 2);
        }
    }
    dmc_.shift >>= 1;
    if (--dmc_.bitsLeft == 0) {
        dmc_.bitsLeft = 8;
        dmc_.silent = !dmc_.bufferFull;
        if (dmc_.bufferFull) {
            dmc_.shift = dmc_.buffer;
            dmc_.bufferFull = false;
            fillDmcBuffer();
        }
    }
}

void Apu::clock()
{
    if (oddCycle_) {
        const bool first = pulse1_.clockTimer();
        const bool second = pulse2_.clockTimer();
        changed_ = changed_ || first || second;
    }
    oddCycle_ = !oddCycle_;
    const bool triangle = triangle_.clockTimer();
    const bool noise = noise_.clockTimer();
    changed_ = changed_ || triangle || noise;
    clockDmc();
    clockFrameCounter();
    settleLengthWrites();
}

void Apu::settleLengthWrites()
{
    pulse1_.lengthWrites = LengthWrites();
    pulse2_.lengthWrites = LengthWrites();
    triangle_.lengthWrites = LengthWrites();
    noise_.lengthWrites = LengthWrites();
}

ChannelLevels Apu::levels() const
{
    ChannelLevels levels;
    levels.pulse1 = pulse1_.level();
    levels.pulse2 = pulse2_.level();
    levels.triangle = triangle_.level();
    levels.noise = noise_.level();
    levels.dmc = dmc_.level;
    return levels;
}

double Apu::mixedLevel() const
{
    const ChannelLevels now = levels();
    return pulseMix_[now.pulse1 + now.pulse2] +
           tndMix_[(now.triangle * 16 + now.noise) * 128 + now.dmc];
}

namespace {

// Counts a timer that reloads `reload` on expiry down by `ticks`: how many
// times it expired.
int expiries(uint16_t &timer, int reload, int ticks)
{
    if (ticks <= timer) {
        timer = static_cast<uint16_t>(timer - ticks);
        return 0;
    }
    const int after = ticks - timer - 1; // ticks after the first expiry
    timer = static_cast<uint16_t>(reload - after % (reload + 1));
    return 1 + after / (reload + 1);
}

constexpr int kNoLimit = 1 << 30;

} // namespace

// A channel whose output cannot change when its timer expires (silenced,
// or a triangle held) sets no limit; the others set theirs.
int Apu::quietCycles() const
{
    int quiet = kNoLimit;
    // The pulses' timers count on every other cycle: from a count of T the
    // next expiry is on the (T + 1)th tick.
    const int pulseTicksAhead = oddCycle_ ? 0 : 1;
    for (const Pulse *pulse : {&pulse1_, &pulse2_})
        if (!pulse->silent())
            quiet = std::min(quiet, 2 * pulse->timer + pulseTicksAhead);
    if (triangle_.linear > 0 && triangle_.length > 0)
        quiet = std::min<int>(quiet, triangle_.timer);
    if (noise_.length > 0 && noise_.envelope.level() > 0)
        quiet = std::min<int>(quiet, noise_.timer);
    if (!dmcIdle())
        quiet = std::min<int>(quiet, dmc_.timer);
    // Until a $4017 write restarts the sequence, the one before it runs on.
    if (frameResetDelay_ > 0)
        quiet = std::min(quiet, frameResetDelay_ - 1);
    const int *steps = kFrameSteps[pal_];
    const int last = steps[fiveStep_ ? 4 : 3];
    for (int next : {steps[0], steps[1], steps[2], last - 1, last, last + 1})
        if (next > frameCycle_)
            return std::min(quiet, next - frameCycle_ - 1);
    return 0;
}

void Apu::skipQuietCycles(int cycles)
{
    // Only a channel that stays silent can expire in a quiet stretch: its
    // sequence still moves on, as on the console.
    const int pulseTicks = oddCycle_ ? (cycles + 1) / 2 : cycles / 2;
    for (Pulse *pulse : {&pulse1_, &pulse2_})
        pulse->step = static_cast<uint8_t>((pulse->step + expiries(pulse->timer, pulse->period,
                                                                   pulseTicks)) & 7);
    oddCycle_ = oddCycle_ != ((cycles & 1) != 0);
    expiries(triangle_.timer, triangle_.period, cycles); // held: it does not step
    for (int n = expiries(noise_.timer, noise_.period - 1, cycles); n > 0; --n)
        noise_.clockShift();
    const int dmcSteps = expiries(dmc_.timer, dmc_.rate - 1, cycles);
    if (dmcSteps > 0) { // idle: its bits run out and start again, silent
        dmc_.shift = static_cast<uint8_t>(dmcSteps >= 8 ? 0 : dmc_.shift >> dmcSteps);
        dmc_.bitsLeft = static_cast<uint8_t>((dmc_.bitsLeft - 1 - dmcSteps % 8 + 8) % 8 + 1);
    }
    if (frameResetDelay_ > 0)
        frameResetDelay_ -= cycles;
    frameCycle_ += cycles;
    settleLengthWrites();
}

void Apu::run(int cycles, HeldOutput &output)
{
    // Between two events (a timer's expiry, a step of the frame counter)
    // every channel holds its level: those cycles are counted at once, and
    // the mix is worked out again only after an event.
    while (cycles > 0) {
        if (changed_) { // a write since
            mixed_ = mixedLevel();
            changed_ = false;
        }
        const int quiet = std::min(quietCycles(), cycles);
        if (quiet > 0) {
            // No flag changes inside a quiet stretch.
            irqBeforeLast_ = irq();
            skipQuietCycles(quiet);
            output.hold(mixed_, static_cast<uint64_t>(quiet));
            cycles -= quiet;
            if (cycles == 0)
                break;
        }
        irqBeforeLast_ = irq();
        clock();
        if (changed_) {
            mixed_ = mixedLevel();
            changed_ = false;
        }
        output.hold(mixed_);
        --cycles;
    }
}

} // namespace player
