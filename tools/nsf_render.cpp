// nsf-render: prints an NSF file's header texts and track count, and renders
// one track to a 16-bit stereo WAV file, so that what the tools made can be
// heard. Plays through Game_Music_Emu.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gme/gme.h>

static const int kSampleRate = 44100;

// Shifting the low byte out first makes the file little-endian, as WAV needs, whatever the host's
// byte order: 0x01020304 is written as 04 03 02 01.
static void put32(FILE *file, uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value),
                                    static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}

static void put16(FILE *file, uint16_t value)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(value),
                                    static_cast<unsigned char>(value >> 8)};
    std::fwrite(bytes, 1, 2, file);
}

static bool writeWav(const char *path, const std::vector<short> &samples)
{
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    // The vector holds left and right samples interleaved, two bytes each, so one second is 88200
    // shorts or 176400 bytes.
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size leaves out its own eight leading bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36.
    put32(file, 36 + dataSize);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(file, 16);
    put16(file, 1); // PCM
    put16(file, 2); // stereo
    put32(file, kSampleRate);
    put32(file, kSampleRate * 4);
    put16(file, 4);
    put16(file, 16);
    std::fwrite("data", 1, 4, file);
    put32(file, dataSize);
    for (short sample : samples)
        put16(file, static_cast<uint16_t>(sample));
    // The stream's error flag stays set once a write fails, so one check here covers the put16 and
    // put32 calls. The close comes first in the return so that it happens even after a failed
    // write, and it can itself fail while flushing.
    const bool written = !std::ferror(file);
    return (std::fclose(file) == 0) && written;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::printf("usage: nsf-render <file.nsf> [<out.wav> [<track> [<seconds>]]]\n");
        return 2;
    }
    Music_Emu *emu = nullptr;
    if (gme_err_t error = gme_open_file(argv[1], &emu, kSampleRate)) {
        std::printf("nsf-render: %s: %s\n", argv[1], error);
        return 1;
    }
    gme_info_t *info = nullptr;
    gme_track_info(emu, &info, 0);
    std::printf("title:     %s\nauthor:    %s\ncopyright: %s\ntracks:    %d\n", info->game,
                info->author, info->copyright, gme_track_count(emu));
    gme_free_info(info);
    if (argc < 3) {
        gme_delete(emu);
        return 0;
    }

    // Tracks count from 1 on the command line but from 0 in the library, hence the subtraction at
    // gme_start_track.
    const int track = argc > 3 ? std::atoi(argv[3]) : 1;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 5;
    std::vector<short> samples(static_cast<size_t>(kSampleRate) * 2 * seconds);
    gme_err_t error = gme_start_track(emu, track - 1);
    // The count passed to gme_play is in shorts over both channels, not in stereo frames: 441000
    // for the default five seconds.
    if (error == nullptr)
        error = gme_play(emu, static_cast<int>(samples.size()), samples.data());
    gme_delete(emu);
    if (error != nullptr) {
        std::printf("nsf-render: track %d: %s\n", track, error);
        return 1;
    }
    // The sum is a double because one full-scale square is already about 1.07e9, so a few would
    // overflow an int.
    double energy = 0;
    for (short sample : samples)
        energy += static_cast<double>(sample) * sample;
    if (!writeWav(argv[2], samples)) {
        std::printf("nsf-render: could not write %s\n", argv[2]);
        return 1;
    }
    std::printf("rendered track %d, %d s, RMS %.1f, to %s\n", track, seconds,
                std::sqrt(energy / static_cast<double>(samples.size())), argv[2]);
    return 0;
}
