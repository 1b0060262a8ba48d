// Sound in and out for WAV2DMC: decoding a sound file (libsndfile) to mono,
// resampling it (libsamplerate's medium sinc converter) and writing the
// 16-bit WAV preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Sound {
    std::vector<float> samples; // mono: the channels' average, full scale 1.0
    double rate = 0;            // frames per second
    int channels = 0;
    std::string format;         // such as "WAV (Microsoft), Signed 16 bit PCM"
};

// What a sound file's header says of its length, before anything is decoded.
// Not known when the file cannot be opened or its format does not say.
struct SoundLength {
    bool known = false;
    size_t frames = 0;
    double rate = 0;
};

SoundLength soundLength(const std::vector<uint8_t> &file);

// A sound file read a piece at a time: its size, and `read`, which copies
// up to `count` bytes from `offset` (never past the size) to `destination`
// and says how many it copied (fewer only when reading fails).
struct ByteSource {
    uint64_t size = 0;
    size_t (*read)(void *user, uint64_t offset, void *destination, size_t count) = nullptr;
    void *user = nullptr;
};

// The same as soundLength of the file's bytes, from the few of them the
// header takes: a file too long to use is judged without being read whole.
SoundLength soundLength(const ByteSource &source);

enum class DecodeResult {
    ok,
    notDecodable, // `error` says why
    notRecognised, // no format the library reads begins so
    noMemory,
    tooLong,      // longer than `longestSeconds`: decoding stopped after `frame` frames
    notFinite,    // a value that is not a number (NaN, an infinity) at frame `frame`
};

// Decodes a whole sound file held in memory, block by block, to mono. It
// stops as soon as the frames read last longer than `longestSeconds` at the
// file's rate, so that a short file that unpacks to hours (a header that
// leaves the length unknown, constant blocks) takes no more than that. On a
// failure `sound` holds no samples.
DecodeResult decodeSound(const std::vector<uint8_t> &file, Sound &sound, std::string &error,
                         double longestSeconds = 1e30, size_t *frame = nullptr);

// Whether this build of libsndfile reads MP3, and whether a file's bytes
// look like one (an ID3 tag, or an MPEG audio frame at the start).
bool readsMp3();
bool looksLikeMp3(const std::vector<uint8_t> &file);

// Whether a file name's extension (lower-case, without its dot) is one a
// sound format uses: those of the formats this build reads, and wav, aif,
// aiff, flac, ogg, opus, mp3 and the like whatever the build.
bool isSoundExtension(const std::string &extension);

// Whether a file's first bytes are the mark a sound format begins with
// (RIFF WAVE, AIFF, FLAC, Ogg, an ID3 tag, ...): a sample, raw DMC bytes,
// has none. Twelve bytes are enough.
bool beginsAsSound(const uint8_t *head, size_t length);

// The sound formats this build of libsndfile reads, by their short names
// ("WAV, AIFF, AU, ..."), for the usage.
std::string readableFormats();

// libsamplerate's band-limited converters that the project uses. WAV2DMC
// takes the medium one: it keeps 90% of the band, everything the NES's own
// output filter passes, and its noise (121 dB down) is some 100 dB below the
// DMC's own. The best one (145 dB, 97%) is for the quality benchmark only and
// is not built into the libraries the project compiles itself.
enum class Resampler { sincMedium, sincBest };

// Whether the resampler takes the ratio of these two rates.
bool resamplerTakes(double fromRate, double toRate);

// Band-limited resampling to `rate`. False, with `error`, when the library
// refuses (a ratio beyond 256, or a converter it was built without).
bool resampleTo(const Sound &sound, double rate, std::vector<float> &resampled,
                std::string &error, Resampler resampler = Resampler::sincMedium);

// A mono 16-bit PCM WAV file of `samples` at `rate` Hz.
std::vector<uint8_t> previewWav(const std::vector<int16_t> &samples, int rate);
