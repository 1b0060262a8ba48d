// The sample bank of DCM2KEXO: the table of samples with their running
// offsets, the bank's size limit, and how the bank is laid into the tracker
// ROM's sample area. Everything here works on memory; reading the sample
// bytes is left to a caller-supplied function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../common/rules.h"

constexpr uint64_t kMaxBankSize = kBankBytes;
constexpr size_t kTablePlaces = kBankSampleCount + 1; // address table entries in the ROM
constexpr size_t kMaxSamples = kBankSampleCount;      // one place is the end entry
constexpr size_t kAddressTableOffset = 51472;         // ROM file offset of the table
constexpr size_t kSampleDataOffset = 51536;           // ROM file offset of sample 0
constexpr size_t kSampleNameSize = kListPieceLength + 1; // a list piece and a NUL
// A piece read in a single- or double-byte code page takes at most three
// UTF-8 bytes per byte once converted.
constexpr size_t kSampleNameCapacity = 3 * (kSampleNameSize - 1) + 1;

// The file runs 16 bytes ahead of the CPU address space here: file offset
// 51536 + o is CPU address $C940 + o.
constexpr uint32_t kSampleDataCpuOffset = 51520;

struct SampleEntry {
    char name[kSampleNameCapacity]; // the path as listed, as UTF-8, zero-terminated
    uint64_t offset;                // from the start of the sample data
    uint64_t size;
};

struct SampleBank {
    SampleEntry entries[kTablePlaces];
    size_t sampleCount; // entries before the end entry
    uint64_t total;     // sum of the sizes: where the next sample would start
};

// Starts an empty bank.
void initBank(SampleBank &bank);

// Records a sample at the current bank total and adds its size to the total.
// Returns the stored entry, or nullptr when the bank already holds
// kMaxSamples samples (nothing is changed then).
const SampleEntry *addSample(SampleBank &bank, const char *name, uint64_t size);

// Accepted when the total is at most kMaxBankSize; otherwise false, with the
// number of bytes over the limit in `excess`.
bool checkBank(const SampleBank &bank, uint64_t &excess);

// Adds the end entry, whose offset is the bank total. Only for an accepted bank.
void closeBank(SampleBank &bank);

// The address-table byte for a sample at `offset`: the DMC address register
// value of the 64-byte boundary at or below the sample's first byte.
uint8_t addressByte(uint64_t offset);

// The shortest ROM image that holds the address table and the data of an
// accepted bank (whose total is at most kMaxBankSize).
uint64_t romSizeNeeded(const SampleBank &bank);

// Reads exactly `entry.size` bytes of a sample into `destination`; false when
// the sample cannot be opened or yields fewer bytes.
using SampleReader = bool (*)(const SampleEntry &entry, uint8_t *destination, void *context);

// Writes the address byte of every entry (the end entry included) at 51472 + j,
// then reads each sample's bytes to 51536 + its offset. The bank must be
// closed and the image at least romSizeNeeded() long. Returns the index of the
// sample that could not be read, or -1 when all were copied.
long patchImage(const SampleBank &bank, uint8_t *rom, SampleReader read, void *context);
