#include "cpu6502.h"

namespace player {

namespace {

// Base cycles of each opcode: page crossings on reads and taken branches add
// to these. 0 marks an opcode the CPU does not run.
constexpr uint8_t kCycles[256] = {
    // 0 1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, // 0x00
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 0x10
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, // 0x20
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 0x30
    6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6, // 0x40
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 0x50
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6, // 0x60
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 0x70
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 0, 4, 4, 4, 4, // 0x80
    2, 6, 0, 0, 4, 4, 4, 4, 2, 5, 2, 0, 0, 5, 0, 0, // 0x90
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 0, 4, 4, 4, 4, // 0xA0
    2, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 0, 4, 4, 4, 4, // 0xB0
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // 0xC0
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 0xD0
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // 0xE0
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 0xF0
};

// The helpers inside step() are all inlined into its one switch, so that the
// registers it holds in locals stay in machine registers: a helper left out
// of line would take their addresses and make every access a memory access
// (twice as slow in WebAssembly).
#define INLINED __attribute__((always_inline))

constexpr uint16_t kNmiVector = 0xFFFA;
constexpr uint16_t kIrqVector = 0xFFFE;

} // namespace

void Cpu6502::interrupt(uint16_t vector, bool fromBrk) {
    CpuRegisters &r = registers;
    bus_.write(0x100 | r.s, static_cast<uint8_t>(r.pc >> 8));
    r.s = static_cast<uint8_t>(r.s - 1);
    bus_.write(0x100 | r.s, static_cast<uint8_t>(r.pc));
    r.s = static_cast<uint8_t>(r.s - 1);
    // The B bit exists only in the pushed copy: set by BRK, clear for a
    // hardware interrupt.
    const uint8_t pushed = static_cast<uint8_t>((r.p & ~kFlagB) | kFlagU | (fromBrk ? kFlagB : 0));
    bus_.write(0x100 | r.s, pushed);
    r.s = static_cast<uint8_t>(r.s - 1);
    r.p = static_cast<uint8_t>(r.p | kFlagI);
    const uint8_t low = bus_.read(vector);
    const uint8_t high = bus_.read(static_cast<uint16_t>(vector + 1));
    r.pc = static_cast<uint16_t>(low | (high << 8));
}

int Cpu6502::step() {
    if (stopped_) {
        return 0;
    }
    const bool masked = maskHeldOver_ ? heldOverMask_ : (registers.p & kFlagI) != 0;
    maskHeldOver_ = false;
    if (nmiPending_) {
        nmiPending_ = false;
        interrupt(kNmiVector, false);
        cycles_ += 7;
        return 7;
    }
    if (irqLine_ && !masked) {
        interrupt(kIrqVector, false);
        cycles_ += 7;
        return 7;
    }

    // The registers live in locals while the instruction runs, so that the
    // compiler keeps them in machine registers across the bus's calls.
    CpuBus &bus = bus_;
    uint8_t a = registers.a;
    uint8_t x = registers.x;
    uint8_t y = registers.y;
    uint8_t s = registers.s;
    uint8_t p = static_cast<uint8_t>((registers.p & ~kFlagB) | kFlagU);
    uint16_t pc = registers.pc;

    const uint16_t opcodeAddress = pc;
    const uint8_t opcode = bus.read(pc);
    pc = static_cast<uint16_t>(pc + 1);
    int spent = kCycles[opcode];

    auto read = [&](uint16_t address) INLINED { return bus.read(address); };
    auto write = [&](uint16_t address, uint8_t value) INLINED { bus.write(address, value); };
    auto fetch = [&]() INLINED {
        const uint8_t value = bus.read(pc);
        pc = static_cast<uint16_t>(pc + 1);
        return value;
    };
    auto fetchWord = [&]() INLINED {
        const uint8_t low = fetch();
        const uint8_t high = fetch();
        return static_cast<uint16_t>(low | (high << 8));
    };
    auto push = [&](uint8_t value) INLINED {
        bus.write(static_cast<uint16_t>(0x100 | s), value);
        s = static_cast<uint8_t>(s - 1);
    };
    auto pull = [&]() INLINED {
        s = static_cast<uint8_t>(s + 1);
        return bus.read(static_cast<uint16_t>(0x100 | s));
    };
    auto setNZ = [&](uint8_t value) INLINED {
        p = static_cast<uint8_t>((p & ~(kFlagN | kFlagZ)) | (value & kFlagN) | (value == 0 ? kFlagZ : 0));
    };
    auto setC = [&](bool carry) INLINED { p = static_cast<uint8_t>((p & ~kFlagC) | (carry ? kFlagC : 0)); };
    // A status byte pulled from the stack: B is not a flag, bit 5 reads as 1.
    auto fromStack = [](uint8_t value) INLINED { return static_cast<uint8_t>((value & ~kFlagB) | kFlagU); };
    // CLI, SEI and PLP: the next instruction is still looked at with I as it
    // was before them.
    auto holdMaskOver = [&]() INLINED {
        maskHeldOver_ = true;
        heldOverMask_ = (p & kFlagI) != 0;
    };

    // Addressing modes: each returns the operand's address. An indexed read
    // whose index carries into the high byte costs one cycle more; stores and
    // read-modify-writes always take that cycle, counted in kCycles.
    auto immediate = [&]() INLINED {
        const uint16_t address = pc;
        pc = static_cast<uint16_t>(pc + 1);
        return address;
    };
    auto zeroPage = [&]() INLINED { return static_cast<uint16_t>(fetch()); };
    auto zeroPageX = [&]() INLINED { return static_cast<uint16_t>(static_cast<uint8_t>(fetch() + x)); };
    auto zeroPageY = [&]() INLINED { return static_cast<uint16_t>(static_cast<uint8_t>(fetch() + y)); };
    auto absolute = [&]() INLINED { return fetchWord(); };
    auto indexed = [&](uint16_t base, uint8_t index, bool penalty) INLINED {
        const uint16_t address = static_cast<uint16_t>(base + index);
        if (penalty && ((base ^ address) & 0xFF00)) {
            ++spent;
        }
        return address;
    };
    auto absoluteX = [&](bool penalty) INLINED { return indexed(fetchWord(), x, penalty); };
    auto absoluteY = [&](bool penalty) INLINED { return indexed(fetchWord(), y, penalty); };
    // The pointer of (zp,X) and (zp),Y wraps inside the zero page.
    auto zeroPageWord = [&](uint8_t pointer) INLINED {
        const uint8_t low = read(pointer);
        const uint8_t high = read(static_cast<uint8_t>(pointer + 1));
        return static_cast<uint16_t>(low | (high << 8));
    };
    auto indirectX = [&]() INLINED { return zeroPageWord(static_cast<uint8_t>(fetch() + x)); };
    auto indirectY = [&](bool penalty) INLINED { return indexed(zeroPageWord(fetch()), y, penalty); };

    // The operations.
    auto adc = [&](uint8_t value) INLINED {
        const unsigned sum = a + value + (p & kFlagC);
        const uint8_t result = static_cast<uint8_t>(sum);
        setC(sum > 0xFF);
        const bool overflow = (~(a ^ value) & (a ^ result) & 0x80) != 0;
        p = static_cast<uint8_t>((p & ~kFlagV) | (overflow ? kFlagV : 0));
        a = result;
        setNZ(a);
    };
    auto sbc = [&](uint8_t value) INLINED { adc(static_cast<uint8_t>(~value)); };
    auto compare = [&](uint8_t reg, uint8_t value) INLINED {
        setC(reg >= value);
        setNZ(static_cast<uint8_t>(reg - value));
    };
    auto bit = [&](uint8_t value) INLINED {
        p = static_cast<uint8_t>((p & ~(kFlagN | kFlagV | kFlagZ)) | (value & (kFlagN | kFlagV)) |
                                 ((a & value) == 0 ? kFlagZ : 0));
    };
    auto asl = [&](uint8_t value) INLINED {
        setC(value & 0x80);
        value = static_cast<uint8_t>(value << 1);
        setNZ(value);
        return value;
    };
    auto lsr = [&](uint8_t value) INLINED {
        setC(value & 0x01);
        value = static_cast<uint8_t>(value >> 1);
        setNZ(value);
        return value;
    };
    auto rol = [&](uint8_t value) INLINED {
        const uint8_t carryIn = p & kFlagC;
        setC(value & 0x80);
        value = static_cast<uint8_t>((value << 1) | carryIn);
        setNZ(value);
        return value;
    };
    auto ror = [&](uint8_t value) INLINED {
        const uint8_t carryIn = static_cast<uint8_t>((p & kFlagC) << 7);
        setC(value & 0x01);
        value = static_cast<uint8_t>((value >> 1) | carryIn);
        setNZ(value);
        return value;
    };
    auto increment = [&](uint8_t value) INLINED {
        value = static_cast<uint8_t>(value + 1);
        setNZ(value);
        return value;
    };
    auto decrement = [&](uint8_t value) INLINED {
        value = static_cast<uint8_t>(value - 1);
        setNZ(value);
        return value;
    };
    // A read-modify-write of memory.
    auto modify = [&](uint16_t address, auto operation) INLINED {
        const uint8_t value = operation(read(address));
        write(address, value);
        return value;
    };
    // A taken branch costs one cycle, and one more when it lands on another
    // page than the instruction after it.
    auto branch = [&](bool taken) INLINED {
        const int8_t offset = static_cast<int8_t>(fetch());
        if (taken) {
            const uint16_t target = static_cast<uint16_t>(pc + offset);
            spent += ((target ^ pc) & 0xFF00) ? 2 : 1;
            pc = target;
        }
    };
    auto lda = [&](uint8_t value) INLINED { a = value; setNZ(a); };
    auto ldx = [&](uint8_t value) INLINED { x = value; setNZ(x); };
    auto ldy = [&](uint8_t value) INLINED { y = value; setNZ(y); };
    auto lax = [&](uint8_t value) INLINED { a = x = value; setNZ(a); };
    auto ora = [&](uint8_t value) INLINED { a = static_cast<uint8_t>(a | value); setNZ(a); };
    auto andA = [&](uint8_t value) INLINED { a = static_cast<uint8_t>(a & value); setNZ(a); };
    auto eor = [&](uint8_t value) INLINED { a = static_cast<uint8_t>(a ^ value); setNZ(a); };
    auto slo = [&](uint16_t address) INLINED { ora(modify(address, asl)); };
    auto rla = [&](uint16_t address) INLINED { andA(modify(address, rol)); };
    auto sre = [&](uint16_t address) INLINED { eor(modify(address, lsr)); };
    auto rra = [&](uint16_t address) INLINED { adc(modify(address, ror)); };
    auto dcp = [&](uint16_t address) INLINED {
        const uint8_t value = static_cast<uint8_t>(read(address) - 1);
        write(address, value);
        compare(a, value);
    };
    auto isc = [&](uint16_t address) INLINED {
        const uint8_t value = static_cast<uint8_t>(read(address) + 1);
        write(address, value);
        sbc(value);
    };
    auto sax = [&](uint16_t address) INLINED { write(address, static_cast<uint8_t>(a & x)); };

    switch (opcode) {
    // Loads and stores.
    case 0xA9: lda(read(immediate())); break;
    case 0xA5: lda(read(zeroPage())); break;
    case 0xB5: lda(read(zeroPageX())); break;
    case 0xAD: lda(read(absolute())); break;
    case 0xBD: lda(read(absoluteX(true))); break;
    case 0xB9: lda(read(absoluteY(true))); break;
    case 0xA1: lda(read(indirectX())); break;
    case 0xB1: lda(read(indirectY(true))); break;
    case 0xA2: ldx(read(immediate())); break;
    case 0xA6: ldx(read(zeroPage())); break;
    case 0xB6: ldx(read(zeroPageY())); break;
    case 0xAE: ldx(read(absolute())); break;
    case 0xBE: ldx(read(absoluteY(true))); break;
    case 0xA0: ldy(read(immediate())); break;
    case 0xA4: ldy(read(zeroPage())); break;
    case 0xB4: ldy(read(zeroPageX())); break;
    case 0xAC: ldy(read(absolute())); break;
    case 0xBC: ldy(read(absoluteX(true))); break;
    case 0x85: write(zeroPage(), a); break;
    case 0x95: write(zeroPageX(), a); break;
    case 0x8D: write(absolute(), a); break;
    case 0x9D: write(absoluteX(false), a); break;
    case 0x99: write(absoluteY(false), a); break;
    case 0x81: write(indirectX(), a); break;
    case 0x91: write(indirectY(false), a); break;
    case 0x86: write(zeroPage(), x); break;
    case 0x96: write(zeroPageY(), x); break;
    case 0x8E: write(absolute(), x); break;
    case 0x84: write(zeroPage(), y); break;
    case 0x94: write(zeroPageX(), y); break;
    case 0x8C: write(absolute(), y); break;

    // Transfers.
    case 0xAA: x = a; setNZ(x); break;
    case 0xA8: y = a; setNZ(y); break;
    case 0x8A: a = x; setNZ(a); break;
    case 0x98: a = y; setNZ(a); break;
    case 0xBA: x = s; setNZ(x); break;
    case 0x9A: s = x; break;

    // The stack.
    case 0x48: push(a); break;
    case 0x08: push(static_cast<uint8_t>(p | kFlagB | kFlagU)); break;
    case 0x68: a = pull(); setNZ(a); break;
    case 0x28: holdMaskOver(); p = fromStack(pull()); break;

    // Logic and arithmetic.
    case 0x09: ora(read(immediate())); break;
    case 0x05: ora(read(zeroPage())); break;
    case 0x15: ora(read(zeroPageX())); break;
    case 0x0D: ora(read(absolute())); break;
    case 0x1D: ora(read(absoluteX(true))); break;
    case 0x19: ora(read(absoluteY(true))); break;
    case 0x01: ora(read(indirectX())); break;
    case 0x11: ora(read(indirectY(true))); break;
    case 0x29: andA(read(immediate())); break;
    case 0x25: andA(read(zeroPage())); break;
    case 0x35: andA(read(zeroPageX())); break;
    case 0x2D: andA(read(absolute())); break;
    case 0x3D: andA(read(absoluteX(true))); break;
    case 0x39: andA(read(absoluteY(true))); break;
    case 0x21: andA(read(indirectX())); break;
    case 0x31: andA(read(indirectY(true))); break;
    case 0x49: eor(read(immediate())); break;
    case 0x45: eor(read(zeroPage())); break;
    case 0x55: eor(read(zeroPageX())); break;
    case 0x4D: eor(read(absolute())); break;
    case 0x5D: eor(read(absoluteX(true))); break;
    case 0x59: eor(read(absoluteY(true))); break;
    case 0x41: eor(read(indirectX())); break;
    case 0x51: eor(read(indirectY(true))); break;
    case 0x69: adc(read(immediate())); break;
    case 0x65: adc(read(zeroPage())); break;
    case 0x75: adc(read(zeroPageX())); break;
    case 0x6D: adc(read(absolute())); break;
    case 0x7D: adc(read(absoluteX(true))); break;
    case 0x79: adc(read(absoluteY(true))); break;
    case 0x61: adc(read(indirectX())); break;
    case 0x71: adc(read(indirectY(true))); break;
    case 0xE9: case 0xEB: sbc(read(immediate())); break;
    case 0xE5: sbc(read(zeroPage())); break;
    case 0xF5: sbc(read(zeroPageX())); break;
    case 0xED: sbc(read(absolute())); break;
    case 0xFD: sbc(read(absoluteX(true))); break;
    case 0xF9: sbc(read(absoluteY(true))); break;
    case 0xE1: sbc(read(indirectX())); break;
    case 0xF1: sbc(read(indirectY(true))); break;
    case 0xC9: compare(a, read(immediate())); break;
    case 0xC5: compare(a, read(zeroPage())); break;
    case 0xD5: compare(a, read(zeroPageX())); break;
    case 0xCD: compare(a, read(absolute())); break;
    case 0xDD: compare(a, read(absoluteX(true))); break;
    case 0xD9: compare(a, read(absoluteY(true))); break;
    case 0xC1: compare(a, read(indirectX())); break;
    case 0xD1: compare(a, read(indirectY(true))); break;
    case 0xE0: compare(x, read(immediate())); break;
    case 0xE4: compare(x, read(zeroPage())); break;
    case 0xEC: compare(x, read(absolute())); break;
    case 0xC0: compare(y, read(immediate())); break;
    case 0xC4: compare(y, read(zeroPage())); break;
    case 0xCC: compare(y, read(absolute())); break;
    case 0x24: bit(read(zeroPage())); break;
    case 0x2C: bit(read(absolute())); break;

    // Increments and decrements.
    case 0xE6: modify(zeroPage(), increment); break;
    case 0xF6: modify(zeroPageX(), increment); break;
    case 0xEE: modify(absolute(), increment); break;
    case 0xFE: modify(absoluteX(false), increment); break;
    case 0xC6: modify(zeroPage(), decrement); break;
    case 0xD6: modify(zeroPageX(), decrement); break;
    case 0xCE: modify(absolute(), decrement); break;
    case 0xDE: modify(absoluteX(false), decrement); break;
    case 0xE8: x = increment(x); break;
    case 0xC8: y = increment(y); break;
    case 0xCA: x = decrement(x); break;
    case 0x88: y = decrement(y); break;

    // Shifts and rotates.
    case 0x0A: a = asl(a); break;
    case 0x06: modify(zeroPage(), asl); break;
    case 0x16: modify(zeroPageX(), asl); break;
    case 0x0E: modify(absolute(), asl); break;
    case 0x1E: modify(absoluteX(false), asl); break;
    case 0x4A: a = lsr(a); break;
    case 0x46: modify(zeroPage(), lsr); break;
    case 0x56: modify(zeroPageX(), lsr); break;
    case 0x4E: modify(absolute(), lsr); break;
    case 0x5E: modify(absoluteX(false), lsr); break;
    case 0x2A: a = rol(a); break;
    case 0x26: modify(zeroPage(), rol); break;
    case 0x36: modify(zeroPageX(), rol); break;
    case 0x2E: modify(absolute(), rol); break;
    case 0x3E: modify(absoluteX(false), rol); break;
    case 0x6A: a = ror(a); break;
    case 0x66: modify(zeroPage(), ror); break;
    case 0x76: modify(zeroPageX(), ror); break;
    case 0x6E: modify(absolute(), ror); break;
    case 0x7E: modify(absoluteX(false), ror); break;

    // Jumps, calls and returns.
    case 0x4C: pc = fetchWord(); break;
    case 0x6C: {
        // The pointer's high byte comes from the same page as its low byte:
        // JMP ($10FF) reads $10FF and $1000.
        const uint16_t pointer = fetchWord();
        const uint8_t low = read(pointer);
        const uint8_t high = read(static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF)));
        pc = static_cast<uint16_t>(low | (high << 8));
        break;
    }
    case 0x20: {
        const uint16_t target = fetchWord();
        const uint16_t last = static_cast<uint16_t>(pc - 1); // the call's last byte
        push(static_cast<uint8_t>(last >> 8));
        push(static_cast<uint8_t>(last));
        pc = target;
        break;
    }
    case 0x60: {
        const uint8_t low = pull();
        const uint8_t high = pull();
        pc = static_cast<uint16_t>((low | (high << 8)) + 1);
        break;
    }
    case 0x40: {
        p = fromStack(pull());
        const uint8_t low = pull();
        const uint8_t high = pull();
        pc = static_cast<uint16_t>(low | (high << 8));
        break;
    }
    case 0x00: {
        // BRK skips the byte after it: the return address is its address + 2.
        registers = CpuRegisters{a, x, y, s, p, static_cast<uint16_t>(pc + 1)};
        interrupt(kIrqVector, true);
        cycles_ += 7;
        return 7;
    }

    // Branches.
    case 0x10: branch(!(p & kFlagN)); break;
    case 0x30: branch(p & kFlagN); break;
    case 0x50: branch(!(p & kFlagV)); break;
    case 0x70: branch(p & kFlagV); break;
    case 0x90: branch(!(p & kFlagC)); break;
    case 0xB0: branch(p & kFlagC); break;
    case 0xD0: branch(!(p & kFlagZ)); break;
    case 0xF0: branch(p & kFlagZ); break;

    // Flags.
    case 0x18: p = static_cast<uint8_t>(p & ~kFlagC); break;
    case 0x38: p = static_cast<uint8_t>(p | kFlagC); break;
    case 0x58: holdMaskOver(); p = static_cast<uint8_t>(p & ~kFlagI); break;
    case 0x78: holdMaskOver(); p = static_cast<uint8_t>(p | kFlagI); break;
    case 0xB8: p = static_cast<uint8_t>(p & ~kFlagV); break;
    case 0xD8: p = static_cast<uint8_t>(p & ~kFlagD); break;
    case 0xF8: p = static_cast<uint8_t>(p | kFlagD); break;

    // NOP, and the unofficial NOPs that read an operand they ignore.
    case 0xEA: case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA: break;
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: immediate(); break;
    case 0x04: case 0x44: case 0x64: read(zeroPage()); break;
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: read(zeroPageX()); break;
    case 0x0C: read(absolute()); break;
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC: read(absoluteX(true)); break;

    // The stable unofficial opcodes.
    case 0xA7: lax(read(zeroPage())); break;
    case 0xB7: lax(read(zeroPageY())); break;
    case 0xAF: lax(read(absolute())); break;
    case 0xBF: lax(read(absoluteY(true))); break;
    case 0xA3: lax(read(indirectX())); break;
    case 0xB3: lax(read(indirectY(true))); break;
    case 0x87: sax(zeroPage()); break;
    case 0x97: sax(zeroPageY()); break;
    case 0x8F: sax(absolute()); break;
    case 0x83: sax(indirectX()); break;
    case 0x07: slo(zeroPage()); break;
    case 0x17: slo(zeroPageX()); break;
    case 0x0F: slo(absolute()); break;
    case 0x1F: slo(absoluteX(false)); break;
    case 0x1B: slo(absoluteY(false)); break;
    case 0x03: slo(indirectX()); break;
    case 0x13: slo(indirectY(false)); break;
    case 0x27: rla(zeroPage()); break;
    case 0x37: rla(zeroPageX()); break;
    case 0x2F: rla(absolute()); break;
    case 0x3F: rla(absoluteX(false)); break;
    case 0x3B: rla(absoluteY(false)); break;
    case 0x23: rla(indirectX()); break;
    case 0x33: rla(indirectY(false)); break;
    case 0x47: sre(zeroPage()); break;
    case 0x57: sre(zeroPageX()); break;
    case 0x4F: sre(absolute()); break;
    case 0x5F: sre(absoluteX(false)); break;
    case 0x5B: sre(absoluteY(false)); break;
    case 0x43: sre(indirectX()); break;
    case 0x53: sre(indirectY(false)); break;
    case 0x67: rra(zeroPage()); break;
    case 0x77: rra(zeroPageX()); break;
    case 0x6F: rra(absolute()); break;
    case 0x7F: rra(absoluteX(false)); break;
    case 0x7B: rra(absoluteY(false)); break;
    case 0x63: rra(indirectX()); break;
    case 0x73: rra(indirectY(false)); break;
    case 0xC7: dcp(zeroPage()); break;
    case 0xD7: dcp(zeroPageX()); break;
    case 0xCF: dcp(absolute()); break;
    case 0xDF: dcp(absoluteX(false)); break;
    case 0xDB: dcp(absoluteY(false)); break;
    case 0xC3: dcp(indirectX()); break;
    case 0xD3: dcp(indirectY(false)); break;
    case 0xE7: isc(zeroPage()); break;
    case 0xF7: isc(zeroPageX()); break;
    case 0xEF: isc(absolute()); break;
    case 0xFF: isc(absoluteX(false)); break;
    case 0xFB: isc(absoluteY(false)); break;
    case 0xE3: isc(indirectX()); break;
    case 0xF3: isc(indirectY(false)); break;
    case 0x0B: case 0x2B: // ANC: AND, then C is the result's bit 7
        andA(read(immediate()));
        setC(a & 0x80);
        break;
    case 0x4B: // ALR: AND, then LSR A
        a = lsr(static_cast<uint8_t>(a & read(immediate())));
        break;
    case 0x6B: { // ARR: AND, then ROR A, with C and V from bits 6 and 5
        const uint8_t carryIn = static_cast<uint8_t>((p & kFlagC) << 7);
        a = static_cast<uint8_t>(((a & read(immediate())) >> 1) | carryIn);
        setNZ(a);
        setC(a & 0x40);
        const bool overflow = (((a >> 6) ^ (a >> 5)) & 1) != 0;
        p = static_cast<uint8_t>((p & ~kFlagV) | (overflow ? kFlagV : 0));
        break;
    }
    case 0xCB: { // AXS: X = (A AND X) - operand, flags as CMP
        const uint8_t value = read(immediate());
        const uint8_t both = static_cast<uint8_t>(a & x);
        setC(both >= value);
        x = static_cast<uint8_t>(both - value);
        setNZ(x);
        break;
    }

    default:
        // KIL/JAM and the unstable unofficial opcodes: nothing runs, and the
        // CPU stays stopped at the opcode.
        stopped_ = true;
        stoppedOpcode_ = opcode;
        stoppedAddress_ = opcodeAddress;
        return 0;
    }

    registers = CpuRegisters{a, x, y, s, p, pc};
    cycles_ += static_cast<uint64_t>(spent);
    return spent;
}

#undef INLINED

} // namespace player
