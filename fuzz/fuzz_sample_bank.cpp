// Fuzzes the sample-list reader, the bank and the patch of an in-memory ROM
// image. Input: two bytes choosing the ROM's size, then the sample list.
// Sample sizes and bytes are derived from the names, so no files are needed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../patcher/sample_bank.h"
#include "../patcher/sample_list.h"

namespace {

uint32_t hashOf(const char *text)
{
    uint32_t hash = 2166136261u;
    for (; *text != '\0'; ++text)
        hash = (hash ^ static_cast<uint8_t>(*text)) * 16777619u;
    return hash;
}

uint8_t sampleByte(const SampleEntry &entry, uint64_t k)
{
    return static_cast<uint8_t>(hashOf(entry.name.c_str()) + k * 7);
}

bool fakeRead(const SampleEntry &entry, uint8_t *destination, void *)
{
    for (uint64_t k = 0; k < entry.size; ++k)
        destination[k] = sampleByte(entry, k);
    return true;
}

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // From 20336 bytes (too short for any table) to 85871 (more than enough).
    const size_t romSize = 51536 - 31200 + (static_cast<size_t>(data[0]) << 8 | data[1]);
    const std::string listText(reinterpret_cast<const char *>(data + 2), size - 2);

    // An empty list is an empty file.
    static char none = 0;
    FILE *list = listText.empty() ? fmemopen(&none, 1, "r")
                                  : fmemopen(const_cast<char *>(listText.data()), listText.size(), "r");
    if (list == nullptr)
        return 0;
    if (listText.empty())
        std::fgetc(list); // consume the one byte fmemopen needs: the list is empty
    static SampleBank bank;
    initBank(bank);
    std::string rejoined;
    char piece[kListPieceLength + 1];
    size_t length;
    bool refused = false;
    bool firstPiece = true;
    while (!refused && (length = readListPiece(list, piece, firstPiece)) > 0) {
        firstPiece = false;
        check(length <= kListPieceLength, "piece longer than 127");
        check(std::memchr(piece, '\n', length) == nullptr || piece[length - 1] == '\n',
              "newline inside a piece");
        check(piece[length] == '\0', "piece not terminated");
        rejoined.append(piece, length);
        if (std::memchr(piece, '\0', length) != nullptr) {
            refused = true; // a NUL: the run stops, nothing is written
            break;
        }
        if (piece[length - 1] == '\n')
            piece[length - 1] = '\0';
        const uint64_t before = bank.total;
        const uint64_t sampleSize = hashOf(piece) % 4 == 0 ? 0 : hashOf(piece) % 700;
        const SampleEntry *entry = addSample(bank, piece, sampleSize);
        if (entry == nullptr) {
            check(bank.sampleCount == kBankSampleCount, "refused before the table was full");
            refused = true;
            break;
        }
        check(entry->offset == before && bank.total == before + sampleSize, "offsets back to back");
        check(entry->name == piece, "name kept");
    }
    std::fclose(list);
    // A byte-order mark at the very start is skipped; nothing else is lost.
    const bool marked = listText.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (!refused)
        check(rejoined == (marked ? listText.substr(3) : listText), "pieces rejoin to the list");

    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> bytes(51536 + 65536);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
        return bytes;
    }();
    const std::vector<uint8_t> original(pattern.begin(), pattern.begin() + romSize);
    std::vector<uint8_t> rom = original;
    uint64_t excess = 0;
    const bool accepted = !refused && checkBank(bank, excess);
    check(refused || accepted == (bank.total <= kBankBytes), "limit");
    check(refused || accepted || excess == bank.total - kBankBytes, "excess");
    if (!accepted || rom.size() < romSizeNeeded(bank)) {
        check(rom == original, "a refused bank writes nothing");
        return 0;
    }
    closeBank(bank);
    check(patchImage(bank, rom.data(), fakeRead, nullptr) == -1, "all samples copied");

    // The image it must be: the original with one address byte per entry,
    // ((offset + 51520) >> 6) & 0xFF, and each sample at 51536 + its offset.
    std::vector<uint8_t> expected = original;
    for (size_t j = 0; j <= bank.sampleCount; ++j) {
        const uint32_t offset = static_cast<uint32_t>(bank.entries[j].offset);
        expected[kAddressTableOffset + j] = static_cast<uint8_t>(((offset + 51520u) >> 6) & 0xFF);
    }
    for (size_t j = 0; j < bank.sampleCount; ++j) {
        const SampleEntry &entry = bank.entries[j];
        for (uint64_t k = 0; k < entry.size; ++k)
            expected[kSampleDataOffset + entry.offset + k] = sampleByte(entry, k);
    }
    check(rom.size() == original.size(), "length kept");
    check(rom == expected, "patched image differs from table + samples + original bytes");
    return 0;
}
