// Fuzzes the converter's image assembly: any three header texts and any
// length of the ROM's sample region, on a template of any content.
// Input: three length bytes, two bytes of region length, a filler byte,
// then the bytes that the texts and the region are cut from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../converter/nsf_image.h"

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Takes `count` bytes from the input, or as many as are left.
std::string take(const uint8_t *&data, size_t &size, size_t count)
{
    if (count > size)
        count = size;
    std::string taken(reinterpret_cast<const char *>(data), count);
    data += count;
    size -= count;
    return taken;
}

// The length of the UTF-8 character at `at`, by decoding it: 0 when the bytes
// there are no well-formed character (overlong, a surrogate, past U+10FFFF,
// cut short).
size_t characterLength(const std::string &text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isUtf8(const std::string &text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = characterLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    const size_t lengths[3] = {data[0], data[1], data[2]};
    const size_t regionLength = (static_cast<size_t>(data[3]) << 8 | data[4]) % 16384;
    const uint8_t filler = data[5];
    data += 6;
    size -= 6;

    std::string texts[3];
    for (int i = 0; i < 3; ++i)
        texts[i] = take(data, size, lengths[i]);
    std::vector<uint8_t> region(regionLength);
    for (size_t i = 0; i < regionLength; ++i)
        region[i] = static_cast<uint8_t>(i < size ? data[i] : i * 3 + filler);

    static std::vector<uint8_t> templ = [] {
        std::vector<uint8_t> bytes(kNsfImageSize);
        for (size_t i = 0; i < kNsfImageSize; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        return bytes;
    }();
    static NsfImage image;
    std::memcpy(image.bytes, templ.data(), kNsfImageSize);

    // The texts as a C program gets them: up to their first NUL.
    std::vector<char> buffers[3];
    for (int i = 0; i < 3; ++i) {
        buffers[i].assign(texts[i].begin(), texts[i].end());
        buffers[i].push_back('\0');
    }
    setHeaderTexts(image, buffers[0].data(), buffers[1].data(), buffers[2].data());
    placeSampleRegion(image, region.data(), region.size());

    // The image it must be: the template, each field cleared and holding its
    // text cut to fit 31 bytes (a UTF-8 text after its last whole character
    // that fits, any other text at 31), the region's first 14063 bytes at
    // 18816.
    static std::vector<uint8_t> expected;
    expected = templ;
    const size_t fields[3] = {kSongNameOffset, kArtistOffset, kCopyrightOffset};
    const size_t longest = kHeaderFieldSize - 1;
    for (int i = 0; i < 3; ++i) {
        const std::string text = texts[i].c_str();
        const std::string stored = buffers[i].data();
        check(text.compare(0, stored.size(), stored) == 0, "the stored text is the text's start");
        if (text.size() <= longest)
            check(stored == text, "a text that fits is kept whole");
        else if (isUtf8(text))
            check(isUtf8(stored) && stored.size() + characterLength(text, stored.size()) > longest,
                  "a UTF-8 text is cut after its last whole character within 31 bytes");
        else
            check(stored.size() == longest, "any other text is cut at 31 bytes");
        std::memset(&expected[fields[i]], 0, kHeaderFieldSize);
        std::memcpy(&expected[fields[i]], stored.data(), stored.size());
    }
    const size_t copied = regionLength < kSampleRegionSize ? regionLength : kSampleRegionSize;
    // cppcheck-suppress knownConditionTrueFalse
    if (copied > 0)
        std::memcpy(&expected[kSampleRegionOffset], region.data(), copied);
    check(std::memcmp(image.bytes, expected.data(), kNsfImageSize) == 0,
          "image differs from template + texts + region");
    return 0;
}
