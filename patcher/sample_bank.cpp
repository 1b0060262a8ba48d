/*
 * Lays samples back to back: the running total gives each new sample its offset and, at closing,
 * the end entry's. Add, check, close and patch in that order, because patching relies on the
 * stored offsets and checks no bounds.
 */
#include "sample_bank.h"

void initBank(SampleBank &bank)
{
    for (SampleEntry &entry : bank.entries)
        entry = SampleEntry();
    bank.sampleCount = 0;
    bank.total = 0;
}

const SampleEntry *addSample(SampleBank &bank, const char *name, uint64_t size)
{
    if (bank.sampleCount >= kBankSampleCount)
        return nullptr;
    SampleEntry &entry = bank.entries[bank.sampleCount++];
    entry.name = name;
    entry.offset = bank.total;
    entry.size = size;
    // Saturate rather than wrap, so that huge samples never add up to a small bank.
    bank.total = size > UINT64_MAX - bank.total ? UINT64_MAX : bank.total + size;
    return &entry;
}

bool checkBank(const SampleBank &bank, uint64_t &excess)
{
    excess = bank.total > kBankBytes ? bank.total - kBankBytes : 0;
    return bank.total <= kBankBytes;
}

void closeBank(SampleBank &bank)
{
    // At most 63 samples are counted, so this place exists; it stays uncounted, and a later
    // addSample() would overwrite it.
    SampleEntry &end = bank.entries[bank.sampleCount];
    end = SampleEntry();
    end.offset = bank.total;
}

uint8_t addressByte(uint64_t offset)
{
    // Offset 0 gives 51520 >> 6 = 805, low byte 37; offset 100 gives 806, so 38.
    return static_cast<uint8_t>(((static_cast<uint32_t>(offset) + kSampleDataCpuOffset) >> 6) &
                                0xFF);
}

uint64_t romSizeNeeded(const SampleBank &bank)
{
    return kSampleDataOffset + bank.total;
}

long patchImage(const SampleBank &bank, uint8_t *rom, SampleReader read, void *context)
{
    for (size_t j = 0; j <= bank.sampleCount; ++j)
        rom[kAddressTableOffset + j] = addressByte(bank.entries[j].offset);
    for (size_t j = 0; j < bank.sampleCount; ++j) {
        const SampleEntry &entry = bank.entries[j];
        // On failure the table and earlier samples are already in `rom`.
        if (!read(entry, rom + kSampleDataOffset + entry.offset, context))
            return static_cast<long>(j);
    }
    return -1;
}
