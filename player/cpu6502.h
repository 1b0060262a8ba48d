// The NES's 6502 (the 2A03's core, without decimal mode), as an NSF needs
// it: pure code, every memory access through a bus the caller owns.
#pragma once

#include <cstdint>

namespace player {

// The address space as the CPU sees it. The NSF driver maps RAM, the
// program's banks and the audio unit's registers behind it.
class CpuBus {
public:
    virtual ~CpuBus() = default;
    virtual uint8_t read(uint16_t address) = 0;
    virtual void write(uint16_t address, uint8_t value) = 0;
};

struct CpuRegisters {
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t s = 0xFD;
    uint8_t p = 0x24; // N V 1 B D I Z C; bit 5 always reads as 1
    uint16_t pc = 0;
};

// Status flag bits of CpuRegisters::p.
constexpr uint8_t kFlagC = 0x01;
constexpr uint8_t kFlagZ = 0x02;
constexpr uint8_t kFlagI = 0x04;
constexpr uint8_t kFlagD = 0x08;
constexpr uint8_t kFlagB = 0x10;
constexpr uint8_t kFlagU = 0x20;
constexpr uint8_t kFlagV = 0x40;
constexpr uint8_t kFlagN = 0x80;

class Cpu6502 {
public:
    explicit Cpu6502(CpuBus &bus) : bus_(bus) {}

    CpuRegisters registers;

    // Runs one instruction, or takes a pending interrupt (7 cycles), and
    // returns the cycles it took, page crossings and taken branches
    // included. An opcode the CPU does not run (the KIL/JAM opcodes and the
    // unstable unofficial ones) runs nothing: step() returns 0, and
    // stopped() stays true with the opcode and its address kept.
    int step();

    // The IRQ line, level-triggered: taken before the next instruction while
    // it is held and the I flag is clear. The console looks at the line at
    // the end of an instruction's second-last cycle, so the caller sets it
    // as it was then. CLI, SEI and PLP change I on their last cycle, after
    // that look: the instruction after them is taken with I as it was before
    // (an IRQ held at a CLI is taken one instruction later, one at a SEI
    // still once). RTI's change counts at once.
    void setIrqLine(bool held) { irqLine_ = held; }
    // An NMI, edge-triggered: taken before the next instruction.
    void signalNmi() { nmiPending_ = true; }

    bool stopped() const { return stopped_; }
    uint8_t stoppedOpcode() const { return stoppedOpcode_; }
    uint16_t stoppedAddress() const { return stoppedAddress_; }

    // Cycles run since construction.
    uint64_t cycles() const { return cycles_; }

private:
    // Pushes PC and the status (B set only for BRK), sets I and jumps
    // through the vector.
    void interrupt(uint16_t vector, bool fromBrk);

    CpuBus &bus_;
    bool irqLine_ = false;
    // Set by CLI, SEI and PLP: the I flag the next look at the line sees.
    bool maskHeldOver_ = false;
    bool heldOverMask_ = false;
    bool nmiPending_ = false;
    bool stopped_ = false;
    uint8_t stoppedOpcode_ = 0;
    uint16_t stoppedAddress_ = 0;
    uint64_t cycles_ = 0;
};

} // namespace player
