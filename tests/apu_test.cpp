// The audio unit against the console's documented numbers: each channel's
// period from its registers, counted from its output; the length counter's
// table; the envelope's decay; the frame counter's IRQ; the DMC's rates,
// memory reads and IRQ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../encoder/nes_output.h"
#include "../player/apu.h"

using player::Apu;

namespace {

constexpr int kNtscFrame = 29830; // CPU cycles of a 4-step frame sequence
constexpr int kPalFrame = 33254;

// An audio unit whose DMC reads `memory` (all $FF unless set).
struct Console {
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0xFF);
    std::vector<uint16_t> reads;
    Apu apu;
    explicit Console(bool pal = false)
        : apu(pal, [this](uint16_t address) {
              reads.push_back(address);
              return memory[address];
          })
    {
        // As an NSF player leaves it: every channel on, the frame IRQ off,
        // and past the frame counter's restart.
        apu.write(0x4015, 0x0F);
        apu.write(0x4017, 0x40);
        run(8);
    }
    void run(int cycles)
    {
        for (int i = 0; i < cycles; ++i)
            apu.clock();
    }
};

// The CPU cycles between the first two rising edges of a channel's output
// seen after `settle` cycles.
template <class Level>
long risingEdgePeriod(Console &console, Level level, int settle = 100)
{
    console.run(settle);
    long first = -1;
    int before = level(console.apu.levels());
    for (long cycle = 0; cycle < 400000; ++cycle) {
        console.apu.clock();
        const int now = level(console.apu.levels());
        if (now > before) {
            if (first >= 0)
                return cycle - first;
            first = cycle;
        }
        before = now;
    }
    return -1;
}

int pulse1(const player::ChannelLevels &l) { return l.pulse1; }
int pulse2(const player::ChannelLevels &l) { return l.pulse2; }
int triangleRising(const player::ChannelLevels &l) { return l.triangle == 15 ? 1 : 0; }

} // namespace

// A pulse's period register t gives a wave of 16 (t + 1) CPU cycles:
// CPU / (16 (t + 1)), 440.4 Hz for t = 253 on NTSC.
TEST(Apu, PulsePeriodRegisterGivesItsFrequency)
{
    for (int t : {8, 100, 253, 0x7FF}) {
        for (int channel = 0; channel < 2; ++channel) {
            Console console;
            const uint16_t base = channel == 0 ? 0x4000 : 0x4004;
            console.apu.write(base, 0xBF); // 50 %, length halted, constant volume 15
            console.apu.write(base + 1, 0x08); // negate, shift 0: no sweep, no muting
            console.apu.write(base + 2, static_cast<uint8_t>(t & 0xFF));
            console.apu.write(base + 3, static_cast<uint8_t>(t >> 8));
            const long period = risingEdgePeriod(console, channel == 0 ? pulse1 : pulse2);
            EXPECT_EQ(period, 16L * (t + 1)) << "t = " << t << ", pulse " << channel + 1;
        }
    }
    EXPECT_NEAR(player::kNtscCpuHz / (16.0 * 254), 440.4, 0.05);
}

// Periods below 8 and a sweep's target above $7FF silence a pulse, even with
// the sweep off.
TEST(Apu, PulseIsMutedByShortPeriodsAndSweepTargets)
{
    struct Case { int period; uint8_t sweep; bool heard; };
    const Case cases[] = {{7, 0x00, false}, {8, 0x00, true},
                          {0x400, 0x00, false}, // shift 0: target 2 x $400 > $7FF
                          {0x400, 0x01, true},  // target $600
                          {0x600, 0x01, false}, // target $900
                          {0x600, 0x09, true}}; // negated: target $2FF
    for (const Case &c : cases) {
        Console console;
        console.apu.write(0x4000, 0xBF);
        console.apu.write(0x4001, c.sweep);
        console.apu.write(0x4002, static_cast<uint8_t>(c.period & 0xFF));
        console.apu.write(0x4003, static_cast<uint8_t>(c.period >> 8));
        int loudest = 0;
        for (int i = 0; i < 16000; ++i) {
            console.apu.clock();
            loudest = std::max<int>(loudest, console.apu.levels().pulse1);
        }
        EXPECT_EQ(loudest, c.heard ? 15 : 0) << "period " << c.period << ", $4001 = " << int(c.sweep);
    }
}

// A negating sweep takes period >> shift away, and one more on the first
// pulse (ones' complement): $100 >> 7 = 2 gives $FD there and $FE on the
// second, each a wave of 16 (t + 1) cycles.
TEST(Apu, SweepNegatesInOnesComplementOnTheFirstPulseOnly)
{
    for (int channel = 0; channel < 2; ++channel) {
        Console console;
        const uint16_t base = channel == 0 ? 0x4000 : 0x4004;
        console.apu.write(base, 0xBF);
        console.apu.write(base + 1, 0xFF); // on, divider period 7, negate, shift 7
        console.apu.write(base + 2, 0x00);
        console.apu.write(base + 3, 0x01);
        // The first half frame (14913 cycles in) applies the sweep; the next
        // comes 8 half frames later.
        const long period = risingEdgePeriod(console, channel == 0 ? pulse1 : pulse2, 16000);
        EXPECT_EQ(period, 16L * ((channel == 0 ? 0xFD : 0xFE) + 1)) << "pulse " << channel + 1;
    }
}

// The triangle's 32 steps at CPU / (32 (t + 1)); a linear counter of 0 holds it.
TEST(Apu, TrianglePeriodAndLinearCounter)
{
    for (int t : {2, 200, 0x7FF}) {
        Console console;
        console.apu.write(0x4008, 0xFF); // control set, linear counter 127
        console.apu.write(0x400A, static_cast<uint8_t>(t & 0xFF));
        console.apu.write(0x400B, static_cast<uint8_t>(t >> 8));
        EXPECT_EQ(risingEdgePeriod(console, triangleRising, 8000), 32L * (t + 1)) << "t = " << t;
    }
    Console held;
    held.apu.write(0x4008, 0x00); // linear counter 0
    held.apu.write(0x400A, 100);
    held.apu.write(0x400B, 0x00);
    held.run(20000);
    const int level = held.apu.levels().triangle;
    for (int i = 0; i < 10000; ++i) {
        held.apu.clock();
        ASSERT_EQ(held.apu.levels().triangle, level);
    }
}

// The length counter's table, counted in half frames until $4015 says the
// channel has ended.
TEST(Apu, LengthCounterTable)
{
    const int documented[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
    for (int index = 0; index < 32; ++index) {
        Console console;
        console.apu.write(0x4000, 0x10); // not halted
        console.apu.write(0x4003, static_cast<uint8_t>(index << 3));
        long cycles = 0;
        while ((console.apu.readStatus() & 1) != 0 && cycles < 10000000) {
            console.apu.clock();
            ++cycles;
        }
        EXPECT_EQ(std::lround(cycles / (kNtscFrame / 2.0)), documented[index]) << "index " << index;
    }
}

// The envelope from 15 down to 0, one step every V + 1 quarter frames
// (7457 CPU cycles apart on NTSC), then silent; looped, back to 15.
TEST(Apu, EnvelopeDecay)
{
    for (bool loop : {false, true}) {
        const int v = 2;
        Console console;
        console.apu.write(0x4000, static_cast<uint8_t>(0xC0 | (loop ? 0x20 : 0) | v)); // 75 %
        console.apu.write(0x4002, 8);
        console.apu.write(0x4003, 0x08);
        // The envelope starts at the next quarter frame. Then the loudest
        // level in each window of one wave (144 cycles).
        console.run(7500);
        std::vector<int> levels;
        for (int window = 0; window < 7457 * 3 * 18 / 144; ++window) {
            int loudest = 0;
            for (int i = 0; i < 144; ++i) {
                console.apu.clock();
                loudest = std::max<int>(loudest, console.apu.levels().pulse1);
            }
            levels.push_back(loudest);
        }
        // Each level lasts 3 quarter frames, 15 down to 0.
        std::vector<int> order;
        std::vector<int> lengths;
        for (int level : levels) {
            if (order.empty() || order.back() != level) {
                order.push_back(level);
                lengths.push_back(0);
            }
            ++lengths.back();
        }
        ASSERT_GE(order.size(), 16u);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(order[k], 15 - k) << "step " << k;
        for (int k = 1; k < 15; ++k)
            EXPECT_NEAR(lengths[k] * 144.0, (v + 1) * 7457.0, 2 * 144.0) << "level " << 15 - k;
        if (loop)
            EXPECT_EQ(order[16], 15);
        else
            EXPECT_EQ(order.size(), 16u);
    }
}

// In the 4-step mode the frame IRQ comes 29829 cycles after the sequence
// starts (3 or 4 after the $4017 write), then every 29830 (33254 on PAL);
// $4015 clears it, and neither the inhibit bit nor the 5-step mode raises it.
TEST(Apu, FrameCounterIrqTiming)
{
    for (bool pal : {false, true}) {
        Console console(pal);
        console.apu.write(0x4017, 0x00);
        std::vector<long> raised;
        for (long cycle = 1; cycle <= 4L * kPalFrame && raised.size() < 3; ++cycle) {
            console.apu.clock();
            if (console.apu.irq()) {
                raised.push_back(cycle);
                // A read on the flag's own three cycles leaves it set: past
                // them, it clears it.
                for (int i = 0; i < 2; ++i, ++cycle)
                    console.apu.clock();
                console.apu.readStatus();
                EXPECT_FALSE(console.apu.irq());
                for (int i = 0; i < 10; ++i, ++cycle)
                    console.apu.clock();
                console.apu.readStatus();
            }
        }
        ASSERT_EQ(raised.size(), 3u);
        const int frame = pal ? kPalFrame : kNtscFrame;
        EXPECT_GE(raised[0], frame - 2 + 3);
        EXPECT_LE(raised[0], frame - 2 + 4);
        EXPECT_EQ(raised[1] - raised[0], frame);
        EXPECT_EQ(raised[2] - raised[1], frame);
    }
    for (uint8_t mode : {0x40, 0x80, 0xC0}) {
        Console console;
        console.apu.write(0x4017, mode);
        for (int i = 0; i < 3 * kNtscFrame; ++i) {
            console.apu.clock();
            ASSERT_FALSE(console.apu.irq()) << "$4017 = " << int(mode);
        }
    }
}

namespace {

// A $4017 write on an even cycle (or, with `odd`, one cycle later) and a
// clock that counts the cycles after it: the write's own is cycle 0, and a
// write or read made at(n) lands on cycle n. On an even write the sequence
// starts 2 cycles later, on an odd one 3: NTSC's half frames come at 14915
// and 29831, its frame IRQ flag is set at 29830-29832 (PAL, from its own
// step table: 16629, 33255 and 33254-33256); an odd write puts each one
// cycle later.
struct Sequence {
    Console console;
    long now = 0;
    int late;
    Sequence(bool pal, bool odd) : console(pal), late(odd ? 1 : 0)
    {
        if (odd)
            console.run(1);
    }
    void start(uint8_t mode = 0x00) { console.apu.write(0x4017, mode); }
    Apu &at(long cycle)
    {
        console.run(static_cast<int>(cycle - now));
        now = cycle;
        return console.apu;
    }
};

int firstHalfFrame(bool pal) { return pal ? 16629 : 14915; }
int secondHalfFrame(bool pal) { return pal ? 33255 : 29831; }
int firstFrameIrq(bool pal) { return pal ? 33254 : 29830; }

struct LengthChannel {
    const char *name;
    uint16_t haltRegister;
    uint8_t halted, counting;
    uint16_t lengthRegister;
    uint8_t statusBit;
};
const LengthChannel kLengthChannels[] = {{"pulse 1", 0x4000, 0x30, 0x10, 0x4003, 0x01},
                                         {"pulse 2", 0x4004, 0x30, 0x10, 0x4007, 0x02},
                                         {"triangle", 0x4008, 0x80, 0x00, 0x400B, 0x04},
                                         {"noise", 0x400C, 0x30, 0x10, 0x400F, 0x08}};

} // namespace

// A change of a length counter's halt flag written on the cycle of a half
// frame takes effect after that cycle's clock; written the cycle before,
// before it. A counter of 2 clocked there is 1, and goes silent at the next
// half frame; one that was not still sounds after it.
TEST(Apu, LengthHaltWrittenOnTheClocksCycleComesAfterTheClock)
{
    struct Case {
        bool haltedBefore, haltedAfter;
        int when; // relative to the half frame's cycle
        bool clocked;
    };
    const Case cases[] = {{false, true, -1, false}, {false, true, 0, true},  {false, true, 1, true},
                          {true, false, -1, true},  {true, false, 0, false}, {true, false, 1, false}};
    for (bool pal : {false, true})
        for (bool odd : {false, true})
            for (const LengthChannel &channel : kLengthChannels)
                for (const Case &c : cases) {
                    Sequence sequence(pal, odd);
                    Apu &apu = sequence.console.apu;
                    apu.write(channel.haltRegister, c.haltedBefore ? channel.halted : channel.counting);
                    apu.write(channel.lengthRegister, 0x18); // a count of 2
                    sequence.start();
                    const long half = firstHalfFrame(pal) + sequence.late;
                    sequence.at(half + c.when)
                        .write(channel.haltRegister, c.haltedAfter ? channel.halted : channel.counting);
                    sequence.at(half + 100).write(channel.haltRegister, channel.counting);
                    const uint8_t status =
                        sequence.at(secondHalfFrame(pal) + sequence.late + 10).readStatus();
                    EXPECT_EQ((status & channel.statusBit) == 0, c.clocked)
                        << channel.name << (pal ? " PAL" : " NTSC") << (odd ? " odd" : " even")
                        << ": halt " << c.haltedBefore << " -> " << c.haltedAfter << " at "
                        << c.when << ", $4015 " << int(status);
                }
}

// A reload written on a half frame's cycle is lost when the counter was
// counting (the clock wins), and stands unclocked when it was at 0; written
// the cycle before, it is reloaded and clocked. Each case's count after the
// half frame is how many more half frames it sounds through.
TEST(Apu, LengthReloadOnTheClocksCycleIsLostUnlessTheCounterWasZero)
{
    struct Case {
        bool fromZero;
        int when;
        int left; // after the half frame
    };
    // Counts of 6 before, 2 written.
    const Case cases[] = {{false, -1, 1}, {false, 0, 5}, {false, 1, 2},
                          {true, -1, 1},  {true, 0, 2},  {true, 1, 2}};
    for (bool pal : {false, true})
        for (bool odd : {false, true})
            for (const LengthChannel &channel : kLengthChannels)
                for (const Case &c : cases) {
                    Sequence sequence(pal, odd);
                    Apu &apu = sequence.console.apu;
                    apu.write(channel.haltRegister, channel.counting);
                    if (!c.fromZero)
                        apu.write(channel.lengthRegister, 0x38); // a count of 6
                    sequence.start();
                    const long half = firstHalfFrame(pal) + sequence.late;
                    sequence.at(half + c.when).write(channel.lengthRegister, 0x18);
                    // The half frames after it, from the step tables.
                    const long frame = pal ? kPalFrame : kNtscFrame;
                    std::vector<long> halves;
                    for (long start = 0; halves.size() < 8; start += frame)
                        for (long step : {firstHalfFrame(pal), secondHalfFrame(pal)})
                            if (start + step > firstHalfFrame(pal))
                                halves.push_back(start + step + sequence.late);
                    const long ends = halves[static_cast<size_t>(c.left - 1)];
                    const std::string what = std::string(channel.name) + (pal ? " PAL" : " NTSC") +
                                             (odd ? " odd" : " even") + ", written at " +
                                             std::to_string(c.when) +
                                             (c.fromZero ? " from 0" : " from 6");
                    EXPECT_NE(sequence.at(ends - 1).readStatus() & channel.statusBit, 0) << what;
                    EXPECT_EQ(sequence.at(ends + 1).readStatus() & channel.statusBit, 0) << what;
                }
}

// The frame IRQ flag is set on three cycles in a row. A read of $4015 on
// one of them reads it set and leaves it set; one after them reads it and
// clears it; one before reads it clear.
TEST(Apu, FrameIrqFlagCyclesAndTheReadsThatClearIt)
{
    struct Case {
        std::vector<int> reads; // relative to the flag's first cycle
        std::vector<int> flags; // what each read gives
        bool heldAfter;         // the IRQ line after the last read
    };
    const Case cases[] = {{{-1}, {0}, false},
                          {{0}, {1}, true},
                          {{-1, 0, 1, 2}, {0, 1, 1, 1}, true},
                          {{3}, {1}, false},
                          {{3, 4}, {1, 0}, false},
                          {{0, 3, 4}, {1, 1, 0}, false}};
    for (bool pal : {false, true})
        for (bool odd : {false, true})
            for (const Case &c : cases) {
                Sequence sequence(pal, odd);
                sequence.start();
                const long first = firstFrameIrq(pal) + sequence.late;
                std::string got;
                for (int read : c.reads)
                    got += (sequence.at(first + read).readStatus() & 0x40) != 0 ? '1' : '0';
                std::string expected;
                for (int flag : c.flags)
                    expected += flag != 0 ? '1' : '0';
                EXPECT_EQ(got, expected) << (pal ? "PAL" : "NTSC") << (odd ? " odd" : " even")
                                         << ", first read at " << c.reads[0];
                EXPECT_EQ(sequence.console.apu.irq(), c.heldAfter);
                // The next sequence's flag, one frame later.
                const long frame = pal ? kPalFrame : kNtscFrame;
                sequence.at(first + 10).readStatus();
                EXPECT_EQ(sequence.at(first + frame - 1).readStatus() & 0x40, 0);
                EXPECT_NE(sequence.at(first + frame).readStatus() & 0x40, 0);
            }
}

// Run at once across a $4017 write made a few cycles before a step of the
// sequence that runs until the restart: the same steps, the same samples
// and the same counters as clocking each cycle.
TEST(Apu, RunningAtOnceAcrossA4017WriteIsClockingEachCycle)
{
    // The steps after an even write (NTSC), and the 5-step mode's last.
    const int steps[] = {7459, 14915, 22373, 29831, 37283};
    for (bool pal : {false, true})
        for (uint8_t mode : {0x00, 0x80, 0xC0})
            for (int step : steps)
                for (int before = 0; before <= 5; ++before) {
                    Console each(pal), atOnce(pal);
                    const double clockHz = pal ? player::kPalCpuHz : player::kNtscCpuHz;
                    HeldOutput eachOutput(clockHz, 0, 1.0), atOnceOutput(clockHz, 0, 1.0);
                    for (Console *console : {&each, &atOnce}) {
                        // A pulse decaying a step each quarter frame, on a
                        // slow wave.
                        console->apu.write(0x4000, 0x80);
                        console->apu.write(0x4002, 0xFF);
                        console->apu.write(0x4003, 0x0B);
                        console->apu.write(0x4017, mode & 0x80);
                        console->run(step - before);
                        console->apu.write(0x4017, mode);
                    }
                    for (int i = 0; i < 16000; ++i) {
                        each.apu.clock();
                        eachOutput.hold(each.apu.mixedLevel());
                    }
                    atOnce.apu.run(16000, atOnceOutput);
                    const std::string what = std::string(pal ? "PAL" : "NTSC") + ", $4017 = " +
                                             std::to_string(mode) + " " + std::to_string(before) +
                                             " cycles before " + std::to_string(step);
                    ASSERT_EQ(each.apu.readStatus(), atOnce.apu.readStatus()) << what;
                    const std::vector<int16_t> &a = eachOutput.samples();
                    const std::vector<int16_t> &b = atOnceOutput.samples();
                    ASSERT_EQ(a.size(), b.size()) << what;
                    for (size_t k = 0; k < a.size(); ++k)
                        ASSERT_NEAR(a[k], b[k], 1) << "sample " << k << ", " << what;
                }
}

// The DMC steps its counter by 2 once per period of its rate table (NTSC
// and PAL), reading its bytes from $C000 + 64 A, and wrapping from $FFFF to
// $8000.
TEST(Apu, DmcRateTables)
{
    const int ntsc[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};
    const int pal[16] = {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50};
    for (bool isPal : {false, true}) {
        for (int rate = 0; rate < 16; ++rate) {
            Console console(isPal);
            console.apu.write(0x4011, 0);
            console.apu.write(0x4010, static_cast<uint8_t>(rate));
            console.apu.write(0x4012, 0x00);
            console.apu.write(0x4013, 0x01); // 17 bytes of $FF: the counter rises
            console.apu.write(0x4015, 0x10);
            std::vector<long> steps;
            int before = console.apu.levels().dmc;
            for (long cycle = 0; steps.size() < 6 && cycle < 100000; ++cycle) {
                console.apu.clock();
                const int now = console.apu.levels().dmc;
                if (now != before) {
                    EXPECT_EQ(now, before + 2);
                    steps.push_back(cycle);
                }
                before = now;
            }
            ASSERT_EQ(steps.size(), 6u);
            const int period = isPal ? pal[rate] : ntsc[rate];
            for (size_t k = 1; k < steps.size(); ++k)
                EXPECT_EQ(steps[k] - steps[k - 1], period) << (isPal ? "PAL" : "NTSC") << " rate " << rate;
            EXPECT_EQ(console.reads.front(), 0xC000);
        }
    }
    Console wrapping;
    wrapping.apu.write(0x4010, 0x0F);
    wrapping.apu.write(0x4012, 0xFF); // $FFC0
    wrapping.apu.write(0x4013, 0x04); // 65 bytes
    wrapping.apu.write(0x4015, 0x10);
    wrapping.run(65 * 8 * 54 + 1000);
    ASSERT_EQ(wrapping.reads.size(), 65u);
    EXPECT_EQ(wrapping.reads[63], 0xFFFF);
    EXPECT_EQ(wrapping.reads[64], 0x8000);
}

// A sample of 16 n + 1 bytes raises the DMC IRQ when its last byte is read,
// 8 periods of the rate per byte after the first; $4015 then says it has
// ended, and writing $4015 clears the IRQ. A looped sample raises none.
TEST(Apu, DmcIrqAndLoop)
{
    const int period = 54; // rate 15
    Console console;
    console.apu.write(0x4010, 0x8F); // IRQ on, rate 15
    console.apu.write(0x4013, 0x01); // 17 bytes
    console.apu.write(0x4015, 0x10);
    EXPECT_EQ(console.apu.readStatus() & 0x10, 0x10);
    long raisedAt = -1;
    for (long cycle = 1; cycle < 30000 && raisedAt < 0; ++cycle) {
        console.apu.clock();
        if (console.apu.irq())
            raisedAt = cycle;
    }
    // The first byte is read at once, each next one as the one before
    // starts to play; the first of them waits for the bits already under way.
    EXPECT_GE(raisedAt, 15 * 8 * period);
    EXPECT_LE(raisedAt, 16 * 8 * period + 428);
    EXPECT_EQ(console.apu.readStatus() & 0x90, 0x80);
    EXPECT_TRUE(console.apu.irq()); // reading $4015 leaves the DMC's IRQ
    console.apu.write(0x4015, 0x00);
    EXPECT_FALSE(console.apu.irq());

    Console looped;
    looped.apu.write(0x4010, 0xCF); // IRQ on, loop, rate 15
    looped.apu.write(0x4013, 0x00); // 1 byte, again and again
    looped.apu.write(0x4015, 0x10);
    for (int i = 0; i < 20000; ++i) {
        looped.apu.clock();
        ASSERT_FALSE(looped.apu.irq());
    }
    EXPECT_EQ(looped.apu.readStatus() & 0x10, 0x10);
    EXPECT_GT(looped.reads.size(), 40u);
}

// The noise's short mode repeats every 93 steps of its period (NTSC 32
// cycles at index 3, PAL 30), the long one only after 32767.
TEST(Apu, NoisePeriodsAndModes)
{
    for (bool pal : {false, true}) {
        for (bool shortMode : {true, false}) {
            Console console(pal);
            console.apu.write(0x400C, 0x3F);
            console.apu.write(0x400E, static_cast<uint8_t>((shortMode ? 0x80 : 0) | 3));
            console.apu.write(0x400F, 0x00);
            console.run(20000);
            const int steps = (pal ? 30 : 32) * 93;
            std::vector<int> levels(3 * steps);
            for (int &level : levels) {
                console.apu.clock();
                level = console.apu.levels().noise;
            }
            const bool repeats =
                std::equal(levels.begin(), levels.begin() + steps, levels.begin() + steps);
            EXPECT_EQ(repeats, shortMode) << (pal ? "PAL" : "NTSC");
            if (shortMode) { // and not at a shorter shift
                EXPECT_FALSE(std::equal(levels.begin(), levels.begin() + steps,
                                        levels.begin() + steps - 2));
            }
        }
    }
}

// The two mixers at their maxima sum to the player's full scale; with the
// triangle and noise silent, the DMC's curve is the preview's own.
TEST(Apu, MixersFullScaleAndThePreviewsCurve)
{
    EXPECT_NEAR(pulseMixerOutput(15, 15) + tndMixerOutput(15, 15, 127), 1.0, 0.002);
    for (int d = 0; d < 128; ++d)
        EXPECT_EQ(tndMixerOutput(0, 0, d), mixerOutput(d));
    EXPECT_NEAR(pulseMixerOutput(15, 0), 95.88 / (8128.0 / 15 + 100), 1e-12);
    EXPECT_NEAR(tndMixerOutput(15, 0, 0), 159.79 / (8227.0 / 15 + 100), 1e-12);
}

// Running a stretch of cycles at once (between the channels' events) puts
// out what clocking every cycle does: the same samples, give or take the
// rounding of a sum, for every channel playing, silenced and idle, through
// writes in the middle of a frame.
TEST(Apu, RunningAtOnceIsClockingEachCycle)
{
    const std::vector<std::vector<std::pair<uint16_t, uint8_t>>> scenes = {
        {{0x4000, 0xBF}, {0x4002, 0xFD}, {0x4003, 0x00}},
        {{0x4004, 0x45}, {0x4005, 0xA2}, {0x4006, 0x40}, {0x4007, 0x09}, {0x4000, 0x3F},
         {0x4002, 0x03}, {0x4003, 0x00}},
        {{0x4008, 0x8F}, {0x400A, 0x30}, {0x400B, 0x01}, {0x400C, 0x07}, {0x400E, 0x85},
         {0x400F, 0x18}},
        {{0x4011, 0x40}, {0x4010, 0x4E}, {0x4012, 0x10}, {0x4013, 0x02}, {0x4015, 0x1F}},
        {{0x4017, 0x80}, {0x4000, 0x04}, {0x4003, 0x10}, {0x4008, 0x00}, {0x400B, 0x00},
         {0x4015, 0x0F}},
        {{0x4010, 0x8F}, {0x4013, 0x01}, {0x4015, 0x1F}, {0x4017, 0x00}},
    };
    for (bool pal : {false, true}) {
        Console each(pal), atOnce(pal);
        const double clockHz = pal ? player::kPalCpuHz : player::kNtscCpuHz;
        HeldOutput eachOutput(clockHz, 0, 1.0), atOnceOutput(clockHz, 0, 1.0);
        for (int frame = 0; frame < 120; ++frame) {
            for (const auto &write : scenes[static_cast<size_t>(frame / 4) % scenes.size()]) {
                each.apu.write(write.first, write.second);
                atOnce.apu.write(write.first, write.second);
            }
            const int cycles = 7000 + frame * 37;
            for (int i = 0; i < cycles; ++i) {
                each.apu.clock();
                eachOutput.hold(each.apu.mixedLevel());
            }
            atOnce.apu.run(cycles, atOnceOutput);
            ASSERT_EQ(each.apu.readStatus(), atOnce.apu.readStatus()) << "frame " << frame;
        }
        const std::vector<int16_t> &a = eachOutput.samples();
        const std::vector<int16_t> &b = atOnceOutput.samples();
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k)
            ASSERT_NEAR(a[k], b[k], 1) << "sample " << k << (pal ? " PAL" : " NTSC");
        EXPECT_EQ(each.reads, atOnce.reads);
    }
}
