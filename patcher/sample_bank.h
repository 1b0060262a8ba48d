// The sample bank of DCM2KEXO: the table of samples with their running
// offsets, the bank's size limit, and how the bank is laid into the tracker
// ROM's sample area. Everything here works on memory; reading the sample
// bytes is left to a caller-supplied function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../common/rules.h"

constexpr size_t kTablePlaces = kBankSampleCount + 1; // address table entries, one the end entry
constexpr size_t kAddressTableOffset = 51472;         // ROM file offset of the table
constexpr size_t kSampleDataOffset = 51536;           // ROM file offset of sample 0

// The file runs 16 bytes ahead of the CPU address space here: file offset
// 51536 + o is CPU address $C940 + o.
constexpr uint32_t kSampleDataCpuOffset = 51520;

struct SampleEntry {
    std::string name;    // the path as listed, as UTF-8
    uint64_t offset = 0; // from the start of the sample data
    uint64_t size = 0;
};

struct SampleBank {
    SampleEntry entries[kTablePlaces];
    size_t sampleCount = 0; // entries before the end entry
    uint64_t total = 0;     // sum of the sizes: where the next sample would start
};

// Starts an empty bank.
void initBank(SampleBank &bank);

// Records a sample at the current bank total and adds its size to the total.
// Returns the stored entry, or nullptr when the bank already holds
// kBankSampleCount samples (nothing is changed then).
const SampleEntry *addSample(SampleBank &bank, const char *name, uint64_t size);

// Accepted when the total is at most kBankBytes; otherwise false, with the
// number of bytes over the limit in `excess`.
bool checkBank(const SampleBank &bank, uint64_t &excess);

// Adds the end entry, whose offset is the bank total. Only for an accepted bank.
void closeBank(SampleBank &bank);

// The address-table byte for a sample at `offset`: the DMC address register
// value of the 64-byte boundary at or below the sample's first byte.
uint8_t addressByte(uint64_t offset);

// The shortest ROM image that holds the address table and the data of an
// accepted bank (whose total is at most kBankBytes).
uint64_t romSizeNeeded(const SampleBank &bank);

// Reads exactly `entry.size` bytes of a sample into `destination`; false when
// the sample cannot be opened or yields fewer bytes.
using SampleReader = bool (*)(const SampleEntry &entry, uint8_t *destination, void *context);

// Writes the address byte of every entry (the end entry included) at 51472 + j,
// then reads each sample's bytes to 51536 + its offset. The bank must be
// closed and the image at least romSizeNeeded() long. Returns the index of the
// sample that could not be read, or -1 when all were copied.
long patchImage(const SampleBank &bank, uint8_t *rom, SampleReader read, void *context);
