#include "nsf_image.h"

#include <cstring>

#include "../common/utf8.h"

// Where a text that is longer than `longest` bytes is cut: after the last
// whole character that fits when the text is valid UTF-8, so that no
// character is left in pieces; at `longest` bytes for any other text.
static size_t cutPoint(const char *text, size_t longest)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    const size_t size = std::strlen(text);
    size_t cut = 0;
    size_t position = 0;
    while (position < size) {
        const Utf8Character character = readUtf8(bytes + position, size - position);
        if (character.kind != Utf8Kind::whole)
            return longest;
        position += character.length;
        if (position <= longest)
            cut = position;
    }
    return cut;
}

int32_t writeField(size_t offset, char *text, uint8_t *image)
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
