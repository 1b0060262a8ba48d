/*
 * Checks how samples are laid out back to back in a bank of limited size and how that bank is
 * patched into a ROM image. A bank that is to be patched goes through a fixed order of calls:
 * initBank, addSample for each sample, closeBank for the end entry, then romSizeNeeded and
 * patchImage. Expected offsets and table bytes are written as literals, so a mistake in the bank's
 * arithmetic cannot cancel itself out. Sample contents come from memory through a read callback,
 * which lets a test make a read fail without any file.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../patcher/sample_bank.h"
#include "../tools/fixtures.h"

namespace {

TEST(AddressByte, SelectsTheBoundaryAtOrBelowTheFirstByte)
{
    // The byte rises by one for each 64 bytes of offset, from 0x25: offset 292 lies in step 4, so
    // it gives 0x29. The last two cases sit on either side of the end of a full bank.
    const struct {
        uint64_t offset;
        uint8_t byte;
    } cases[] = {{0, 0x25}, {63, 0x25}, {64, 0x26}, {100, 0x26}, {192, 0x28},
                 {292, 0x29}, {13567, 0xF8}, {13568, 0xF9}};
    for (const auto &c : cases)
        EXPECT_EQ(c.byte, addressByte(c.offset)) << "offset " << c.offset;
}

TEST(SampleBank, OffsetsRunBackToBack)
{
    SampleBank bank;
    initBank(bank);
    const uint64_t sizes[] = {64, 128, 100, 0, 7};
    // The fourth sample is empty and takes no room, so the fifth starts at the same offset, 292.
    const uint64_t offsets[] = {0, 64, 192, 292, 292};
    for (size_t i = 0; i < 5; ++i) {
        const SampleEntry *entry = addSample(bank, ("s" + std::to_string(i)).c_str(), sizes[i]);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(offsets[i], entry->offset);
        EXPECT_EQ(sizes[i], entry->size);
        EXPECT_EQ("s" + std::to_string(i), entry->name);
    }
    EXPECT_EQ(299u, bank.total);
    closeBank(bank);
    // Closing stores the total as the offset of the entry after the last sample, here index 5,
    // which marks where the data ends.
    EXPECT_EQ(299u, bank.entries[5].offset);
}

TEST(SampleBank, HoldsSixtyThreeSamplesAndRefusesTheSixtyFourth)
{
    SampleBank bank;
    initBank(bank);
    for (size_t i = 0; i < 63; ++i)
        ASSERT_NE(nullptr, addSample(bank, "x", 1)) << "sample " << i + 1;
    // The refused call must leave the count and the total as they were, which the next two checks
    // confirm.
    EXPECT_EQ(nullptr, addSample(bank, "x", 1));
    EXPECT_EQ(63u, bank.sampleCount);
    EXPECT_EQ(63u, bank.total);
}

TEST(SampleBank, CheckComparesTheTrueTotal)
{
    const struct {
        std::vector<uint64_t> sizes;
        bool accepted;
        uint64_t excess;
    } cases[] = {
        {{}, true, 0},
        {{13568}, true, 0},
        {{13000, 568}, true, 0},
        {{13569}, false, 1},
        {{1ull << 31}, false, (1ull << 31) - 13568},
        {{3221225472ull}, false, 3221211904ull},
        {{(1ull << 32) + 100}, false, (1ull << 32) + 100 - 13568},
        // Sizes that would wrap to 100 bytes in 32 bits.
        {{1ull << 31, 1ull << 31, 100}, false, (1ull << 32) + 100 - 13568},
        // Sizes that would wrap even in 64 bits saturate instead.
        {{UINT64_MAX, UINT64_MAX, 5}, false, UINT64_MAX - 13568},
    };
    for (const auto &c : cases) {
        SampleBank bank;
        initBank(bank);
        for (uint64_t size : c.sizes)
            addSample(bank, "s", size);
        // 99 is no case's expected excess, so an accepted bank passes only if checkBank itself
        // stores 0.
        uint64_t excess = 99;
        EXPECT_EQ(c.accepted, checkBank(bank, excess)) << "total " << bank.total;
        EXPECT_EQ(c.excess, excess) << "total " << bank.total;
    }
}

TEST(SampleBank, NameHoldsAListPieceConvertedToUtf8)
{
    SampleBank bank;
    initBank(bank);
    // 127 characters of a code page, each three bytes in UTF-8 (such as the
    // euro sign of Windows-1252), are kept whole, and so is any longer name.
    std::string euros;
    // The name comes to 381 bytes, so room for 127 one-byte characters would cut it.
    for (int i = 0; i < 127; ++i)
        euros += "\xE2\x82\xAC";
    EXPECT_EQ(euros, addSample(bank, euros.c_str(), 1)->name);
    EXPECT_EQ(euros + "more", addSample(bank, (euros + "more").c_str(), 1)->name);
}

// Hands out the bytes of samples kept in memory by name; a name not in the
// map cannot be read.
struct MemorySamples {
    std::map<std::string, Bytes> files;
};

bool readFromMemory(const SampleEntry &entry, uint8_t *destination, void *context)
{
    const auto &files = static_cast<MemorySamples *>(context)->files;
    const auto found = files.find(entry.name);
    // A file longer than the entry is accepted and only entry.size bytes are copied; a shorter one
    // fails before the destination is touched.
    if (found == files.end() || found->second.size() < entry.size)
        return false;
    std::copy(found->second.begin(), found->second.begin() + entry.size, destination);
    return true;
}

TEST(PatchImage, WritesTableAndDataAndNothingElse)
{
    MemorySamples samples;
    samples.files = {{"a", patternBytes(64, 1)}, {"b", patternBytes(128, 2)},
                     {"empty", Bytes()}, {"c", patternBytes(100, 3)}};
    const char *order[] = {"a", "b", "empty", "c", "a"};

    SampleBank bank;
    initBank(bank);
    for (const char *name : order)
        addSample(bank, name, samples.files[name].size());
    closeBank(bank);
    ASSERT_EQ(356u, bank.total);

    const Bytes original = patternBytes(romSizeNeeded(bank), 9);
    Bytes rom = original;
    // -1 means that every sample was read; a failure gives the index of the sample instead.
    EXPECT_EQ(-1, patchImage(bank, rom.data(), readFromMemory, &samples));

    Bytes expected = original;
    // The offsets 0, 64, 192, 192, 292 and the end 356, each divided by 64 and added to 0x25. The
    // empty sample shares its byte with the one after it.
    const uint8_t table[] = {0x25, 0x26, 0x28, 0x28, 0x29, 0x2A};
    std::copy(table, table + 6, expected.begin() + 51472);
    // The data starts 64 bytes after the table, which is room for 63 samples and the end entry.
    size_t at = 51536;
    for (const char *name : order) {
        std::copy(samples.files[name].begin(), samples.files[name].end(), expected.begin() + at);
        at += samples.files[name].size();
    }
    ASSERT_EQ(expected.size(), rom.size());
    for (size_t i = 0; i < rom.size(); ++i)
        ASSERT_EQ(expected[i], rom[i]) << "byte " << i;
}

TEST(PatchImage, EmptyBankWritesOnlyTheEndEntry)
{
    SampleBank bank;
    initBank(bank);
    closeBank(bank);
    const Bytes original = patternBytes(60000, 4);
    Bytes rom = original;
    EXPECT_EQ(-1, patchImage(bank, rom.data(), readFromMemory, nullptr));
    Bytes expected = original;
    expected[51472] = 0x25;
    EXPECT_TRUE(rom == expected);
}

TEST(PatchImage, ReportsTheSampleThatCannotBeRead)
{
    MemorySamples samples;
    samples.files = {{"a", patternBytes(10, 1)}, {"short", patternBytes(5, 2)}};
    SampleBank bank;
    initBank(bank);
    addSample(bank, "a", 10);
    addSample(bank, "short", 6); // the file yields one byte fewer than measured
    closeBank(bank);
    Bytes rom(romSizeNeeded(bank));
    // Index 1 is "short": its 5 bytes cannot fill the 6 that the bank recorded.
    EXPECT_EQ(1, patchImage(bank, rom.data(), readFromMemory, &samples));
}

} // namespace
