#include "nsf_image.h"

#include <cstring>

// The length of the UTF-8 character at `next`, or 0 when the bytes there are
// not one well-formed character (overlong forms, surrogates and values past
// U+10FFFF count as not well-formed).
static size_t utf8SequenceLength(const unsigned char *next)
{
    const unsigned char lead = next[0];
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (next[1] < low || next[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (next[i] < 0x80 || next[i] > 0xBF)
            return 0;
    return length;
}

// Where a text that is longer than `longest` bytes is cut: after the last
// whole character that fits when the text is valid UTF-8, so that no
// character is left in pieces; at `longest` bytes for any other text.
static size_t cutPoint(const char *text, size_t longest)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t cut = 0;
    size_t position = 0;
    while (bytes[position] != 0) {
        const size_t length = utf8SequenceLength(bytes + position);
        if (length == 0)
            return longest;
        position += length;
        if (position <= longest)
            cut = position;
    }
    return cut;
}

int32_t writeField(int32_t offset, char *text, uint8_t *image)
{
    const size_t longest = kHeaderTextLongest;
    if (std::strlen(text) > longest)
        text[cutPoint(text, longest)] = '\0';
    std::memcpy(image + offset, text, std::strlen(text) + 1);
    return 0;
}

void setHeaderTexts(NsfImage &image, char *name, char *composer, char *copyright)
{
    std::memset(image.bytes + kSongNameOffset, 0, kHeaderFieldSize);
    std::memset(image.bytes + kArtistOffset, 0, kHeaderFieldSize);
    std::memset(image.bytes + kCopyrightOffset, 0, kHeaderFieldSize);
    writeField(kSongNameOffset, name, image.bytes);
    writeField(kArtistOffset, composer, image.bytes);
    writeField(kCopyrightOffset, copyright, image.bytes);
}

void placeSampleRegion(NsfImage &image, const uint8_t *region, size_t length)
{
    if (length == 0)
        return; // the ROM ends before the region; `region` may then be empty
    if (length > kSampleRegionSize)
        length = kSampleRegionSize;
    std::memcpy(image.bytes + kSampleRegionOffset, region, length);
}
