// The NSF image that KEXO2NSF fills: a copy of the template with the save
// file, three header texts and the ROM's current sample set laid in at fixed
// offsets. Everything here works in memory; the file steps are in kexo2nsf.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../common/rules.h"

// The header's text fields (kSongNameOffset, kArtistOffset,
// kCopyrightOffset) are among the rules in common/rules.h.

constexpr size_t kSaveOffset = 8320; // $A000 once the image is loaded at $8000

// The ROM's sample area (address table and data) and what follows it, laid
// at $C900, so that the table's values address the data as the tracker does.
constexpr size_t kSampleRegionOffset = 18816;
constexpr size_t kSampleRegionSize = 14063;
constexpr uint64_t kRomSampleRegionOffset = 117008;

struct NsfImage {
    uint8_t bytes[kNsfImageSize];
};

// Stores `text` and one zero byte at image + offset. A text of
// kHeaderFieldSize or more bytes is first cut (in the caller's string
// itself), so that text and terminator fit the header field: a valid UTF-8
// text to the longest run of whole characters within kHeaderTextLongest
// bytes, any other text to kHeaderTextLongest bytes. Always returns 0.
int32_t writeField(size_t offset, char *text, uint8_t *image);

// Clears the song-name, artist and copyright fields, then writes the texts.
void setHeaderTexts(NsfImage &image, char *name, char *composer, char *copyright);

// Lays the first `length` bytes of the ROM's sample region into the image
// (at most kSampleRegionSize); bytes it does not reach keep their values.
void placeSampleRegion(NsfImage &image, const uint8_t *region, size_t length);
