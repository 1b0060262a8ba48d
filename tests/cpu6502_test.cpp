// The 6502 core against the processor's documented behaviour: each case is a
// few bytes of program in a flat 64 KiB memory, the registers before, and the
// registers, the bytes written and the cycles taken after one step.
#include "../player/cpu6502.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using player::Cpu6502;
using player::CpuBus;

constexpr uint8_t N = 0x80, V = 0x40, U = 0x20, B = 0x10, D = 0x08, I = 0x04, Z = 0x02, C = 0x01;
constexpr uint16_t kOrigin = 0x0200;
constexpr int kNext = -1; // the expected PC is the byte after the program

class FlatBus : public CpuBus {
public:
    uint8_t memory[0x10000] = {};
    std::map<uint16_t, uint8_t> written; // address -> last value written

    uint8_t read(uint16_t address) override { return memory[address]; }
    void write(uint16_t address, uint8_t value) override {
        memory[address] = value;
        written[address] = value;
    }
};

struct Registers {
    uint8_t a, x, y, p, s;
};
Registers regs(uint8_t a, uint8_t x, uint8_t y, uint8_t p, uint8_t s = 0xFD) { return {a, x, y, p, s}; }
constexpr uint8_t P0 = U | I; // the status after reset

struct Byte {
    uint16_t address;
    uint8_t value;
};

struct Case {
    std::string name;
    std::vector<uint8_t> program;
    Registers before;
    std::vector<Byte> memory;
    Registers after;
    int pc;
    std::vector<Byte> writes;
    int cycles;
    uint16_t origin;
};

Case make(std::string name, std::vector<uint8_t> program, Registers before, std::vector<Byte> memory,
          Registers after, int pc, std::vector<Byte> writes, int cycles, uint16_t origin = kOrigin) {
    return {std::move(name), std::move(program), before, std::move(memory), after, pc, std::move(writes),
            cycles, origin};
}

// The addressing modes, each with a fixture that puts its operand at one
// address: $0010 for the zero-page modes (reached with a wrap for the indexed
// ones), $1234 for the others.
enum class Mode { Imm, Zp, ZpX, ZpY, Abs, AbsX, AbsXCross, AbsY, AbsYCross, IndX, IndY, IndYCross };

struct Operand {
    const char *name;
    std::vector<uint8_t> bytes;
    std::vector<Byte> memory; // pointers
    int x, y;                 // the index registers it needs, or -1
    uint16_t address;
};

Operand operandOf(Mode mode) {
    switch (mode) {
    case Mode::Imm: return {"#imm", {}, {}, -1, -1, 0};
    case Mode::Zp: return {"zp", {0x10}, {}, -1, -1, 0x0010};
    case Mode::ZpX: return {"zp,X wrapping", {0xF1}, {}, 0x1F, -1, 0x0010};
    case Mode::ZpY: return {"zp,Y wrapping", {0xF1}, {}, -1, 0x1F, 0x0010};
    case Mode::Abs: return {"abs", {0x34, 0x12}, {}, -1, -1, 0x1234};
    case Mode::AbsX: return {"abs,X", {0x30, 0x12}, {}, 0x04, -1, 0x1234};
    case Mode::AbsXCross: return {"abs,X crossing a page", {0xF0, 0x11}, {}, 0x44, -1, 0x1234};
    case Mode::AbsY: return {"abs,Y", {0x30, 0x12}, {}, -1, 0x04, 0x1234};
    case Mode::AbsYCross: return {"abs,Y crossing a page", {0xF0, 0x11}, {}, -1, 0x44, 0x1234};
    // $F0 + X = $102: the pointer is read from $02 and $03.
    case Mode::IndX: return {"(zp,X) wrapping", {0xF0}, {{0x02, 0x34}, {0x03, 0x12}}, 0x12, -1, 0x1234};
    case Mode::IndY: return {"(zp),Y", {0x30}, {{0x30, 0x30}, {0x31, 0x12}}, -1, 0x04, 0x1234};
    case Mode::IndYCross:
        return {"(zp),Y crossing a page", {0x30}, {{0x30, 0xF0}, {0x31, 0x11}}, -1, 0x44, 0x1234};
    }
    return {};
}

Case withOperand(const std::string &name, uint8_t opcode, Mode mode, Registers before, Registers after,
                 int cycles) {
    const Operand operand = operandOf(mode);
    Case c = make(name + " " + operand.name, {opcode}, before, operand.memory, after, kNext, {}, cycles);
    c.program.insert(c.program.end(), operand.bytes.begin(), operand.bytes.end());
    if (operand.x >= 0) {
        c.before.x = c.after.x = static_cast<uint8_t>(operand.x);
    }
    if (operand.y >= 0) {
        c.before.y = c.after.y = static_cast<uint8_t>(operand.y);
    }
    return c;
}

// An instruction that reads `value` through `mode`.
Case reads(const std::string &name, uint8_t opcode, Mode mode, Registers before, uint8_t value, Registers after,
           int cycles) {
    Case c = withOperand(name, opcode, mode, before, after, cycles);
    if (mode == Mode::Imm) {
        c.program.push_back(value);
    } else {
        c.memory.push_back({operandOf(mode).address, value});
    }
    return c;
}

// An instruction that stores `value` through `mode`.
Case stores(const std::string &name, uint8_t opcode, Mode mode, Registers before, uint8_t value, Registers after,
            int cycles) {
    Case c = withOperand(name, opcode, mode, before, after, cycles);
    c.writes.push_back({operandOf(mode).address, value});
    return c;
}

// An instruction that reads `value` through `mode` and writes `result` back.
Case modifies(const std::string &name, uint8_t opcode, Mode mode, Registers before, uint8_t value,
              uint8_t result, Registers after, int cycles) {
    Case c = reads(name, opcode, mode, before, value, after, cycles);
    c.writes.push_back({operandOf(mode).address, result});
    return c;
}

Case implied(const std::string &name, uint8_t opcode, Registers before, Registers after, int cycles = 2) {
    return make(name, {opcode}, before, {}, after, kNext, {}, cycles);
}

// A branch at `origin` with `offset`; `target` is where it goes when taken.
Case branches(const std::string &name, uint8_t opcode, uint8_t p, uint16_t origin, uint8_t offset, int pc,
              int cycles) {
    return make(name, {opcode, offset}, regs(0, 0, 0, p), {}, regs(0, 0, 0, p), pc, {}, cycles, origin);
}

std::vector<Case> cases() {
    std::vector<Case> t;
    auto add = [&t](Case c) { t.push_back(std::move(c)); };
    const Mode zpAndBeyond[] = {Mode::Zp, Mode::ZpX, Mode::Abs, Mode::AbsX, Mode::AbsXCross,
                                Mode::AbsY, Mode::AbsYCross, Mode::IndX, Mode::IndY, Mode::IndYCross};

    // Loads: N and Z from the value.
    add(reads("LDA", 0xA9, Mode::Imm, regs(0, 0, 0, P0), 0x80, regs(0x80, 0, 0, P0 | N), 2));
    add(reads("LDA zero", 0xA9, Mode::Imm, regs(0x12, 0, 0, P0 | N), 0x00, regs(0, 0, 0, P0 | Z), 2));
    add(reads("LDA clearing N and Z", 0xA5, Mode::Zp, regs(0, 0, 0, P0 | N | Z | C | V), 0x01,
              regs(0x01, 0, 0, P0 | C | V), 3));
    {
        const uint8_t opcodes[] = {0xA5, 0xB5, 0xAD, 0xBD, 0xBD, 0xB9, 0xB9, 0xA1, 0xB1, 0xB1};
        const int cycles[] = {3, 4, 4, 4, 5, 4, 5, 6, 5, 6};
        for (int i = 0; i < 10; ++i) {
            add(reads("LDA", opcodes[i], zpAndBeyond[i], regs(0, 0, 0, P0), 0x42, regs(0x42, 0, 0, P0), cycles[i]));
        }
    }
    add(reads("LDX", 0xA2, Mode::Imm, regs(0, 0, 0, P0), 0xFF, regs(0, 0xFF, 0, P0 | N), 2));
    add(reads("LDX zero", 0xA6, Mode::Zp, regs(0, 5, 0, P0), 0x00, regs(0, 0, 0, P0 | Z), 3));
    add(reads("LDX", 0xB6, Mode::ZpY, regs(0, 0, 0, P0), 0x42, regs(0, 0x42, 0, P0), 4));
    add(reads("LDX", 0xAE, Mode::Abs, regs(0, 0, 0, P0), 0x42, regs(0, 0x42, 0, P0), 4));
    add(reads("LDX", 0xBE, Mode::AbsY, regs(0, 0, 0, P0), 0x42, regs(0, 0x42, 0, P0), 4));
    add(reads("LDX", 0xBE, Mode::AbsYCross, regs(0, 0, 0, P0), 0x42, regs(0, 0x42, 0, P0), 5));
    add(reads("LDY", 0xA0, Mode::Imm, regs(0, 0, 0, P0), 0x90, regs(0, 0, 0x90, P0 | N), 2));
    add(reads("LDY zero", 0xA4, Mode::Zp, regs(0, 0, 7, P0), 0x00, regs(0, 0, 0, P0 | Z), 3));
    add(reads("LDY", 0xB4, Mode::ZpX, regs(0, 0, 0, P0), 0x42, regs(0, 0, 0x42, P0), 4));
    add(reads("LDY", 0xAC, Mode::Abs, regs(0, 0, 0, P0), 0x42, regs(0, 0, 0x42, P0), 4));
    add(reads("LDY", 0xBC, Mode::AbsX, regs(0, 0, 0, P0), 0x42, regs(0, 0, 0x42, P0), 4));
    add(reads("LDY", 0xBC, Mode::AbsXCross, regs(0, 0, 0, P0), 0x42, regs(0, 0, 0x42, P0), 5));

    // Stores: no flag changes, and the indexed ones take their extra cycle
    // whether or not the index crosses a page.
    add(stores("STA", 0x85, Mode::Zp, regs(0, 0, 0, P0), 0x00, regs(0, 0, 0, P0), 3));
    add(stores("STA", 0x95, Mode::ZpX, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 4));
    add(stores("STA", 0x8D, Mode::Abs, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 4));
    add(stores("STA", 0x9D, Mode::AbsX, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 5));
    add(stores("STA", 0x9D, Mode::AbsXCross, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 5));
    add(stores("STA", 0x99, Mode::AbsY, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 5));
    add(stores("STA", 0x99, Mode::AbsYCross, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 5));
    add(stores("STA", 0x81, Mode::IndX, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 6));
    add(stores("STA", 0x91, Mode::IndY, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 6));
    add(stores("STA", 0x91, Mode::IndYCross, regs(0x81, 0, 0, P0), 0x81, regs(0x81, 0, 0, P0), 6));
    add(stores("STX", 0x86, Mode::Zp, regs(0, 0x99, 0, P0), 0x99, regs(0, 0x99, 0, P0), 3));
    add(stores("STX", 0x96, Mode::ZpY, regs(0, 0x99, 0, P0), 0x99, regs(0, 0x99, 0, P0), 4));
    add(stores("STX", 0x8E, Mode::Abs, regs(0, 0x99, 0, P0), 0x99, regs(0, 0x99, 0, P0), 4));
    add(stores("STY", 0x84, Mode::Zp, regs(0, 0, 0x98, P0), 0x98, regs(0, 0, 0x98, P0), 3));
    add(stores("STY", 0x94, Mode::ZpX, regs(0, 0, 0x98, P0), 0x98, regs(0, 0, 0x98, P0), 4));
    add(stores("STY", 0x8C, Mode::Abs, regs(0, 0, 0x98, P0), 0x98, regs(0, 0, 0x98, P0), 4));

    // Transfers: all but TXS set N and Z.
    add(implied("TAX", 0xAA, regs(0x80, 0, 0, P0), regs(0x80, 0x80, 0, P0 | N)));
    add(implied("TAX zero", 0xAA, regs(0, 5, 0, P0), regs(0, 0, 0, P0 | Z)));
    add(implied("TAY", 0xA8, regs(0, 0, 5, P0 | N), regs(0, 0, 0, P0 | Z)));
    add(implied("TXA", 0x8A, regs(0, 0xC0, 0, P0), regs(0xC0, 0xC0, 0, P0 | N)));
    add(implied("TYA", 0x98, regs(9, 0, 0x01, P0 | Z), regs(0x01, 0, 0x01, P0)));
    add(implied("TSX", 0xBA, regs(0, 0, 0, P0, 0xFD), regs(0, 0xFD, 0, P0 | N, 0xFD)));
    add(implied("TXS sets no flag", 0x9A, regs(0, 0, 0, P0, 0xFD), regs(0, 0, 0, P0, 0x00)));

    // The stack, at $0100-$01FF, wrapping within it.
    add(make("PHA", {0x48}, regs(0x77, 0, 0, P0), {}, regs(0x77, 0, 0, P0, 0xFC), kNext, {{0x01FD, 0x77}}, 3));
    add(make("PHA wrapping", {0x48}, regs(0x77, 0, 0, P0, 0x00), {}, regs(0x77, 0, 0, P0, 0xFF), kNext,
             {{0x0100, 0x77}}, 3));
    add(make("PHP pushes B and bit 5 set", {0x08}, regs(0, 0, 0, N | V | U | D | I | Z | C), {},
             regs(0, 0, 0, N | V | U | D | I | Z | C, 0xFC), kNext, {{0x01FD, 0xFF}}, 3));
    add(make("PHP of a clear status", {0x08}, regs(0, 0, 0, U), {}, regs(0, 0, 0, U, 0xFC), kNext,
             {{0x01FD, U | B}}, 3));
    add(make("PLA", {0x68}, regs(0, 0, 0, P0, 0xFC), {{0x01FD, 0x80}}, regs(0x80, 0, 0, P0 | N, 0xFD), kNext, {},
             4));
    add(make("PLA zero, wrapping", {0x68}, regs(5, 0, 0, P0, 0xFF), {{0x0100, 0x00}}, regs(0, 0, 0, P0 | Z, 0x00),
             kNext, {}, 4));
    add(make("PLP drops B", {0x28}, regs(0, 0, 0, P0, 0xFC), {{0x01FD, 0xFF}},
             regs(0, 0, 0, N | V | U | D | I | Z | C, 0xFD), kNext, {}, 4));
    add(make("PLP sets bit 5", {0x28}, regs(0, 0, 0, P0 | N, 0xFC), {{0x01FD, 0x00}}, regs(0, 0, 0, U, 0xFD), kNext,
             {}, 4));

    // Logic.
    add(reads("ORA", 0x09, Mode::Imm, regs(0x0F, 0, 0, P0), 0xF0, regs(0xFF, 0, 0, P0 | N), 2));
    add(reads("ORA zero", 0x09, Mode::Imm, regs(0, 0, 0, P0 | N), 0x00, regs(0, 0, 0, P0 | Z), 2));
    add(reads("AND", 0x29, Mode::Imm, regs(0xF0, 0, 0, P0), 0x3C, regs(0x30, 0, 0, P0), 2));
    add(reads("AND zero", 0x29, Mode::Imm, regs(0x0F, 0, 0, P0), 0xF0, regs(0, 0, 0, P0 | Z), 2));
    add(reads("AND negative", 0x29, Mode::Imm, regs(0xFF, 0, 0, P0), 0x80, regs(0x80, 0, 0, P0 | N), 2));
    add(reads("EOR", 0x49, Mode::Imm, regs(0xFF, 0, 0, P0), 0x0F, regs(0xF0, 0, 0, P0 | N), 2));
    add(reads("EOR zero", 0x49, Mode::Imm, regs(0x55, 0, 0, P0), 0x55, regs(0, 0, 0, P0 | Z), 2));
    {
        const int cycles[] = {3, 4, 4, 4, 5, 4, 5, 6, 5, 6};
        const uint8_t ora[] = {0x05, 0x15, 0x0D, 0x1D, 0x1D, 0x19, 0x19, 0x01, 0x11, 0x11};
        const uint8_t andOp[] = {0x25, 0x35, 0x2D, 0x3D, 0x3D, 0x39, 0x39, 0x21, 0x31, 0x31};
        const uint8_t eor[] = {0x45, 0x55, 0x4D, 0x5D, 0x5D, 0x59, 0x59, 0x41, 0x51, 0x51};
        const uint8_t adc[] = {0x65, 0x75, 0x6D, 0x7D, 0x7D, 0x79, 0x79, 0x61, 0x71, 0x71};
        const uint8_t sbc[] = {0xE5, 0xF5, 0xED, 0xFD, 0xFD, 0xF9, 0xF9, 0xE1, 0xF1, 0xF1};
        const uint8_t cmp[] = {0xC5, 0xD5, 0xCD, 0xDD, 0xDD, 0xD9, 0xD9, 0xC1, 0xD1, 0xD1};
        for (int i = 0; i < 10; ++i) {
            const Mode m = zpAndBeyond[i];
            add(reads("ORA", ora[i], m, regs(0x0F, 0, 0, P0), 0x30, regs(0x3F, 0, 0, P0), cycles[i]));
            add(reads("AND", andOp[i], m, regs(0x0F, 0, 0, P0), 0x3C, regs(0x0C, 0, 0, P0), cycles[i]));
            add(reads("EOR", eor[i], m, regs(0x0F, 0, 0, P0), 0x3C, regs(0x33, 0, 0, P0), cycles[i]));
            add(reads("ADC", adc[i], m, regs(0x01, 0, 0, P0 | C), 0x02, regs(0x04, 0, 0, P0), cycles[i]));
            add(reads("SBC", sbc[i], m, regs(0x10, 0, 0, P0 | C), 0x01, regs(0x0F, 0, 0, P0 | C), cycles[i]));
            add(reads("CMP", cmp[i], m, regs(0x40, 0, 0, P0), 0x3F, regs(0x40, 0, 0, P0 | C), cycles[i]));
        }
    }

    // ADC: C is the unsigned carry, V a signed overflow; no decimal mode.
    add(reads("ADC", 0x69, Mode::Imm, regs(0x50, 0, 0, P0), 0x10, regs(0x60, 0, 0, P0), 2));
    add(reads("ADC positive overflow", 0x69, Mode::Imm, regs(0x50, 0, 0, P0), 0x50, regs(0xA0, 0, 0, P0 | N | V), 2));
    add(reads("ADC of mixed signs", 0x69, Mode::Imm, regs(0x50, 0, 0, P0), 0x90, regs(0xE0, 0, 0, P0 | N), 2));
    add(reads("ADC negative overflow", 0x69, Mode::Imm, regs(0xD0, 0, 0, P0), 0x90, regs(0x60, 0, 0, P0 | V | C), 2));
    add(reads("ADC carry in to zero", 0x69, Mode::Imm, regs(0xFF, 0, 0, P0 | C), 0x00, regs(0, 0, 0, P0 | Z | C), 2));
    add(reads("ADC carry in overflows", 0x69, Mode::Imm, regs(0x7F, 0, 0, P0 | C), 0x00,
              regs(0x80, 0, 0, P0 | N | V), 2));
    add(reads("ADC clears V", 0x69, Mode::Imm, regs(0x01, 0, 0, P0 | V), 0x01, regs(0x02, 0, 0, P0), 2));
    add(reads("ADC ignores D", 0x69, Mode::Imm, regs(0x09, 0, 0, P0 | D), 0x01, regs(0x0A, 0, 0, P0 | D), 2));
    // SBC: C set means no borrow.
    add(reads("SBC borrowing", 0xE9, Mode::Imm, regs(0x50, 0, 0, P0 | C), 0xF0, regs(0x60, 0, 0, P0), 2));
    add(reads("SBC positive overflow", 0xE9, Mode::Imm, regs(0x50, 0, 0, P0 | C), 0xB0,
              regs(0xA0, 0, 0, P0 | N | V), 2));
    add(reads("SBC negative overflow", 0xE9, Mode::Imm, regs(0xD0, 0, 0, P0 | C), 0x70,
              regs(0x60, 0, 0, P0 | V | C), 2));
    add(reads("SBC to zero", 0xE9, Mode::Imm, regs(0x05, 0, 0, P0 | C), 0x05, regs(0, 0, 0, P0 | Z | C), 2));
    add(reads("SBC with borrow in", 0xE9, Mode::Imm, regs(0x05, 0, 0, P0), 0x05, regs(0xFF, 0, 0, P0 | N), 2));
    add(reads("SBC below zero", 0xE9, Mode::Imm, regs(0x00, 0, 0, P0 | C), 0x01, regs(0xFF, 0, 0, P0 | N), 2));
    add(reads("SBC ignores D", 0xE9, Mode::Imm, regs(0x10, 0, 0, P0 | D | C), 0x01, regs(0x0F, 0, 0, P0 | D | C), 2));

    // Compares: C is register >= operand (unsigned), N and Z from the
    // difference; V stays.
    add(reads("CMP equal", 0xC9, Mode::Imm, regs(0x40, 0, 0, P0 | V), 0x40, regs(0x40, 0, 0, P0 | V | Z | C), 2));
    add(reads("CMP less", 0xC9, Mode::Imm, regs(0x40, 0, 0, P0 | C), 0x41, regs(0x40, 0, 0, P0 | N), 2));
    add(reads("CMP greater, positive difference", 0xC9, Mode::Imm, regs(0x80, 0, 0, P0), 0x01,
              regs(0x80, 0, 0, P0 | C), 2));
    add(reads("CMP unsigned less", 0xC9, Mode::Imm, regs(0x01, 0, 0, P0), 0xFF, regs(0x01, 0, 0, P0), 2));
    add(reads("CPX", 0xE0, Mode::Imm, regs(0, 0x20, 0, P0), 0x20, regs(0, 0x20, 0, P0 | Z | C), 2));
    add(reads("CPX", 0xE4, Mode::Zp, regs(0, 0x20, 0, P0), 0x21, regs(0, 0x20, 0, P0 | N), 3));
    add(reads("CPX", 0xEC, Mode::Abs, regs(0, 0x20, 0, P0), 0x10, regs(0, 0x20, 0, P0 | C), 4));
    add(reads("CPY", 0xC0, Mode::Imm, regs(0, 0, 0x20, P0), 0x20, regs(0, 0, 0x20, P0 | Z | C), 2));
    add(reads("CPY", 0xC4, Mode::Zp, regs(0, 0, 0x20, P0), 0x21, regs(0, 0, 0x20, P0 | N), 3));
    add(reads("CPY", 0xCC, Mode::Abs, regs(0, 0, 0xA0, P0), 0x10, regs(0, 0, 0xA0, P0 | N | C), 4));

    // BIT: N and V from the operand's bits 7 and 6, Z from A AND operand.
    add(reads("BIT", 0x24, Mode::Zp, regs(0x01, 0, 0, P0), 0xC0, regs(0x01, 0, 0, P0 | N | V | Z), 3));
    add(reads("BIT", 0x2C, Mode::Abs, regs(0xFF, 0, 0, P0 | N | V | Z), 0x01, regs(0xFF, 0, 0, P0), 4));
    add(reads("BIT V alone", 0x2C, Mode::Abs, regs(0x40, 0, 0, P0), 0x40, regs(0x40, 0, 0, P0 | V), 4));

    // Increments and decrements.
    add(modifies("INC", 0xE6, Mode::Zp, regs(0, 0, 0, P0), 0xFF, 0x00, regs(0, 0, 0, P0 | Z), 5));
    add(modifies("INC", 0xF6, Mode::ZpX, regs(0, 0, 0, P0), 0x7F, 0x80, regs(0, 0, 0, P0 | N), 6));
    add(modifies("INC", 0xEE, Mode::Abs, regs(0, 0, 0, P0 | Z), 0x01, 0x02, regs(0, 0, 0, P0), 6));
    add(modifies("INC", 0xFE, Mode::AbsX, regs(0, 0, 0, P0), 0x01, 0x02, regs(0, 0, 0, P0), 7));
    add(modifies("INC", 0xFE, Mode::AbsXCross, regs(0, 0, 0, P0), 0x01, 0x02, regs(0, 0, 0, P0), 7));
    add(modifies("DEC", 0xC6, Mode::Zp, regs(0, 0, 0, P0), 0x01, 0x00, regs(0, 0, 0, P0 | Z), 5));
    add(modifies("DEC", 0xD6, Mode::ZpX, regs(0, 0, 0, P0), 0x00, 0xFF, regs(0, 0, 0, P0 | N), 6));
    add(modifies("DEC", 0xCE, Mode::Abs, regs(0, 0, 0, P0), 0x81, 0x80, regs(0, 0, 0, P0 | N), 6));
    add(modifies("DEC", 0xDE, Mode::AbsXCross, regs(0, 0, 0, P0), 0x02, 0x01, regs(0, 0, 0, P0), 7));
    add(implied("INX", 0xE8, regs(0, 0xFF, 0, P0), regs(0, 0, 0, P0 | Z)));
    add(implied("INY", 0xC8, regs(0, 0, 0x7F, P0), regs(0, 0, 0x80, P0 | N)));
    add(implied("DEX", 0xCA, regs(0, 0, 0, P0), regs(0, 0xFF, 0, P0 | N)));
    add(implied("DEY", 0x88, regs(0, 0, 1, P0), regs(0, 0, 0, P0 | Z)));

    // Shifts and rotates: C takes the bit shifted out; rotates shift C in.
    add(implied("ASL A", 0x0A, regs(0x81, 0, 0, P0), regs(0x02, 0, 0, P0 | C)));
    add(implied("ASL A into N", 0x0A, regs(0x40, 0, 0, P0 | C), regs(0x80, 0, 0, P0 | N)));
    add(implied("ASL A to zero", 0x0A, regs(0x80, 0, 0, P0), regs(0x00, 0, 0, P0 | Z | C)));
    add(implied("LSR A", 0x4A, regs(0x01, 0, 0, P0 | N), regs(0x00, 0, 0, P0 | Z | C)));
    add(implied("LSR A clears N", 0x4A, regs(0xFF, 0, 0, P0 | N), regs(0x7F, 0, 0, P0 | C)));
    add(implied("ROL A", 0x2A, regs(0x80, 0, 0, P0), regs(0x00, 0, 0, P0 | Z | C)));
    add(implied("ROL A with carry in", 0x2A, regs(0x40, 0, 0, P0 | C), regs(0x81, 0, 0, P0 | N)));
    add(implied("ROR A", 0x6A, regs(0x01, 0, 0, P0), regs(0x00, 0, 0, P0 | Z | C)));
    add(implied("ROR A with carry in", 0x6A, regs(0x02, 0, 0, P0 | C), regs(0x81, 0, 0, P0 | N)));
    add(modifies("ASL", 0x06, Mode::Zp, regs(0, 0, 0, P0), 0x81, 0x02, regs(0, 0, 0, P0 | C), 5));
    add(modifies("ASL", 0x16, Mode::ZpX, regs(0, 0, 0, P0), 0x40, 0x80, regs(0, 0, 0, P0 | N), 6));
    add(modifies("ASL", 0x0E, Mode::Abs, regs(0, 0, 0, P0), 0x80, 0x00, regs(0, 0, 0, P0 | Z | C), 6));
    add(modifies("ASL", 0x1E, Mode::AbsX, regs(0, 0, 0, P0), 0x01, 0x02, regs(0, 0, 0, P0), 7));
    add(modifies("LSR", 0x46, Mode::Zp, regs(0, 0, 0, P0), 0x01, 0x00, regs(0, 0, 0, P0 | Z | C), 5));
    add(modifies("LSR", 0x56, Mode::ZpX, regs(0, 0, 0, P0 | N), 0xFF, 0x7F, regs(0, 0, 0, P0 | C), 6));
    add(modifies("LSR", 0x4E, Mode::Abs, regs(0, 0, 0, P0 | C), 0x02, 0x01, regs(0, 0, 0, P0), 6));
    add(modifies("LSR", 0x5E, Mode::AbsXCross, regs(0, 0, 0, P0), 0x80, 0x40, regs(0, 0, 0, P0), 7));
    add(modifies("ROL", 0x26, Mode::Zp, regs(0, 0, 0, P0 | C), 0x40, 0x81, regs(0, 0, 0, P0 | N), 5));
    add(modifies("ROL", 0x36, Mode::ZpX, regs(0, 0, 0, P0), 0x80, 0x00, regs(0, 0, 0, P0 | Z | C), 6));
    add(modifies("ROL", 0x2E, Mode::Abs, regs(0, 0, 0, P0 | C), 0x80, 0x01, regs(0, 0, 0, P0 | C), 6));
    add(modifies("ROL", 0x3E, Mode::AbsX, regs(0, 0, 0, P0), 0x01, 0x02, regs(0, 0, 0, P0), 7));
    add(modifies("ROR", 0x66, Mode::Zp, regs(0, 0, 0, P0 | C), 0x02, 0x81, regs(0, 0, 0, P0 | N), 5));
    add(modifies("ROR", 0x76, Mode::ZpX, regs(0, 0, 0, P0), 0x01, 0x00, regs(0, 0, 0, P0 | Z | C), 6));
    add(modifies("ROR", 0x6E, Mode::Abs, regs(0, 0, 0, P0 | C), 0x01, 0x80, regs(0, 0, 0, P0 | N | C), 6));
    add(modifies("ROR", 0x7E, Mode::AbsXCross, regs(0, 0, 0, P0), 0x80, 0x40, regs(0, 0, 0, P0), 7));

    // Jumps, calls and returns.
    add(make("JMP abs", {0x4C, 0x00, 0x30}, regs(0, 0, 0, P0), {}, regs(0, 0, 0, P0), 0x3000, {}, 3));
    add(make("JMP (ind)", {0x6C, 0x20, 0x30}, regs(0, 0, 0, P0), {{0x3020, 0x00}, {0x3021, 0x40}},
             regs(0, 0, 0, P0), 0x4000, {}, 5));
    // The pointer's high byte is read from the start of the same page.
    add(make("JMP ($30FF) reads $30FF and $3000", {0x6C, 0xFF, 0x30}, regs(0, 0, 0, P0),
             {{0x30FF, 0x00}, {0x3000, 0x50}, {0x3100, 0x60}}, regs(0, 0, 0, P0), 0x5000, {}, 5));
    // JSR pushes the address of its own last byte, high byte first.
    add(make("JSR", {0x20, 0x00, 0x30}, regs(0, 0, 0, P0), {}, regs(0, 0, 0, P0, 0xFB), 0x3000,
             {{0x01FD, 0x02}, {0x01FC, 0x02}}, 6));
    add(make("RTS returns after the pulled address", {0x60}, regs(0, 0, 0, P0, 0xFB),
             {{0x01FC, 0xFF}, {0x01FD, 0x12}}, regs(0, 0, 0, P0, 0xFD), 0x1300, {}, 6));
    add(make("RTI pulls the status, then the address itself", {0x40}, regs(0, 0, 0, P0, 0xFA),
             {{0x01FB, 0xFF}, {0x01FC, 0x34}, {0x01FD, 0x12}}, regs(0, 0, 0, N | V | U | D | I | Z | C, 0xFD), 0x1234,
             {}, 6));
    add(make("RTI of a clear status", {0x40}, regs(0, 0, 0, P0 | N, 0xFA),
             {{0x01FB, 0x00}, {0x01FC, 0x34}, {0x01FD, 0x12}}, regs(0, 0, 0, U, 0xFD), 0x1234, {}, 6));
    // BRK pushes its address + 2 and the status with B set, sets I and jumps
    // through $FFFE.
    add(make("BRK", {0x00, 0xEA}, regs(0, 0, 0, U | C), {{0xFFFE, 0x00}, {0xFFFF, 0x80}}, regs(0, 0, 0, U | I | C, 0xFA),
             0x8000, {{0x01FD, 0x02}, {0x01FC, 0x02}, {0x01FB, U | B | C}}, 7));

    // Branches: 2 cycles, 3 when taken, 4 when taken to another page than
    // the next instruction's.
    {
        struct Branch {
            const char *name;
            uint8_t opcode, taken, notTaken;
        };
        const Branch all[] = {{"BPL", 0x10, 0, N}, {"BMI", 0x30, N, 0}, {"BVC", 0x50, 0, V},
                              {"BVS", 0x70, V, 0}, {"BCC", 0x90, 0, C}, {"BCS", 0xB0, C, 0},
                              {"BNE", 0xD0, 0, Z}, {"BEQ", 0xF0, Z, 0}};
        for (const Branch &b : all) {
            const std::string name = b.name;
            add(branches(name + " not taken", b.opcode, P0 | b.notTaken, 0x0200, 0x10, 0x0202, 2));
            add(branches(name + " taken forward", b.opcode, P0 | b.taken, 0x0200, 0x10, 0x0212, 3));
            add(branches(name + " taken back", b.opcode, P0 | b.taken, 0x0240, 0xF0, 0x0232, 3));
            add(branches(name + " taken across a page", b.opcode, P0 | b.taken, 0x02F0, 0x20, 0x0312, 4));
            add(branches(name + " taken back across a page", b.opcode, P0 | b.taken, 0x0200, 0x80, 0x0182, 4));
        }
        // The page that counts is the next instruction's, not the branch's.
        add(branches("BNE whose operand ends a page", 0xD0, P0, 0x02FE, 0x00, 0x0300, 3));
        add(branches("BNE from a page's last bytes to the next page", 0xD0, P0, 0x02FD, 0x01, 0x0300, 4));
        add(branches("BEQ not taken across a page", 0xF0, P0, 0x02FE, 0x10, 0x0300, 2));
    }

    // Flags.
    add(implied("CLC", 0x18, regs(0, 0, 0, P0 | C | N), regs(0, 0, 0, P0 | N)));
    add(implied("SEC", 0x38, regs(0, 0, 0, P0), regs(0, 0, 0, P0 | C)));
    add(implied("CLI", 0x58, regs(0, 0, 0, P0 | Z), regs(0, 0, 0, U | Z)));
    add(implied("SEI", 0x78, regs(0, 0, 0, U), regs(0, 0, 0, U | I)));
    add(implied("CLV", 0xB8, regs(0, 0, 0, P0 | V | C), regs(0, 0, 0, P0 | C)));
    add(implied("CLD", 0xD8, regs(0, 0, 0, P0 | D), regs(0, 0, 0, P0)));
    add(implied("SED", 0xF8, regs(0, 0, 0, P0), regs(0, 0, 0, P0 | D)));
    add(implied("NOP", 0xEA, regs(1, 2, 3, P0 | N), regs(1, 2, 3, P0 | N)));

    // The unofficial NOPs: their operand's bytes and cycles, no effect.
    for (uint8_t opcode : {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA}) {
        add(implied("NOP implied", opcode, regs(1, 2, 3, P0 | Z), regs(1, 2, 3, P0 | Z)));
    }
    for (uint8_t opcode : {0x80, 0x82, 0x89, 0xC2, 0xE2}) {
        add(reads("NOP", opcode, Mode::Imm, regs(1, 2, 3, P0), 0x55, regs(1, 2, 3, P0), 2));
    }
    for (uint8_t opcode : {0x04, 0x44, 0x64}) {
        add(reads("NOP", opcode, Mode::Zp, regs(1, 2, 3, P0), 0x55, regs(1, 2, 3, P0), 3));
    }
    for (uint8_t opcode : {0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4}) {
        add(reads("NOP", opcode, Mode::ZpX, regs(1, 2, 3, P0), 0x55, regs(1, 0, 3, P0), 4));
    }
    add(reads("NOP", 0x0C, Mode::Abs, regs(1, 2, 3, P0), 0x55, regs(1, 2, 3, P0), 4));
    for (uint8_t opcode : {0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}) {
        add(reads("NOP", opcode, Mode::AbsX, regs(1, 2, 3, P0), 0x55, regs(1, 0, 3, P0), 4));
        add(reads("NOP", opcode, Mode::AbsXCross, regs(1, 2, 3, P0), 0x55, regs(1, 0, 3, P0), 5));
    }

    // LAX: LDA and LDX at once.
    add(reads("LAX", 0xA7, Mode::Zp, regs(0, 0, 0, P0), 0x80, regs(0x80, 0x80, 0, P0 | N), 3));
    add(reads("LAX", 0xB7, Mode::ZpY, regs(5, 5, 0, P0), 0x00, regs(0, 0, 0, P0 | Z), 4));
    add(reads("LAX", 0xAF, Mode::Abs, regs(0, 0, 0, P0), 0x42, regs(0x42, 0x42, 0, P0), 4));
    add(reads("LAX", 0xBF, Mode::AbsY, regs(0, 0, 0, P0), 0x42, regs(0x42, 0x42, 0, P0), 4));
    add(reads("LAX", 0xBF, Mode::AbsYCross, regs(0, 0, 0, P0), 0x42, regs(0x42, 0x42, 0, P0), 5));
    add(reads("LAX", 0xB3, Mode::IndY, regs(0, 0, 0, P0), 0x42, regs(0x42, 0x42, 0, P0), 5));
    add(reads("LAX", 0xB3, Mode::IndYCross, regs(0, 0, 0, P0), 0x42, regs(0x42, 0x42, 0, P0), 6));
    add(make("LAX (zp,X)", {0xA3, 0xF0}, regs(0, 0x12, 0, P0), {{0x02, 0x34}, {0x03, 0x12}, {0x1234, 0xC3}},
             regs(0xC3, 0xC3, 0, P0 | N), kNext, {}, 6));
    // SAX: stores A AND X, sets no flag.
    add(stores("SAX", 0x87, Mode::Zp, regs(0xF0, 0x3C, 0, P0), 0x30, regs(0xF0, 0x3C, 0, P0), 3));
    add(stores("SAX", 0x97, Mode::ZpY, regs(0x0F, 0xF0, 0, P0), 0x00, regs(0x0F, 0xF0, 0, P0), 4));
    add(stores("SAX", 0x8F, Mode::Abs, regs(0x81, 0xFF, 0, P0), 0x81, regs(0x81, 0xFF, 0, P0), 4));
    add(make("SAX (zp,X)", {0x83, 0xF0}, regs(0xFF, 0x12, 0, P0), {{0x02, 0x34}, {0x03, 0x12}},
             regs(0xFF, 0x12, 0, P0), kNext, {{0x1234, 0x12}}, 6));

    // The read-modify-write combinations, in all seven modes.
    {
        const Mode modes[] = {Mode::Zp, Mode::ZpX, Mode::Abs, Mode::AbsX, Mode::AbsYCross, Mode::IndX, Mode::IndYCross};
        const int cycles[] = {5, 6, 6, 7, 7, 8, 8};
        const uint8_t slo[] = {0x07, 0x17, 0x0F, 0x1F, 0x1B, 0x03, 0x13};
        const uint8_t rla[] = {0x27, 0x37, 0x2F, 0x3F, 0x3B, 0x23, 0x33};
        const uint8_t sre[] = {0x47, 0x57, 0x4F, 0x5F, 0x5B, 0x43, 0x53};
        const uint8_t rra[] = {0x67, 0x77, 0x6F, 0x7F, 0x7B, 0x63, 0x73};
        const uint8_t dcp[] = {0xC7, 0xD7, 0xCF, 0xDF, 0xDB, 0xC3, 0xD3};
        const uint8_t isc[] = {0xE7, 0xF7, 0xEF, 0xFF, 0xFB, 0xE3, 0xF3};
        for (int i = 0; i < 7; ++i) {
            const Mode m = modes[i];
            // ASL, then ORA.
            add(modifies("SLO", slo[i], m, regs(0x10, 0, 0, P0), 0x81, 0x02, regs(0x12, 0, 0, P0 | C), cycles[i]));
            // ROL, then AND.
            add(modifies("RLA", rla[i], m, regs(0xFF, 0, 0, P0 | C), 0x81, 0x03, regs(0x03, 0, 0, P0 | C),
                         cycles[i]));
            // LSR, then EOR.
            add(modifies("SRE", sre[i], m, regs(0x81, 0, 0, P0), 0x03, 0x01, regs(0x80, 0, 0, P0 | N | C),
                         cycles[i]));
            // ROR, then ADC with the carry ROR shifted out.
            add(modifies("RRA", rra[i], m, regs(0x10, 0, 0, P0), 0x03, 0x01, regs(0x12, 0, 0, P0), cycles[i]));
            // DEC, then CMP.
            add(modifies("DCP", dcp[i], m, regs(0x40, 0, 0, P0), 0x41, 0x40, regs(0x40, 0, 0, P0 | Z | C),
                         cycles[i]));
            // INC, then SBC.
            add(modifies("ISC", isc[i], m, regs(0x30, 0, 0, P0 | C), 0x0F, 0x10, regs(0x20, 0, 0, P0 | C),
                         cycles[i]));
        }
        add(modifies("SLO to zero", 0x07, Mode::Zp, regs(0x00, 0, 0, P0), 0x80, 0x00, regs(0, 0, 0, P0 | Z | C), 5));
        add(modifies("RRA with carry in", 0x67, Mode::Zp, regs(0x01, 0, 0, P0 | C), 0x02, 0x81,
                     regs(0x82, 0, 0, P0 | N), 5));
        add(modifies("RRA overflowing", 0x67, Mode::Zp, regs(0x7F, 0, 0, P0), 0x03, 0x01,
                     regs(0x81, 0, 0, P0 | N | V), 5));
        add(modifies("DCP less", 0xC7, Mode::Zp, regs(0x10, 0, 0, P0), 0x00, 0xFF, regs(0x10, 0, 0, P0), 5));
        add(modifies("ISC borrowing", 0xE7, Mode::Zp, regs(0x00, 0, 0, P0 | C), 0x00, 0x01,
                     regs(0xFF, 0, 0, P0 | N), 5));
        add(modifies("SLO", 0x1B, Mode::AbsY, regs(0x00, 0, 0, P0), 0x01, 0x02, regs(0x02, 0, 0, P0), 7));
        add(modifies("ISC", 0xF3, Mode::IndY, regs(0x10, 0, 0, P0 | C), 0x00, 0x01, regs(0x0F, 0, 0, P0 | C), 8));
    }

    // The immediate combinations.
    add(reads("ANC: C is bit 7", 0x0B, Mode::Imm, regs(0xFF, 0, 0, P0), 0x80, regs(0x80, 0, 0, P0 | N | C), 2));
    add(reads("ANC clears C", 0x0B, Mode::Imm, regs(0xFF, 0, 0, P0 | C), 0x7F, regs(0x7F, 0, 0, P0), 2));
    add(reads("ANC", 0x2B, Mode::Imm, regs(0x81, 0, 0, P0), 0xF0, regs(0x80, 0, 0, P0 | N | C), 2));
    add(reads("ANC zero", 0x2B, Mode::Imm, regs(0x0F, 0, 0, P0 | C), 0xF0, regs(0x00, 0, 0, P0 | Z), 2));
    add(reads("ALR: AND, then LSR", 0x4B, Mode::Imm, regs(0xFF, 0, 0, P0 | N), 0x03, regs(0x01, 0, 0, P0 | C), 2));
    add(reads("ALR to zero", 0x4B, Mode::Imm, regs(0x01, 0, 0, P0), 0x01, regs(0x00, 0, 0, P0 | Z | C), 2));
    add(reads("ALR keeps C clear", 0x4B, Mode::Imm, regs(0xFE, 0, 0, P0 | C), 0xFF, regs(0x7F, 0, 0, P0), 2));
    // ARR: AND, then ROR; C is the result's bit 6, V its bit 6 XOR bit 5.
    add(reads("ARR", 0x6B, Mode::Imm, regs(0xFF, 0, 0, P0 | C), 0xFF, regs(0xFF, 0, 0, P0 | N | C), 2));
    add(reads("ARR sets V from bit 6", 0x6B, Mode::Imm, regs(0xFF, 0, 0, P0), 0x80, regs(0x40, 0, 0, P0 | V | C), 2));
    add(reads("ARR sets V from bit 5", 0x6B, Mode::Imm, regs(0x60, 0, 0, P0 | C), 0x60,
              regs(0xB0, 0, 0, P0 | N | V), 2));
    add(reads("ARR to zero", 0x6B, Mode::Imm, regs(0x01, 0, 0, P0 | V | N), 0x01, regs(0x00, 0, 0, P0 | Z), 2));
    // AXS: X = (A AND X) - operand, without borrow in; flags as CMP.
    add(reads("AXS", 0xCB, Mode::Imm, regs(0xF0, 0x3C, 0, P0 | V), 0x10, regs(0xF0, 0x20, 0, P0 | V | C), 2));
    add(reads("AXS borrowing", 0xCB, Mode::Imm, regs(0xFF, 0x01, 0, P0 | C), 0x02, regs(0xFF, 0xFF, 0, P0 | N), 2));
    add(reads("AXS to zero", 0xCB, Mode::Imm, regs(0x0F, 0xFF, 0, P0), 0x0F, regs(0x0F, 0x00, 0, P0 | Z | C), 2));
    add(reads("SBC $EB", 0xEB, Mode::Imm, regs(0x50, 0, 0, P0 | C), 0xB0, regs(0xA0, 0, 0, P0 | N | V), 2));
    add(reads("SBC $EB with borrow in", 0xEB, Mode::Imm, regs(0x10, 0, 0, P0), 0x01, regs(0x0E, 0, 0, P0 | C), 2));

    return t;
}

std::string hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string describe(const player::CpuRegisters &r) {
    return "A=" + hex(r.a) + " X=" + hex(r.x) + " Y=" + hex(r.y) + " S=" + hex(r.s) + " P=" + hex(r.p) +
           " PC=" + hex(r.pc);
}

std::string describe(const std::map<uint16_t, uint8_t> &bytes) {
    std::string text;
    for (const auto &byte : bytes) {
        text += "$" + hex(byte.first >> 8) + hex(byte.first & 0xFF) + "=" + hex(byte.second) + " ";
    }
    return text;
}

TEST(Cpu6502, EachCaseGivesTheDocumentedRegistersWritesAndCycles) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name + " ($" + hex(c.program[0]) + ")");
        FlatBus bus;
        for (const Byte &byte : c.memory) {
            bus.memory[byte.address] = byte.value;
        }
        std::copy(c.program.begin(), c.program.end(), bus.memory + c.origin);
        Cpu6502 cpu(bus);
        cpu.registers = {c.before.a, c.before.x, c.before.y, c.before.s, c.before.p, c.origin};

        const int cycles = cpu.step();

        EXPECT_FALSE(cpu.stopped());
        EXPECT_EQ(cycles, c.cycles);
        EXPECT_EQ(cpu.cycles(), static_cast<uint64_t>(c.cycles));
        const int pc = c.pc == kNext ? c.origin + static_cast<int>(c.program.size()) : c.pc;
        const player::CpuRegisters expected{c.after.a, c.after.x, c.after.y, c.after.s, c.after.p,
                                            static_cast<uint16_t>(pc)};
        EXPECT_EQ(describe(cpu.registers), describe(expected));
        std::map<uint16_t, uint8_t> writes;
        for (const Byte &byte : c.writes) {
            writes[byte.address] = byte.value;
        }
        EXPECT_EQ(describe(bus.written), describe(writes));
    }
}

// Every opcode of the NMOS 6502's instruction set.
const std::vector<uint8_t> kOfficial = {
    0x69, 0x65, 0x75, 0x6D, 0x7D, 0x79, 0x61, 0x71, // ADC
    0x29, 0x25, 0x35, 0x2D, 0x3D, 0x39, 0x21, 0x31, // AND
    0x0A, 0x06, 0x16, 0x0E, 0x1E,                   // ASL
    0x90, 0xB0, 0xF0, 0x30, 0xD0, 0x10, 0x50, 0x70, // branches
    0x24, 0x2C,                                     // BIT
    0x00,                                           // BRK
    0x18, 0xD8, 0x58, 0xB8,                         // CLC CLD CLI CLV
    0xC9, 0xC5, 0xD5, 0xCD, 0xDD, 0xD9, 0xC1, 0xD1, // CMP
    0xE0, 0xE4, 0xEC, 0xC0, 0xC4, 0xCC,             // CPX CPY
    0xC6, 0xD6, 0xCE, 0xDE, 0xCA, 0x88,             // DEC DEX DEY
    0x49, 0x45, 0x55, 0x4D, 0x5D, 0x59, 0x41, 0x51, // EOR
    0xE6, 0xF6, 0xEE, 0xFE, 0xE8, 0xC8,             // INC INX INY
    0x4C, 0x6C, 0x20,                               // JMP JSR
    0xA9, 0xA5, 0xB5, 0xAD, 0xBD, 0xB9, 0xA1, 0xB1, // LDA
    0xA2, 0xA6, 0xB6, 0xAE, 0xBE,                   // LDX
    0xA0, 0xA4, 0xB4, 0xAC, 0xBC,                   // LDY
    0x4A, 0x46, 0x56, 0x4E, 0x5E,                   // LSR
    0xEA,                                           // NOP
    0x09, 0x05, 0x15, 0x0D, 0x1D, 0x19, 0x01, 0x11, // ORA
    0x48, 0x08, 0x68, 0x28,                         // PHA PHP PLA PLP
    0x2A, 0x26, 0x36, 0x2E, 0x3E,                   // ROL
    0x6A, 0x66, 0x76, 0x6E, 0x7E,                   // ROR
    0x40, 0x60,                                     // RTI RTS
    0xE9, 0xE5, 0xF5, 0xED, 0xFD, 0xF9, 0xE1, 0xF1, // SBC
    0x38, 0xF8, 0x78,                               // SEC SED SEI
    0x85, 0x95, 0x8D, 0x9D, 0x99, 0x81, 0x91,       // STA
    0x86, 0x96, 0x8E, 0x84, 0x94, 0x8C,             // STX STY
    0xAA, 0xA8, 0xBA, 0x8A, 0x9A, 0x98,             // TAX TAY TSX TXA TXS TYA
};

// The unofficial opcodes whose behaviour is the same on every chip.
const std::vector<uint8_t> kStableUnofficial = {
    0xA7, 0xB7, 0xAF, 0xBF, 0xA3, 0xB3,                   // LAX
    0x87, 0x97, 0x8F, 0x83,                               // SAX
    0x07, 0x17, 0x0F, 0x1F, 0x1B, 0x03, 0x13,             // SLO
    0x27, 0x37, 0x2F, 0x3F, 0x3B, 0x23, 0x33,             // RLA
    0x47, 0x57, 0x4F, 0x5F, 0x5B, 0x43, 0x53,             // SRE
    0x67, 0x77, 0x6F, 0x7F, 0x7B, 0x63, 0x73,             // RRA
    0xC7, 0xD7, 0xCF, 0xDF, 0xDB, 0xC3, 0xD3,             // DCP
    0xE7, 0xF7, 0xEF, 0xFF, 0xFB, 0xE3, 0xF3,             // ISC
    0x0B, 0x2B, 0x4B, 0x6B, 0xCB, 0xEB,                   // ANC ALR ARR AXS SBC
    0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA,                   // NOP
    0x80, 0x82, 0x89, 0xC2, 0xE2,                         // NOP #imm
    0x04, 0x44, 0x64, 0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4, // NOP zp, zp,X
    0x0C, 0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC,             // NOP abs, abs,X
};

// KIL/JAM, and the unofficial opcodes whose result differs between chips.
const std::vector<uint8_t> kStopping = {
    0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2, // KIL
    0x8B, 0xAB, 0x93, 0x9F, 0x9E, 0x9C, 0x9B, 0xBB, // XAA LAX#imm AHX SHX SHY TAS LAS
};

TEST(Cpu6502, TheCasesCoverEveryOfficialAndStableUnofficialOpcode) {
    std::set<uint8_t> tested;
    for (const Case &c : cases()) {
        tested.insert(c.program[0]);
    }
    EXPECT_EQ(kOfficial.size(), 151u);
    for (uint8_t opcode : kOfficial) {
        EXPECT_TRUE(tested.count(opcode)) << "official opcode $" << hex(opcode) << " has no case";
    }
    for (uint8_t opcode : kStableUnofficial) {
        EXPECT_TRUE(tested.count(opcode)) << "unofficial opcode $" << hex(opcode) << " has no case";
    }
    // The three lists share nothing and together are all 256 opcodes.
    std::set<uint8_t> all(kOfficial.begin(), kOfficial.end());
    all.insert(kStableUnofficial.begin(), kStableUnofficial.end());
    all.insert(kStopping.begin(), kStopping.end());
    EXPECT_EQ(all.size(), 256u);
    EXPECT_EQ(kOfficial.size() + kStableUnofficial.size() + kStopping.size(), 256u);
}

// A program at $0200 with the vectors set: NMI to $9000, IRQ/BRK to $8000.
struct Machine {
    FlatBus bus;
    Cpu6502 cpu{bus};
    explicit Machine(std::vector<uint8_t> program, std::vector<uint8_t> handler = {0x40}) {
        std::copy(program.begin(), program.end(), bus.memory + kOrigin);
        std::copy(handler.begin(), handler.end(), bus.memory + 0x8000);
        bus.memory[0x9000] = 0x40; // RTI
        bus.memory[0xFFFA] = 0x00;
        bus.memory[0xFFFB] = 0x90;
        bus.memory[0xFFFE] = 0x00;
        bus.memory[0xFFFF] = 0x80;
        cpu.registers.pc = kOrigin;
    }
};

TEST(Cpu6502, AHeldIrqIsTakenOnlyWhileIIsClear) {
    Machine m({0xEA, 0xEA, 0xEA});
    m.cpu.registers.p = U | I | C;
    m.cpu.setIrqLine(true);
    EXPECT_EQ(m.cpu.step(), 2); // masked: the NOP runs
    EXPECT_EQ(m.cpu.registers.pc, 0x0201);

    m.cpu.registers.p = U | C;
    EXPECT_EQ(m.cpu.step(), 7);
    EXPECT_EQ(m.cpu.registers.pc, 0x8000);
    EXPECT_EQ(m.cpu.registers.s, 0xFA);
    EXPECT_EQ(m.cpu.registers.p, U | I | C);
    EXPECT_EQ(describe(m.bus.written), "$01FB=21 $01FC=01 $01FD=02 "); // B clear in the pushed status

    // Still held, but I is set inside the handler: its RTI runs, restoring
    // I clear, and the still-held line interrupts again.
    EXPECT_EQ(m.cpu.step(), 6);
    EXPECT_EQ(m.cpu.registers.pc, 0x0201);
    EXPECT_EQ(m.cpu.step(), 7);
    EXPECT_EQ(m.cpu.registers.pc, 0x8000);
    EXPECT_EQ(m.cpu.step(), 6);

    m.cpu.setIrqLine(false);
    EXPECT_EQ(m.cpu.step(), 2);
    EXPECT_EQ(m.cpu.registers.pc, 0x0202);
    EXPECT_EQ(m.cpu.cycles(), 2u + 7 + 6 + 7 + 6 + 2);
}

// CLI, SEI and PLP change I after the CPU has looked at the IRQ line for
// the next instruction: that one still runs under the I before them, so a
// held IRQ is taken one instruction later after CLI, and once more after
// SEI. RTI's I counts at once. Each case: the program, the status before,
// how many instructions run before the line is held, and where the IRQ is
// taken (its pushed return address) with the status it pushes.
TEST(Cpu6502, CliSeiAndPlpChangeWhatIsTakenOneInstructionLate) {
    struct Case {
        const char *name;
        std::vector<uint8_t> program;
        uint8_t p;
        std::vector<Byte> memory;
        int heldAfter;
        uint16_t takenAt;
        uint8_t pushed;
    };
    const Case cases[] = {
        {"NOP with I clear", {0xEA, 0xEA}, U, {}, 0, 0x0200, U},
        {"CLI, NOP", {0x58, 0xEA, 0xEA}, U | I, {}, 0, 0x0202, U},
        {"SEI, NOP", {0x78, 0xEA, 0xEA}, U, {}, 1, 0x0201, U | I},
        {"CLI, SEI", {0x58, 0x78, 0xEA}, U | I, {}, 0, 0x0202, U | I},
        {"PLP clearing I, NOP", {0x28, 0xEA, 0xEA}, U | I, {{0x01FE, U}}, 0, 0x0202, U},
        {"PLP setting I, NOP", {0x28, 0xEA, 0xEA}, U, {{0x01FE, U | I}}, 1, 0x0201, U | I},
        {"CLI, PHP", {0x58, 0x08, 0xEA}, U | I, {}, 0, 0x0202, U},
        // RTI to $0300 with I clear: taken before the instruction there.
        {"RTI clearing I", {0x40}, U | I, {{0x01FE, U}, {0x01FF, 0x00}, {0x0300, 0xEA}}, 0,
         0x0300, U},
    };
    for (const Case &c : cases) {
        Machine m(c.program);
        for (const Byte &byte : c.memory)
            m.bus.memory[byte.address] = byte.value;
        m.bus.memory[0x0100] = 0x03; // RTI's return address's high byte, past the wrap
        m.cpu.registers.p = c.p;
        int steps = 0;
        for (; steps < 6 && m.cpu.registers.pc != 0x8000; ++steps) {
            m.cpu.setIrqLine(steps >= c.heldAfter);
            m.bus.written.clear();
            m.cpu.step();
        }
        ASSERT_EQ(m.cpu.registers.pc, 0x8000) << c.name << ": never taken";
        const uint8_t s = m.cpu.registers.s;
        const uint16_t at = static_cast<uint16_t>(m.bus.memory[0x100 + ((s + 2) & 0xFF)] |
                                                  m.bus.memory[0x100 + ((s + 3) & 0xFF)] << 8);
        EXPECT_EQ(at, c.takenAt) << c.name;
        EXPECT_EQ(int(m.bus.memory[0x100 + ((s + 1) & 0xFF)]), int(c.pushed)) << c.name;
    }
}

TEST(Cpu6502, AnNmiIsTakenOnceEvenWithIRaised) {
    Machine m({0xEA, 0xEA});
    m.cpu.registers.p = U | I | N;
    m.cpu.signalNmi();
    EXPECT_EQ(m.cpu.step(), 7);
    EXPECT_EQ(m.cpu.registers.pc, 0x9000);
    EXPECT_EQ(m.cpu.registers.p, U | I | N);
    EXPECT_EQ(describe(m.bus.written), "$01FB=A4 $01FC=00 $01FD=02 ");
    EXPECT_EQ(m.cpu.step(), 6); // its RTI: the edge was taken once
    EXPECT_EQ(m.cpu.registers.pc, 0x0200);
    EXPECT_EQ(m.cpu.step(), 2);
    EXPECT_EQ(m.cpu.registers.pc, 0x0201);
}

TEST(Cpu6502, AnNmiComesBeforeAPendingIrq) {
    Machine m({0xEA});
    m.cpu.registers.p = U;
    m.cpu.setIrqLine(true);
    m.cpu.signalNmi();
    EXPECT_EQ(m.cpu.step(), 7);
    EXPECT_EQ(m.cpu.registers.pc, 0x9000);
}

TEST(Cpu6502, BrkAndRtiReturnPastTheSignatureByteWithTheStatusKept) {
    // BRK, its signature byte, then LDA #$01 where RTI returns.
    Machine m({0x00, 0xFF, 0xA9, 0x01});
    m.cpu.registers.p = U | D | V;
    EXPECT_EQ(m.cpu.step(), 7);
    EXPECT_EQ(m.cpu.registers.pc, 0x8000);
    EXPECT_EQ(m.cpu.registers.p & (B | I), I);
    EXPECT_EQ(m.cpu.step(), 6);
    EXPECT_EQ(m.cpu.registers.pc, 0x0202);
    EXPECT_EQ(m.cpu.registers.p, U | D | V); // B never reaches the register
    EXPECT_EQ(m.cpu.step(), 2);
    EXPECT_EQ(m.cpu.registers.a, 0x01);
}

TEST(Cpu6502, PhpThenPlpKeepsTheStatusWithoutB) {
    Machine m({0x08, 0x28});
    m.cpu.registers.p = U | N | Z;
    EXPECT_EQ(m.cpu.step(), 3);
    EXPECT_EQ(m.bus.memory[0x01FD], U | B | N | Z);
    EXPECT_EQ(m.cpu.step(), 4);
    EXPECT_EQ(m.cpu.registers.p, U | N | Z);
    EXPECT_EQ(m.cpu.registers.s, 0xFD);
}

TEST(Cpu6502, ASubroutineCallReturnsAfterTheCall) {
    // JSR $0300; LDX #$05 ... $0300: LDA #$07; RTS.
    Machine m({0x20, 0x00, 0x03, 0xA2, 0x05});
    m.bus.memory[0x0300] = 0xA9;
    m.bus.memory[0x0301] = 0x07;
    m.bus.memory[0x0302] = 0x60;
    int cycles = 0;
    for (int i = 0; i < 4; ++i) {
        cycles += m.cpu.step();
    }
    EXPECT_EQ(m.cpu.registers.a, 0x07);
    EXPECT_EQ(m.cpu.registers.x, 0x05);
    EXPECT_EQ(m.cpu.registers.pc, 0x0205);
    EXPECT_EQ(m.cpu.registers.s, 0xFD);
    EXPECT_EQ(cycles, 6 + 2 + 6 + 2);
}

TEST(Cpu6502, AnOpcodeItDoesNotRunStopsItWhereItIs) {
    for (uint8_t opcode : kStopping) {
        SCOPED_TRACE("opcode $" + hex(opcode));
        // LDA #$55, then the opcode at $0202.
        Machine m({0xA9, 0x55, opcode, 0x10, 0x20});
        m.bus.memory[0x1020] = 0x77;
        EXPECT_EQ(m.cpu.step(), 2);
        const std::string before = describe(m.cpu.registers);
        EXPECT_FALSE(m.cpu.stopped());

        EXPECT_EQ(m.cpu.step(), 0);
        EXPECT_TRUE(m.cpu.stopped());
        EXPECT_EQ(m.cpu.stoppedOpcode(), opcode);
        EXPECT_EQ(m.cpu.stoppedAddress(), 0x0202);
        EXPECT_EQ(describe(m.cpu.registers), before);
        EXPECT_TRUE(m.bus.written.empty());

        // It stays stopped: no instruction and no interrupt runs.
        m.cpu.signalNmi();
        m.cpu.setIrqLine(true);
        EXPECT_EQ(m.cpu.step(), 0);
        EXPECT_EQ(m.cpu.stoppedAddress(), 0x0202);
        EXPECT_EQ(describe(m.cpu.registers), before);
        EXPECT_EQ(m.cpu.cycles(), 2u);
    }
}

#ifdef CPU6502_SELFCHECK
// The program assembled from cpu6502_selfcheck.s checks every sum, difference
// and comparison of two bytes and a carry, and more, from the inside; it ends
// on a KIL with its verdict in $F0 and $F1.
TEST(Cpu6502, TheSelfCheckingProgramPassesAndStopsAtItsEnd) {
    FlatBus bus;
    std::FILE *file = std::fopen(CPU6502_SELFCHECK, "rb");
    ASSERT_NE(file, nullptr) << CPU6502_SELFCHECK;
    const size_t size = std::fread(bus.memory + 0xC000, 1, 0x4000, file);
    std::fclose(file);
    ASSERT_EQ(size, 0x4000u);
    Cpu6502 cpu(bus);
    cpu.registers.pc = static_cast<uint16_t>(bus.memory[0xFFFC] | (bus.memory[0xFFFD] << 8));

    long steps = 0;
    while (!cpu.stopped() && steps < 100000000) {
        cpu.step();
        ++steps;
    }
    ASSERT_TRUE(cpu.stopped()) << "still running after " << steps << " instructions";
    EXPECT_EQ(cpu.stoppedOpcode(), 0x02);
    EXPECT_EQ(bus.memory[0xF0], 0x5A) << "stopped before the end, at $" << hex(cpu.stoppedAddress() >> 8)
                                      << hex(cpu.stoppedAddress() & 0xFF);
    EXPECT_EQ(bus.memory[0xF1], 0) << "check " << int(bus.memory[0xF1]) << " failed with A=$" << hex(bus.memory[0])
                                   << " M=$" << hex(bus.memory[1]) << " C=" << int(bus.memory[2]);
}
#endif

} // namespace
