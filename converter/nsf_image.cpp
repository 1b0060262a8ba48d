#include "nsf_image.h"

#include <cstring>

int32_t writeField(int32_t offset, char *text, uint8_t *image)
{
    const size_t longest = kHeaderFieldSize - 1;
    if (std::strlen(text) > longest)
        text[longest] = '\0';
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
