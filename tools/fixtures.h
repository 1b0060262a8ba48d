// Synthetic stand-ins for the tracker's files, made by this project itself:
// an NSF template with a tiny player of our own, save files, ROM images with a
// sample set, and DPCM samples. Used by the examples and by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Bytes that differ from place to place and from seed to seed, so that a
// byte copied to the wrong place shows.
Bytes patternBytes(size_t size, uint32_t seed);

// A 32896-byte NSF v1 template: 8 songs, load $8000, a player at $8000 that
// loops the first sample of the sample set at $C900 on the DMC channel, and
// a sample set of its own there (one 64-byte sample). Every other byte is a
// pattern, the header's unused bytes excepted.
Bytes makeTemplate();

// Where the player lives in the template, and what it is.
constexpr uint16_t kPlayerInitAddress = 0x8000;
constexpr uint16_t kPlayerPlayAddress = 0x8034;

// An 8192-byte save file.
Bytes makeSave(uint32_t seed = 0x5a5e);

// A ROM image of `size` bytes: an iNES header and a pattern.
Bytes makeRom(size_t size, uint32_t seed = 0x0e5);

// Lays a sample set at `areaOffset`: the 64-byte address table (DMC address
// register values, one per sample and one for the end) and the samples
// back to back from areaOffset + 64, as the tracker reads them.
void placeSampleSet(Bytes &rom, size_t areaOffset, const std::vector<Bytes> &samples);

// File offset of the sample area that KEXO2NSF copies into the NSF.
constexpr size_t kConverterRomArea = 117008;
// The size of a ROM image with a 16-byte header and 128 KiB of program.
constexpr size_t kExampleRomSize = 131088;

// A clear tone at the DMC's fastest rate: 16 steps up, 16 down.
Bytes toneSample(size_t size);
// Almost nothing: the output level steps up and down by one.
Bytes quietSample(size_t size);

// A 16-bit mono WAV file at 44100 Hz of exactly these frames, or of
// `values` (full scale 1, clipped there).
Bytes monoWav(const std::vector<int16_t> &frames);
Bytes monoWav(const std::vector<double> &values);

// A 16-bit mono WAV file at 44100 Hz: `seconds` of a 220 Hz tone with its
// third harmonic, a sound for WAV2DMC.
Bytes toneWav(double seconds);

// The drums of the example kit, as 16-bit mono WAV files at 44100 Hz of our
// own making: each a hit with the tail a recording has, ringing down into a
// faint noise floor.
enum class Drum { kick, snare, hat, tom };
Bytes drumWav(Drum drum);

bool writeBytes(const std::string &path, const Bytes &bytes);
bool readBytes(const std::string &path, Bytes &bytes);
