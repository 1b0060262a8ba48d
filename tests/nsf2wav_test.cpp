// Black-box tests of the built NSF2WAV, each in a fresh folder, on tiny NSF
// files made here from a few hand-assembled 6502 instructions.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace {

// An NSF file: the header's fields, then the program at the load address.
struct Tune {
    std::vector<uint8_t> program;
    uint16_t load = 0x8000, init = 0x8000, play = 0x8000;
    int tracks = 1, start = 1;
    int version = 1;
    uint8_t region = 0; // bit 0 PAL, bit 1 both
    uint8_t chips = 0;
    std::string title = "Test Tone", artist = "KEXO Tests", copyright = "2026";
};

Bytes nsfFile(const Tune &tune)
{
    Bytes file(0x80 + tune.program.size(), 0);
    std::memcpy(file.data(), "NESM\x1A", 5);
    file[5] = static_cast<uint8_t>(tune.version);
    file[6] = static_cast<uint8_t>(tune.tracks);
    file[7] = static_cast<uint8_t>(tune.start);
    auto word = [&](size_t at, uint16_t value) {
        file[at] = static_cast<uint8_t>(value);
        file[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    word(0x08, tune.load);
    word(0x0A, tune.init);
    word(0x0C, tune.play);
    std::memcpy(&file[0x0E], tune.title.data(), tune.title.size());
    std::memcpy(&file[0x2E], tune.artist.data(), tune.artist.size());
    std::memcpy(&file[0x4E], tune.copyright.data(), tune.copyright.size());
    word(0x6E, 16639); // NTSC: 60.1 calls a second
    word(0x78, 19997); // PAL: 50.0
    file[0x7A] = tune.region;
    file[0x7B] = tune.chips;
    std::copy(tune.program.begin(), tune.program.end(), file.begin() + 0x80);
    return file;
}

// INIT at $8000 starts the first pulse at a constant volume 15, 50 %, its
// period from a table by the track (A = track - 1): $FD (440 Hz on NTSC) for
// track 1, $7E (881 Hz) for track 2. PLAY at $8012 returns at once.
const std::vector<uint8_t> kToneInit = {
    0xAA,             // $8000 TAX
    0xBD, 0x20, 0x80, // $8001 LDA $8020,X
    0x8D, 0x02, 0x40, // $8004 STA $4002
    0xA9, 0xBF,       // $8007 LDA #$BF
    0x8D, 0x00, 0x40, // $8009 STA $4000
    0xA9, 0x00,       // $800C LDA #$00
    0x8D, 0x03, 0x40, // $800E STA $4003
    0x60,             // $8011 RTS
};

Tune toneTune(const std::vector<uint8_t> &play = {0x60})
{
    Tune tune;
    tune.program = kToneInit;
    tune.program.insert(tune.program.end(), play.begin(), play.end());
    tune.program.resize(0x20, 0xEA);
    tune.program.push_back(0xFD);
    tune.program.push_back(0x7E);
    tune.play = 0x8012;
    return tune;
}

// PLAY counts its calls at $00 and turns every channel off at the 60th
// (about 1 s in).
const std::vector<uint8_t> kStopAfter60 = {
    0xE6, 0x00,       // $8012 INC $00
    0xA5, 0x00,       // $8014 LDA $00
    0xC9, 0x3C,       // $8016 CMP #60
    0xD0, 0x05,       // $8018 BNE $801F
    0xA9, 0x00,       // $801A LDA #$00
    0x8D, 0x15, 0x40, // $801C STA $4015
    0x60,             // $801F RTS
};

struct Wav {
    Bytes header;
    std::vector<int16_t> samples;
};

Wav readWav(const Bytes &bytes)
{
    Wav wav;
    if (bytes.size() < 44)
        return wav;
    wav.header.assign(bytes.begin(), bytes.begin() + 44);
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
        wav.samples.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8));
    return wav;
}

// The 44-byte header of a mono 16-bit 44100 Hz PCM WAV of `count` samples,
// spelled out field by field.
Bytes wavHeader(uint32_t count)
{
    Bytes h;
    auto text = [&](const char *t) { h.insert(h.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        h.push_back(static_cast<uint8_t>(v));
        h.push_back(static_cast<uint8_t>(v >> 8));
    };
    text("RIFF");
    u32(36 + 2 * count);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    text("data");
    u32(2 * count);
    return h;
}

// Rising zero crossings a second over [from, to) seconds: the pitch of a
// plain wave.
double pitchHz(const std::vector<int16_t> &s, double from, double to)
{
    const size_t a = static_cast<size_t>(from * 44100), b = static_cast<size_t>(to * 44100);
    int rising = 0;
    for (size_t k = a + 1; k < b && k < s.size(); ++k)
        if (s[k - 1] < 0 && s[k] >= 0)
            ++rising;
    return rising / (to - from);
}

double rms(const std::vector<int16_t> &s, double from, double to)
{
    const size_t a = static_cast<size_t>(from * 44100), b = static_cast<size_t>(to * 44100);
    double sum = 0;
    for (size_t k = a; k < b && k < s.size(); ++k)
        sum += static_cast<double>(s[k]) * s[k];
    return std::sqrt(sum / static_cast<double>(b - a));
}

std::string headerLines(const std::string &tracks)
{
    return "\nTitle     : Test Tone\nArtist    : KEXO Tests\nCopyright : 2026\nTracks    : " +
           tracks + "\n";
}

std::string success(const std::string &wav)
{
    return "\nSuccessfully written WAV file, " + wav + "\n\n";
}

class Nsf2Wav : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string> &args)
    {
        RunOptions options;
        options.timeoutSeconds = 60;
        return ::run(Program::player, args, dir.path(), options);
    }

    // A run that must refuse: its exact text, status 1, nothing written.
    void expectRefusal(const Bytes &nsf, const std::vector<std::string> &args,
                       const std::string &text)
    {
        dir.clear();
        dir.write("song.nsf", nsf);
        const RunResult result = run(args);
        EXPECT_EQ(text, result.out) << "NSF2WAV " << ::testing::PrintToString(args);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(std::vector<std::string>{"song.nsf"}, dir.entries());
    }

    TempDir dir;
};

TEST_F(Nsf2Wav, RendersTheAskedSecondsWithItsHeaderAndFade)
{
    Tune tune = toneTune();
    tune.tracks = 2;
    dir.write("song.nsf", nsfFile(tune));
    const RunResult result = run({"song.nsf", "tone.wav", "--seconds", "2", "--fade", "1"});
    EXPECT_EQ(headerLines("2, NTSC, PLAY 60.10 times a second") +
                  "\nRendered track 1 of 2: 0:02.0, as asked, faded out over its last 1.0 "
                  "seconds.\n" +
                  success("tone.wav"),
              result.out);
    EXPECT_EQ(0, result.exitStatus);
    const Wav wav = readWav(dir.read("tone.wav"));
    EXPECT_EQ(wavHeader(88200), wav.header);
    ASSERT_EQ(88200u, wav.samples.size());
    // 1789773 / (16 x 254) Hz, a steady level until the fade, which ends in
    // silence.
    EXPECT_NEAR(pitchHz(wav.samples, 0.2, 0.9), 440.4, 2.0);
    const double steady = rms(wav.samples, 0.5, 0.75);
    EXPECT_GT(steady, 1000);
    EXPECT_NEAR(rms(wav.samples, 0.75, 1.0), steady, steady * 0.02);
    EXPECT_LT(rms(wav.samples, 1.25, 1.5), steady * 0.8);
    EXPECT_LT(rms(wav.samples, 1.75, 2.0), steady * 0.3);
    EXPECT_LT(std::abs(wav.samples.back()), 200);
}

TEST_F(Nsf2Wav, TheTrackAndRegionAreTheHeadersOrTheAskedOnes)
{
    struct Case {
        int start;
        uint8_t region;
        std::vector<std::string> extra;
        int track;
        const char *tracks;
        double hz;
    };
    const Case cases[] = {
        {1, 0, {}, 1, "2, NTSC, PLAY 60.10 times a second", 440.4},
        {2, 0, {}, 2, "2, NTSC, PLAY 60.10 times a second", 880.8},
        {2, 0, {"--track", "1"}, 1, "2, NTSC, PLAY 60.10 times a second", 440.4},
        {1, 1, {}, 1, "2, PAL, PLAY 50.01 times a second", 409.1},  // 1662607 / (16 x 254)
        {1, 3, {}, 1, "2, NTSC, PLAY 60.10 times a second", 440.4}, // both: NTSC
    };
    for (const Case &c : cases) {
        Tune tune = toneTune();
        tune.tracks = 2;
        tune.start = c.start;
        tune.region = c.region;
        dir.clear();
        dir.write("song.nsf", nsfFile(tune));
        std::vector<std::string> args{"song.nsf", "out.wav", "--seconds", "1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult result = run(args);
        EXPECT_EQ(headerLines(c.tracks) + "\nRendered track " + std::to_string(c.track) +
                      " of 2: 0:01.0, as asked, faded out over its last 1.0 seconds.\n" +
                      success("out.wav"),
                  result.out);
        const Wav wav = readWav(dir.read("out.wav"));
        EXPECT_NEAR(pitchHz(wav.samples, 0.1, 0.4), c.hz, 4.0) << "start " << c.start;
    }
}

TEST_F(Nsf2Wav, StopsAtThreeSecondsOfSilenceLeavingThemOut)
{
    dir.write("song.nsf", nsfFile(toneTune(kStopAfter60)));
    const RunResult result = run({"song.nsf", "out.wav"});
    const Wav wav = readWav(dir.read("out.wav"));
    // The tone from INIT until the 60th call, 60 x 16639 us after INIT's
    // (the first a period in), and the filters' short tail.
    const double seconds = static_cast<double>(wav.samples.size()) / 44100;
    EXPECT_GT(seconds, 60 * 0.016639);
    EXPECT_LT(seconds, 60 * 0.016639 + 0.02);
    EXPECT_EQ(wavHeader(static_cast<uint32_t>(wav.samples.size())), wav.header);
    EXPECT_EQ(headerLines("1, NTSC, PLAY 60.10 times a second") +
                  "\nRendered track 1 of 1: 0:01.0, until 3 seconds of silence (left out).\n" +
                  success("out.wav"),
              result.out);
    const double steady = rms(wav.samples, 0.2, 0.28);
    EXPECT_NEAR(rms(wav.samples, 0.9, 0.98), steady, steady * 0.01); // not faded
    // With --seconds the silence stays, as asked.
    const RunResult asked = run({"song.nsf", "out.wav", "--seconds", "5", "--fade", "0"});
    EXPECT_EQ(0, asked.exitStatus);
    EXPECT_EQ(5u * 44100, readWav(dir.read("out.wav")).samples.size());
}

TEST_F(Nsf2Wav, AFadeLongerThanTheTrackFadesAllOfIt)
{
    dir.write("song.nsf", nsfFile(toneTune()));
    const RunResult result = run({"song.nsf", "out.wav", "--seconds", "1.5"});
    EXPECT_NE(std::string::npos, result.out.find("0:01.5, as asked, faded out over its last 1.5 "
                                                 "seconds.\n"));
    const Wav wav = readWav(dir.read("out.wav"));
    // Gains of about 0.9 and 0.1.
    EXPECT_GT(rms(wav.samples, 0.1, 0.2), 5 * rms(wav.samples, 1.3, 1.4));
    EXPECT_LT(rms(wav.samples, 0.1, 0.2), 0.97 * rms(wav.samples, 0.02, 0.05));
}

// A bank-switched file: its program begins at the load address's place in
// a 4 KiB bank ($123 into bank 0 here), the header gives the first banks
// ($9000 holds bank 1), and INIT puts bank 2 there through $5FF9 before it
// reads its pulse's period at $9000: $FD (440 Hz) in bank 2, $7E (881 Hz)
// in bank 1, and nothing where the banks would be misplaced.
TEST_F(Nsf2Wav, BanksAreSwitchedIn4KiBSteps)
{
    Tune tune;
    tune.load = 0x8123;
    tune.init = 0x8123;
    tune.play = 0x8140;
    tune.program = {
        0xA9, 0x02,       // LDA #2
        0x8D, 0xF9, 0x5F, // STA $5FF9
        0xAD, 0x00, 0x90, // LDA $9000
        0x8D, 0x02, 0x40, // STA $4002
        0xA9, 0xBF,       // LDA #$BF
        0x8D, 0x00, 0x40, // STA $4000
        0xA9, 0x00,       // LDA #0
        0x8D, 0x03, 0x40, // STA $4003
        0x60,             // RTS
    };
    tune.program.resize(0x140 - 0x123, 0xEA);
    tune.program.push_back(0x60); // PLAY: RTS
    tune.program.resize(0x3000 - 0x123, 0);
    tune.program[0x1000 - 0x123] = 0x7E;
    tune.program[0x2000 - 0x123] = 0xFD;
    Bytes file = nsfFile(tune);
    file[0x71] = 1; // $9000: bank 1
    dir.write("song.nsf", file);
    const RunResult result = run({"song.nsf", "out.wav", "--seconds", "1"});
    EXPECT_EQ(0, result.exitStatus) << result.out;
    EXPECT_NEAR(pitchHz(readWav(dir.read("out.wav")).samples, 0.1, 0.6), 440.4, 4.0);
}

// The DMC's IRQ reaches the 6502 between the PLAY calls: INIT starts the
// pulse at $7E (881 Hz) and a 17-byte sample with its IRQ on, allows
// interrupts and returns; the handler at the IRQ vector turns the IRQ off
// and sets the period to $FD (440 Hz). Only a handler that ran gives 440 Hz.
TEST_F(Nsf2Wav, TheDmcIrqRunsTheHandlerAtTheVector)
{
    Tune tune;
    tune.program = {
        0xA9, 0xBF, 0x8D, 0x00, 0x40, // LDA #$BF, STA $4000
        0xA9, 0x7E, 0x8D, 0x02, 0x40, // LDA #$7E, STA $4002
        0xA9, 0x00, 0x8D, 0x03, 0x40, // LDA #0, STA $4003
        0xA9, 0x8F, 0x8D, 0x10, 0x40, // LDA #$8F, STA $4010: IRQ on, rate 15
        0xA9, 0x01, 0x8D, 0x13, 0x40, // LDA #1, STA $4013: 17 bytes
        0xA9, 0x1F, 0x8D, 0x15, 0x40, // LDA #$1F, STA $4015
        0x58,                         // CLI
        0x60,                         // RTS; PLAY at $8020
    };
    tune.play = 0x8020;
    tune.program.resize(0x20, 0xEA);
    tune.program.push_back(0x60);
    tune.program.resize(0x40, 0xEA);
    const std::vector<uint8_t> handler = {
        0xA9, 0x0F, 0x8D, 0x10, 0x40, // LDA #$0F, STA $4010: IRQ off, its flag cleared
        0xA9, 0xFD, 0x8D, 0x02, 0x40, // LDA #$FD, STA $4002
        0x40,                         // RTI
    };
    tune.program.insert(tune.program.end(), handler.begin(), handler.end());
    tune.program.resize(0x8000, 0xEA);
    tune.program[0x7FFE] = 0x40; // IRQ vector: $8040
    tune.program[0x7FFF] = 0x80;
    dir.write("song.nsf", nsfFile(tune));
    const RunResult result = run({"song.nsf", "out.wav", "--seconds", "1"});
    EXPECT_EQ(0, result.exitStatus) << result.out;
    EXPECT_NEAR(pitchHz(readWav(dir.read("out.wav")).samples, 0.1, 0.6), 440.4, 4.0);
}

// The frame IRQ is taken after the first instruction whose second-last
// cycle ends with the flag set: INIT starts the 4-step sequence with a
// write at cycle 4 (its instruction's start, where the driver's accesses
// land), allows the IRQ and counts in X round a loop of INX and JMP, put
// at each place against the flag's cycle by what runs before it. The
// handler plays 440 Hz when X is the count the flag's documented cycle
// (29830 after an even write, 33254 on PAL) gives, 881 Hz when it is not.
TEST_F(Nsf2Wav, TheFrameIrqIsTakenAfterTheInstructionWhoseSecondLastCycleSeesIt)
{
    const std::vector<std::vector<uint8_t>> pads = {{}, {0xEA}, {0xA5, 0x00}, {0xEA, 0xEA},
                                                    {0xEA, 0xEA, 0xEA}};
    const int padCycles[] = {0, 2, 3, 4, 6};
    for (bool pal : {false, true})
        for (size_t k = 0; k < pads.size(); ++k) {
            const long flag = 4 + (pal ? 33254 : 29830);
            const long loop = 10 + padCycles[k]; // after LDX, LDA, STA and CLI
            int x = 0;
            for (long start = loop;; start += 5) {
                // INX (2 cycles) looks at the line at the end of its first,
                // JMP (3) at the end of its second: X counts this INX when
                // either sees the flag.
                ++x;
                if (flag <= start || flag <= start + 2 + 1)
                    break;
            }
            Tune tune;
            tune.region = pal ? 1 : 0;
            tune.program = {0xA2, 0x00, 0xA9, 0x00, 0x8D, 0x17, 0x40, 0x58}; // LDX #0, LDA #0, STA $4017, CLI
            tune.program.insert(tune.program.end(), pads[k].begin(), pads[k].end());
            const uint16_t at = static_cast<uint16_t>(0x8000 + tune.program.size());
            tune.program.insert(tune.program.end(),
                                {0xE8, 0x4C, static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8)});
            tune.program.resize(0x40, 0xEA);
            const std::vector<uint8_t> handler = {
                0xA9, 0x40, 0x8D, 0x17, 0x40,           // LDA #$40, STA $4017: no more IRQs
                0xE0, static_cast<uint8_t>(x),          // CPX #count
                0xD0, 0x05,                             // BNE $804E
                0xA9, 0xFD, 0x4C, 0x50, 0x80,           // LDA #$FD, JMP $8050
                0xA9, 0x7E,                             // $804E LDA #$7E
                0x8D, 0x02, 0x40, 0xA9, 0xBF, 0x8D, 0x00, 0x40, // $8050 STA $4002, $BF to $4000
                0xA9, 0x00, 0x8D, 0x03, 0x40,           // LDA #0, STA $4003
                0x4C, 0x5D, 0x80,                       // $805D JMP $805D
            };
            tune.program.insert(tune.program.end(), handler.begin(), handler.end());
            tune.play = 0x8060;
            tune.program.resize(0x60, 0xEA);
            tune.program.push_back(0x60);
            tune.program.resize(0x8000, 0xEA);
            tune.program[0x7FFE] = 0x40; // IRQ vector: $8040
            tune.program[0x7FFF] = 0x80;
            dir.clear();
            dir.write("song.nsf", nsfFile(tune));
            const RunResult result = run({"song.nsf", "out.wav", "--seconds", "1"});
            ASSERT_EQ(0, result.exitStatus) << result.out;
            // The pulse's period register $FD: CPU / (16 * 254).
            const double cpuHz = pal ? 26601712.5 / 16 : 236250000.0 / 132;
            EXPECT_NEAR(pitchHz(readWav(dir.read("out.wav")).samples, 0.1, 0.6), cpuHz / 4064, 4.0)
                << (pal ? "PAL" : "NTSC") << ", " << padCycles[k] << " cycles before the loop: X "
                << x << " expected\n" << result.out;
        }
}

// Header texts are printed as they are but for what would act on the
// console: C0 and C1 controls (in UTF-8, and a bare byte of 0x80-0x9F), DEL
// and the bidirectional marks and overrides are shown as '?', one each;
// other UTF-8 (é) and a byte outside UTF-8 above them stay.
TEST_F(Nsf2Wav, HeaderTextsShowNothingThatActsOnTheConsole)
{
    Tune tune = toneTune();
    tune.title = "A\x1b[2JB\xc2\x9b" "2JC\x9b" "D\x7f" "E\xe2\x80\xae" "F\xe2\x81\xa6" "G\xd8\x9c" "H\xc3\xa9" "I\xe9";
    tune.artist = "\xe2\x80\x8fKEXO\xe2\x80\x8e Tests";
    dir.write("song.nsf", nsfFile(tune));
    const RunResult result = run({"song.nsf", "out.wav", "--seconds", "1"});
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(0u, result.out.find("\nTitle     : A?[2JB?2JC?D?E?F?G?H\xc3\xa9I\xe9\nArtist    : ?KEXO? Tests\n"))
        << result.out;
}

TEST_F(Nsf2Wav, ExpansionChipsAreSaidAndLeftOut)
{
    Tune tune = toneTune();
    tune.chips = 0x05;
    dir.write("song.nsf", nsfFile(tune));
    const RunResult result = run({"song.nsf", "out.wav", "--seconds", "1"});
    EXPECT_EQ(headerLines("1, NTSC, PLAY 60.10 times a second") +
                  "Note: the file asks for expansion sound chips (VRC6, FDS); they are not "
                  "played,\n  so their parts are silent.\n"
                  "\nRendered track 1 of 1: 0:01.0, as asked, faded out over its last 1.0 "
                  "seconds.\n" +
                  success("out.wav"),
              result.out);
    EXPECT_EQ(0, result.exitStatus);
}

TEST_F(Nsf2Wav, Refusals)
{
    const std::string header = headerLines("1, NTSC, PLAY 60.10 times a second");
    const Bytes tone = nsfFile(toneTune());
    Tune twoTracks = toneTune();
    twoTracks.tracks = 2;
    Tune noTracks = toneTune();
    noTracks.tracks = 0;
    Tune version3 = toneTune();
    version3.version = 3;
    Tune lowLoad = toneTune();
    lowLoad.load = 0x6000;
    Tune lowInit = toneTune();
    lowInit.init = 0x0400;
    Tune noProgram = toneTune();
    noProgram.program.clear();
    Tune playJams;
    playJams.program = {0x60, 0x02}; // PLAY at $8001: JAM
    playJams.play = 0x8001;
    Tune initJams;
    initJams.program = {0xEA, 0xB2}; // NOP, JAM
    Tune unstable;
    unstable.program = {0x8B, 0x00}; // XAA #$00
    Tune intoNothing;
    intoNothing.program = {0x60, 0x4C, 0x00, 0x50}; // PLAY: JMP $5000
    intoNothing.play = 0x8001;
    const Bytes shortHeader(tone.begin(), tone.begin() + 60);
    const Bytes text = {'h', 'e', 'l', 'l', 'o', '\n'};
    const std::string runHeaderTwo = headerLines("2, NTSC, PLAY 60.10 times a second");

    struct Case {
        Bytes nsf;
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {text, {"song.nsf", "out.wav"},
         "\nError, this is not an NSF file: it does not begin as one (with \"NESM\"). Give an "
         ".nsf file, such as KEXO2NSF writes.\n\n"},
        {shortHeader, {"song.nsf", "out.wav"},
         "\nError, the NSF file ends inside its header (60 of its 128 bytes): it was cut short. "
         "Copy or make it again.\n\n"},
        {nsfFile(noTracks), {"song.nsf", "out.wav"},
         "\nError, the NSF file's header counts no tracks, so there is nothing to play: the "
         "file is damaged. Make it again.\n\n"},
        {nsfFile(version3), {"song.nsf", "out.wav"},
         "\nError, the NSF file is of version 3, which this player does not know (it plays "
         "versions 1 and 2).\n\n"},
        {nsfFile(noProgram), {"song.nsf", "out.wav"},
         "\nError, the NSF file holds no program after its header: it was cut short. Copy or "
         "make it again.\n\n"},
        {nsfFile(lowLoad), {"song.nsf", "out.wav"},
         "\nError, the NSF file loads its program at $6000, below $8000, where the console has "
         "no room for it: the file is damaged.\n\n"},
        {nsfFile(lowInit), {"song.nsf", "out.wav"},
         "\nError, the NSF file's INIT address $0400 is outside its program ($8000-$FFFF): the "
         "file is damaged.\n\n"},
        {nsfFile(twoTracks), {"song.nsf", "out.wav", "--track", "3"},
         runHeaderTwo + "\nError, the NSF file has no track 3: it holds 2 (give --track 1 to "
                        "2).\n\n"},
        {nsfFile(initJams), {"song.nsf", "out.wav"},
         header + "\nError, track 1 cannot be played: INIT ran opcode $B2 at $8001, a JAM "
                  "opcode, which halts the console's processor. Nothing was written.\n\n"},
        {nsfFile(unstable), {"song.nsf", "out.wav"},
         header + "\nError, track 1 cannot be played: INIT ran opcode $8B at $8000, an "
                  "unstable opcode, whose result the console does not fix. Nothing was "
                  "written.\n\n"},
        {nsfFile(playJams), {"song.nsf", "out.wav"},
         header + "\nError, the track stopped after 0:00.0: PLAY ran opcode $02 at $8001, a "
                  "JAM opcode, which halts the console's processor. Nothing was written.\n\n"},
        {nsfFile(intoNothing), {"song.nsf", "out.wav"},
         header + "\nError, the track stopped after 0:00.0: PLAY went to $5000, where the "
                  "console has no memory to run. Nothing was written.\n\n"},
        {tone, {"missing.nsf", "out.wav"},
         "\nError, could not open missing.nsf" + because(Cause::noSuchFile) +
             ". Check its name and folder.\n\n"},
        {tone, {"song.nsf", "song.nsf"},
         "\nError, the WAV file song.nsf would replace the NSF file: give it another "
         "name.\n\n"},
        {tone, {"--track", "1"},
         "\nError, NSF2WAV needs the NSF file to render (such as NSF2WAV song.nsf "
         "song.wav).\n\n"},
        {tone, {"song.nsf", "out.wav", "third.wav"},
         "\nError, NSF2WAV reads one NSF file and writes one WAV file, and third.wav is a third "
         "file: NSF2WAV --help shows how to run it.\n\n"},
        {tone, {"song.nsf", "out.wav", "--loud"},
         "\nError, unknown option --loud: NSF2WAV --help lists the options.\n\n"},
    };
    for (const Case &c : cases)
        expectRefusal(c.nsf, c.args, c.out);

    const char kTrack[] =
        "\nError, --track takes a track number from 1 to 255 (such as --track 2), not ";
    const char kSeconds[] = "\nError, --seconds takes a number of seconds above 0 and up to 3600 "
                            "(such as --seconds 90), not ";
    const char kFade[] =
        "\nError, --fade takes a number of seconds from 0 to 60 (such as --fade 5), not ";
    const std::vector<std::pair<std::vector<std::string>, std::string>> options = {
        {{"--track", "0"}, kTrack + std::string("0\n\n")},
        {{"--track", "2x"}, kTrack + std::string("2x\n\n")},
        {{"--track", "256"}, kTrack + std::string("256\n\n")},
        {{"--seconds", "0"}, kSeconds + std::string("0\n\n")},
        {{"--seconds", "3601"}, kSeconds + std::string("3601\n\n")},
        {{"--seconds", "ten"}, kSeconds + std::string("ten\n\n")},
        {{"--seconds", "nan"}, kSeconds + std::string("nan\n\n")},
        {{"--fade", "-1"}, kFade + std::string("-1\n\n")},
        {{"--fade", "61"}, kFade + std::string("61\n\n")},
    };
    for (const auto &option : options) {
        std::vector<std::string> args{"song.nsf", "out.wav"};
        args.insert(args.end(), option.first.begin(), option.first.end());
        expectRefusal(tone, args, option.second);
    }
}

// A routine that never returns runs on, as on the console: an INIT or a
// PLAY in an endless loop is rendered for the asked seconds (INIT's tone
// holds, and a PLAY that would silence it is never called). A crash after
// the track has played keeps what it played, says why it stopped, and is
// not a refusal; one before the first sample still is (see Refusals).
TEST_F(Nsf2Wav, RoutinesThatRunOnPlayOnAndACrashKeepsWhatPlayed)
{
    Tune initLoops = toneTune();
    initLoops.program[0x11] = 0x4C; // $8011 JMP $8011: INIT never returns
    initLoops.program[0x12] = 0x11;
    initLoops.program[0x13] = 0x80;
    const uint8_t silence[] = {0xA9, 0x00, 0x8D, 0x15, 0x40, 0x60}; // $8014 PLAY: all channels off
    std::copy(std::begin(silence), std::end(silence), initLoops.program.begin() + 0x14);
    initLoops.play = 0x8014;
    Tune playLoops = toneTune({0x4C, 0x12, 0x80}); // PLAY: JMP $8012
    Tune playJams = toneTune(kStopAfter60);
    playJams.program[0x1A] = 0x02; // the 60th call runs a JAM where it would silence the tone
    struct Case {
        const char *name;
        Tune tune;
        std::string rendered;
        double toneSeconds; // how long the tone sounds
    };
    const Case cases[] = {
        {"INIT loops", initLoops, "0:02.0, as asked.\n", 2.0},
        {"PLAY loops", playLoops, "0:02.0, as asked.\n", 2.0},
        {"PLAY jams", playJams,
         "0:01.0, until its program stopped the console: PLAY ran\n"
         "  opcode $02 at $801A, a JAM opcode, which halts the console's processor.\n",
         60 * 0.016639},
    };
    for (const Case &c : cases) {
        dir.clear();
        dir.write("song.nsf", nsfFile(c.tune));
        const RunResult result = run({"song.nsf", "out.wav", "--seconds", "2", "--fade", "0"});
        EXPECT_EQ(headerLines("1, NTSC, PLAY 60.10 times a second") + "\nRendered track 1 of 1: " +
                      c.rendered + success("out.wav"),
                  result.out)
            << c.name;
        EXPECT_EQ(0, result.exitStatus) << c.name;
        const Wav wav = readWav(dir.read("out.wav"));
        const double seconds = static_cast<double>(wav.samples.size()) / 44100;
        EXPECT_NEAR(c.toneSeconds, seconds, 0.0005) << c.name;
        EXPECT_EQ(wavHeader(static_cast<uint32_t>(wav.samples.size())), wav.header) << c.name;
        // The tone from the first frame to the end, at its steady level.
        const double steady = rms(wav.samples, 0.1, 0.2);
        EXPECT_GT(steady, 1000) << c.name;
        EXPECT_NEAR(pitchHz(wav.samples, 0.02, seconds - 0.01), 440.4, 4.0) << c.name;
        EXPECT_NEAR(rms(wav.samples, 0.0, 0.02), steady, steady * 0.15) << c.name;
        EXPECT_NEAR(rms(wav.samples, seconds - 0.1, seconds), steady, steady * 0.02) << c.name;
    }
}

// The WAV is written as it is rendered: a 10-minute render (53 MB of WAV)
// takes no more memory than a 1-minute one, where holding the samples took
// about three times the WAV (some 140 MB more). Compared with the shorter
// run, not with a fixed figure: a sanitized build's runtime holds some
// 20 MB of its own, and renders slowly (a minute or more for the ten on a
// loaded machine), so these runs get ten minutes before they count as
// hung. Whole all the same: its header, its every sample and its fade.
TEST_F(Nsf2Wav, ALongRenderIsWrittenAsItPlaysInLittleMemory)
{
    SKIP_UNLESS_POSIX_BUILD("the peak memory of the program, as Linux counts it");
    dir.write("song.nsf", nsfFile(toneTune()));
    RunOptions options;
    options.timeoutSeconds = 600;
    const RunResult brief = ::run(Program::player,
                                  {"song.nsf", "brief.wav", "--seconds", "60", "--fade", "2"},
                                  dir.path(), options);
    EXPECT_EQ(0, brief.exitStatus) << brief.out;
    const RunResult result = ::run(Program::player,
                                   {"song.nsf", "long.wav", "--seconds", "600", "--fade", "2"},
                                   dir.path(), options);
    EXPECT_EQ(0, result.exitStatus) << result.out;
    const double briefMb = static_cast<double>(brief.peakKilobytes) / 1024;
    const double peakMb = static_cast<double>(result.peakKilobytes) / 1024;
    std::printf("NSF2WAV's peak memory: %.1f MB for 1 minute, %.1f MB for 10\n", briefMb, peakMb);
    EXPECT_LT(peakMb - briefMb, 4.0) << "the memory grows with the render's length";
    const Wav wav = readWav(dir.read("long.wav"));
    ASSERT_EQ(600u * 44100, wav.samples.size());
    EXPECT_EQ(wavHeader(600u * 44100), wav.header);
    const double steady = rms(wav.samples, 300, 301);
    EXPECT_GT(steady, 1000);
    EXPECT_NEAR(rms(wav.samples, 597, 598), steady, steady * 0.01);
    EXPECT_LT(rms(wav.samples, 599.8, 600), steady * 0.15);
}

// An NSF given alone, as Explorer gives one dropped on the program: its
// full path as the only argument, the working folder anywhere. NAME.wav is
// written beside it, the same bytes as when named; a relative one and one
// without an extension are named the same way.
TEST_F(Nsf2Wav, AnNsfGivenAloneGetsItsWavBesideIt)
{
    TempDir elsewhere; // where Explorer starts the program
    const std::string folder = "Songs \xC3\xA9t\xC3\xA9";
    ASSERT_EQ(0, runProgram("/bin/mkdir", {dir.file(folder)}, dir.path()).exitStatus);
    const Bytes nsf = nsfFile(toneTune(kStopAfter60));
    dir.write(folder + "/My song.nsf", nsf);
    dir.write("plain", nsf);
    std::string given = dir.file(folder) + "/My song.nsf";
    if (testTarget().windows)
        for (char &c : given)
            if (c == '/')
                c = '\\';
    const RunResult alone = ::run(Program::player, {given}, elsewhere.path());
    EXPECT_EQ(0, alone.exitStatus) << alone.out;
    EXPECT_NE(std::string::npos,
              alone.out.find(success(given.substr(0, given.size() - 4) + ".wav")))
        << alone.out;
    EXPECT_TRUE(elsewhere.entries().empty());
    EXPECT_EQ((std::vector<std::string>{"My song.nsf", "My song.wav"}), folderEntries(dir.file(folder)));
    EXPECT_EQ(0, run({"plain"}).exitStatus);
    EXPECT_EQ(0, run({"plain", "named.wav"}).exitStatus);
    EXPECT_EQ(dir.read("named.wav"), dir.read(folder + "/My song.wav"));
    EXPECT_EQ(dir.read("named.wav"), dir.read("plain.wav"));
}

// A disk that takes nothing: the write fails with the system's reason, and
// the run says so.
TEST_F(Nsf2Wav, AFullDiskIsAFailedWriteWithItsReason)
{
    SKIP_UNLESS_POSIX_BUILD("/dev/full is a Linux device");
    dir.write("song.nsf", nsfFile(toneTune()));
    const RunResult result = run({"song.nsf", "/dev/full", "--seconds", "1"});
    const std::string refusal = "\nError, could not write /dev/full" + because(Cause::noSpace) +
                                ". Check that its folder can be written and that the disk "
                                "has room. It was left as it was.\n\n";
    EXPECT_EQ(1, result.exitStatus);
    ASSERT_GE(result.out.size(), refusal.size()) << result.out;
    EXPECT_EQ(refusal, result.out.substr(result.out.size() - refusal.size())) << result.out;
    EXPECT_EQ(std::vector<std::string>{"song.nsf"}, dir.entries());
}

// A WAV file whose folder is missing is refused before the track is
// rendered (a tone that never stops would render 5 minutes of the console's
// time first), and a write that fails where no file was says that nothing
// was written, not that a file that never was "was left as it was".
TEST_F(Nsf2Wav, TheWavFilesFolderIsCheckedBeforeRendering)
{
    dir.write("song.nsf", nsfFile(toneTune()));
    const auto started = std::chrono::steady_clock::now();
    const RunResult missing = run({"song.nsf", "no-such-folder/song.wav"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ("\nError, cannot write no-such-folder/song.wav: its folder no-such-folder "
              "cannot be found. Make the folder first, or give the WAV file another place.\n\n",
              missing.out);
    EXPECT_EQ(1, missing.exitStatus);
    EXPECT_LT(seconds, 3.0) << "the run rendered before it looked at the folder";
    EXPECT_EQ(std::vector<std::string>{"song.nsf"}, dir.entries());
}

TEST_F(Nsf2Wav, AFailedWriteOfANewFileSaysNothingWasWritten)
{
    SKIP_UNLESS_POSIX_BUILD("a folder's mode bits");
    dir.write("song.nsf", nsfFile(toneTune()));
    ASSERT_EQ(0, mkdir(dir.file("locked").c_str(), 0555));
    // As root the program runs as an unprivileged user, from a copy it can reach.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
    const std::string program = dir.file("NSF2WAV");
    std::filesystem::copy_file(nativeTarget().player, program);
    RunOptions options = checkedBySystemPermissions();
    options.timeoutSeconds = 60;
    const RunResult result =
        runProgram(program, {"song.nsf", "locked/song.wav", "--seconds", "1"}, dir.path(),
                   options);
    EXPECT_EQ(1, result.exitStatus);
    const std::string end = "Nothing was written.\n\n";
    ASSERT_GE(result.out.size(), end.size()) << result.out;
    EXPECT_EQ(end, result.out.substr(result.out.size() - end.size())) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("left as it was")) << result.out;
    EXPECT_NE(std::string::npos, result.out.find("\nError, could not write locked/song.wav"))
        << result.out;
}

// The usage, as the native build prints it; the Windows build names /? too,
// and every line of both fits an 80-column console. Without arguments the
// brief one, which points to --help.
TEST_F(Nsf2Wav, UsageAndVersion)
{
    const std::string start =
        "\n"
        "NSF2WAV: render a track of an NSF file to a WAV file\n\n"
        "Usage : NSF2WAV <song.nsf> <song.wav> [--track N] [--seconds S] [--fade S]\n\n"
        "- The WAV file is mono, 16-bit, 44100 Hz: what an NES puts out, through its own\n"
        "  mixer and filters.\n"
        "- Put a name with spaces in quotes: NSF2WAV \"my song.nsf\" \"my song.wav\"\n"
        "- NSF2WAV <song.nsf> alone (or an NSF dropped on the program) writes song.wav\n"
        "  beside it.\n";
    const std::string usage =
        start +
        "- --track N plays track N (from 1 to the file's track count); by default the\n"
        "  track the file starts with.\n"
        "- --seconds S renders S seconds (up to 3600). By default the track plays until\n"
        "  3 seconds of silence, which are left out, or for at most 5 minutes.\n"
        "- --fade S fades a track that is cut off out over its last S seconds (default\n"
        "  3, 0 for none, up to 60). A track that ends in silence is not faded.\n"
        "- Expansion sound chips (VRC6, FDS, ...) are not played: a file that asks for\n"
        "  them plays without them, and NSF2WAV says so.\n"
        "- --help (or -h) prints this text; --version prints the version.\n\n";
    const std::string brief =
        start + "- NSF2WAV --help shows all of it: every option and what it does.\n\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"--help"}, {"-h"}, {"song.nsf", "out.wav", "--help"}}) {
        const RunResult result = run(args);
        if (args.empty()) {
            EXPECT_EQ(brief, result.out);
        } else if (testTarget().windows) {
            EXPECT_NE(std::string::npos, result.out.find("--help (or -h or /?) prints this"));
        } else {
            EXPECT_EQ(usage, result.out);
        }
        for (size_t start = 0, end; start < result.out.size(); start = end + 1) {
            end = result.out.find('\n', start);
            EXPECT_LE(std::min(end, result.out.size()) - start, 79u);
        }
        EXPECT_EQ(0, result.exitStatus);
    }
    if (testTarget().windows) {
        EXPECT_EQ(usage.size() + 6, run({"/?"}).out.size()); // " or /?", nothing else
    }
    const RunResult version = run({"--version"});
    EXPECT_EQ(std::string("NSF2WAV ") + KEXO_VERSION + " (KEXO tools)\n", version.out);
    EXPECT_EQ(0, version.exitStatus);
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
