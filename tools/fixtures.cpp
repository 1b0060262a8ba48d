#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

Bytes patternBytes(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

namespace {

void put16(Bytes &bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putText(Bytes &bytes, size_t at, const char *text)
{
    std::memcpy(&bytes[at], text, std::strlen(text) + 1);
}

// The player: INIT at $8000 starts the first sample of the set at $C900,
// looping, at the fastest rate; PLAY at $8034 has nothing to do.
const uint8_t kPlayer[] = {
    0xA9, 0x00,       // 8000 lda #$00
    0x8D, 0x15, 0x40, // 8002 sta $4015   DMC off while it is set up
    0xA9, 0x4F,       // 8005 lda #$4F
    0x8D, 0x10, 0x40, // 8007 sta $4010   loop, rate 15 (fastest), no IRQ
    0xA9, 0x40,       // 800A lda #$40
    0x8D, 0x11, 0x40, // 800C sta $4011   output level to the middle
    0xAD, 0x00, 0xC9, // 800F lda $C900   table entry 0: where sample 0 starts
    0x8D, 0x12, 0x40, // 8012 sta $4012   sample address = $C000 + 64 * entry
    0xAD, 0x01, 0xC9, // 8015 lda $C901   entry 1: where the next one starts
    0x38,             // 8018 sec
    0xED, 0x00, 0xC9, // 8019 sbc $C900   sample length in 64-byte units
    0xC9, 0x40,       // 801C cmp #$40
    0x90, 0x04,       // 801E bcc $8024   below 64 units: compute the length
    0xA9, 0xFF,       // 8020 lda #$FF    else the longest the DMC can play
    0xD0, 0x07,       // 8022 bne $802B
    0x0A,             // 8024 asl a       units * 4 ...
    0x0A,             // 8025 asl a
    0xF0, 0x03,       // 8026 beq $802B   (an empty sample plays one byte)
    0x38,             // 8028 sec
    0xE9, 0x01,       // 8029 sbc #$01    ... - 1: (value * 16 + 1) bytes
    0x8D, 0x13, 0x40, // 802B sta $4013   sample length
    0xA9, 0x10,       // 802E lda #$10
    0x8D, 0x15, 0x40, // 8030 sta $4015   start the DMC
    0x60,             // 8033 rts
    0x60,             // 8034 rts         PLAY: the DMC loops by itself
};

} // namespace

Bytes makeTemplate()
{
    Bytes image = patternBytes(32896, 0x7e1);
    // NSF v1 header.
    std::memset(image.data(), 0, 128);
    std::memcpy(image.data(), "NESM\x1A", 5);
    image[5] = 1;     // version
    image[6] = 8;     // songs
    image[7] = 1;     // first song
    put16(image, 8, 0x8000);
    put16(image, 10, kPlayerInitAddress);
    put16(image, 12, kPlayerPlayAddress);
    // Texts that KEXO2NSF must replace whole; the bytes after each terminator
    // are not zero, so a field that is not cleared shows.
    std::memset(&image[14], 0x2A, 96);
    putText(image, 14, "TEMPLATE SONG");
    putText(image, 46, "TEMPLATE ARTIST");
    putText(image, 78, "TEMPLATE COPYRIGHT");
    put16(image, 0x6E, 16639); // NTSC play rate in microseconds
    put16(image, 0x78, 19997); // PAL play rate
    // 0x70-0x77 stay zero: no bank switching; 0x7A-0x7F: NTSC, no extra chips.

    std::memcpy(&image[128], kPlayer, sizeof kPlayer);

    // The template's own sample set at $C900 (image offset 18816): one
    // 64-byte sample of a higher, softer tone than the example ROM's.
    const size_t area = 18816;
    const std::vector<Bytes> samples = {Bytes(64, 0xF0)};
    Bytes region(image.begin() + area, image.end());
    placeSampleSet(region, 0, samples);
    std::copy(region.begin(), region.end(), image.begin() + area);
    return image;
}

Bytes makeSave(uint32_t seed)
{
    return patternBytes(8192, seed);
}

Bytes makeRom(size_t size, uint32_t seed)
{
    Bytes rom = patternBytes(size, seed);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 8, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(header, header + (size < 16 ? size : 16), rom.begin());
    return rom;
}

void placeSampleSet(Bytes &rom, size_t areaOffset, const std::vector<Bytes> &samples)
{
    // Sample data at areaOffset + 64 is CPU address $C940; the table holds
    // DMC address values, $C000 + 64 * value.
    uint32_t offset = 0;
    for (size_t j = 0; j <= samples.size(); ++j) {
        rom[areaOffset + j] = static_cast<uint8_t>(((offset + 0xC940u) >> 6) & 0xFF);
        if (j < samples.size()) {
            std::copy(samples[j].begin(), samples[j].end(),
                      rom.begin() + static_cast<std::ptrdiff_t>(areaOffset + 64 + offset));
            offset += static_cast<uint32_t>(samples[j].size());
        }
    }
}

Bytes monoWav(const std::vector<int16_t> &frames)
{
    const uint32_t rate = 44100;
    const uint32_t count = static_cast<uint32_t>(frames.size());
    Bytes wav;
    auto put = [&wav](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto text = [&wav](const char *four) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<uint8_t>(four[i]));
    };
    text("RIFF");
    put(36 + count * 2, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    text("data");
    put(count * 2, 4);
    for (int16_t frame : frames)
        put(static_cast<uint16_t>(frame), 2);
    return wav;
}

Bytes monoWav(const std::vector<double> &values)
{
    std::vector<int16_t> frames;
    frames.reserve(values.size());
    for (double value : values) {
        const double clipped = std::max(-1.0, std::min(1.0, value));
        frames.push_back(static_cast<int16_t>(std::lround(clipped * 32767)));
    }
    return monoWav(frames);
}

Bytes toneWav(double seconds)
{
    const uint32_t rate = 44100;
    std::vector<double> values(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < values.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        values[i] = 0.6 * std::sin(2 * M_PI * 220 * t) + 0.25 * std::sin(2 * M_PI * 660 * t);
    }
    return monoWav(values);
}

Bytes drumWav(Drum drum)
{
    const double rate = 44100;
    // The length, the body's pitch from its attack down to where it settles
    // (0 for none), how long the body and the noise ring, and how much of
    // each there is.
    struct Voice {
        double seconds, attackHz, settleHz, bodyDecay, noiseDecay, body, noise;
    };
    const Voice voice = drum == Drum::kick    ? Voice{1.2, 160, 50, 0.22, 0.01, 0.95, 0.1}
                        : drum == Drum::snare ? Voice{1.0, 240, 180, 0.07, 0.13, 0.45, 0.55}
                        : drum == Drum::hat   ? Voice{0.6, 0, 0, 1, 0.045, 0, 0.8}
                                              : Voice{1.4, 150, 95, 0.32, 0.03, 0.9, 0.15};
    uint32_t state = 1 + static_cast<uint32_t>(drum);
    const auto noise = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1;
    };
    // 12 ms before the hit, as a recording starts; a floor 66 dB down after.
    const size_t before = static_cast<size_t>(0.012 * rate);
    std::vector<double> values(static_cast<size_t>(voice.seconds * rate));
    double phase = 0;
    double previous = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double floor = 0.0005 * noise();
        if (i < before) {
            values[i] = floor;
            continue;
        }
        const double t = static_cast<double>(i - before) / rate;
        const double hz =
            voice.settleHz + (voice.attackHz - voice.settleHz) * std::exp(-t / 0.03);
        phase += 2 * M_PI * hz / rate;
        // The hat's noise is differenced: its energy lies high, as a cymbal's does.
        const double white = noise();
        const double hiss = drum == Drum::hat ? (white - previous) / 2 : white;
        previous = white;
        values[i] = voice.body * std::exp(-t / voice.bodyDecay) * std::sin(phase) +
                    voice.noise * std::exp(-t / voice.noiseDecay) * hiss + floor;
    }
    return monoWav(values);
}

Bytes toneSample(size_t size)
{
    Bytes sample(size);
    for (size_t i = 0; i < size; ++i)
        sample[i] = (i % 4) < 2 ? 0xFF : 0x00;
    return sample;
}

Bytes quietSample(size_t size)
{
    return Bytes(size, 0x55);
}

bool writeBytes(const std::string &path, const Bytes &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return (std::fclose(file) == 0) && written;
}

bool readBytes(const std::string &path, Bytes &bytes)
{
    bytes.clear();
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}
