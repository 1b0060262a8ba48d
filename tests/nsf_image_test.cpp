/*
 * Checks how text fields and sample bytes land in an NSF image. A table of cases drives writeField
 * on a small buffer, and two further tests drive setHeaderTexts and placeSampleRegion on a whole
 * NsfImage. Each test first fills its target with a marker value, so a byte written outside the
 * expected range shows up as a changed marker.
 */
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "../converter/nsf_image.h"

namespace {

struct FieldCase {
    const char *name;
    std::string text;
    std::string stored; // what the field holds before its terminator
};

// googletest finds this by argument-dependent lookup, so it has to stay in FieldCase's namespace.
// Without it a failure would dump the struct's raw bytes.
void PrintTo(const FieldCase &c, std::ostream *os)
{
    *os << c.name;
}

const char kDrum[] = "\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0"; // three katakana, 9 bytes
const char kClef[] = "\xF0\x9D\x84\x9E";                         // U+1D11E, 4 bytes

std::string repeat(const std::string &text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

class WriteFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(WriteFieldTest, StoresTextTerminatorAndNothingPastIt)
{
    const FieldCase &c = GetParam();
    uint8_t image[64];
    std::memset(image, 0xEE, sizeof image);
    // A copy, because the parameter is const and writeField shortens the text in place.
    std::string text = c.text;

    EXPECT_EQ(0, writeField(8, &text[0], image));

    // Going through c_str() stops at the first zero byte. A terminator written into the text
    // leaves size() alone: in Exactly32 it stays 32 while the C string is 31 long.
    EXPECT_EQ(c.stored, std::string(text.c_str())) << "the caller's text is cut too";
    EXPECT_EQ(0, std::memcmp(image + 8, c.stored.data(), c.stored.size()));
    EXPECT_EQ(0, image[8 + c.stored.size()]);
    for (size_t i = 0; i < sizeof image; ++i) {
        // The field starts at 8 and its terminator counts as written. "Song" takes bytes 8 to 11
        // and the zero byte 12, so 13 onwards must still be 0xEE: writeField does not pad.
        if (i < 8 || i > 8 + c.stored.size()) {
            EXPECT_EQ(0xEE, image[i]) << "byte " << i;
        }
    }
}

// The names become test name suffixes, so they must be unique and alphanumeric. The UTF-8 cases
// turn on where a character ends: ten katakana fill 30 bytes and an eleventh would end at 33, so
// the cut falls at 30. In InvalidLaterCutAt31 the 0xFF lies beyond the cut, yet it makes the whole
// text invalid, so a lone lead byte is kept as the 31st.
INSTANTIATE_TEST_SUITE_P(
    Lengths, WriteFieldTest,
    ::testing::Values(FieldCase{"Empty", "", ""}, FieldCase{"Short", "Song", "Song"},
                      FieldCase{"Exactly31", std::string(31, 'a'), std::string(31, 'a')},
                      FieldCase{"Exactly32", std::string(31, 'b') + "X", std::string(31, 'b')},
                      FieldCase{"Long", std::string(30, 'c') + "XYZ_and_more",
                                std::string(30, 'c') + "X"},
                      FieldCase{"FormatAndHighBytes", "%s%n\xE9\x01", "%s%n\xE9\x01"},
                      // Valid UTF-8 is cut after its last whole character within 31 bytes.
                      FieldCase{"KatakanaCutAtACharacter", repeat(kDrum, 4),
                                repeat(kDrum, 3) + "\xE3\x83\x89"},
                      FieldCase{"TwoByteCharacters", repeat("\xC3\xA9", 16), repeat("\xC3\xA9", 15)},
                      FieldCase{"FourByteCharacters", repeat(kClef, 8), repeat(kClef, 7)},
                      FieldCase{"AsciiThenACharacterOnTheEdge", std::string(30, 'd') + "\xC3\xA9",
                                std::string(30, 'd')},
                      FieldCase{"WholeCharactersExactly31", std::string(28, 'e') + "\xE3\x83\x89",
                                std::string(28, 'e') + "\xE3\x83\x89"},
                      // Anything else keeps the plain 31-byte cut.
                      FieldCase{"InvalidBytesCutAt31", repeat("\xE9", 40), repeat("\xE9", 31)},
                      FieldCase{"InvalidLaterCutAt31", repeat(kDrum, 4) + "\xFF",
                                (repeat(kDrum, 4)).substr(0, 31)},
                      FieldCase{"OverlongFormCutAt31", std::string(30, 'f') + "\xC0\xAF",
                                std::string(30, 'f') + "\xC0"}),
    [](const ::testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

TEST(SetHeaderTexts, ClearsEachFieldBeforeWritingIt)
{
    NsfImage image;
    std::memset(image.bytes, 0x2A, sizeof image.bytes);
    char name[] = "N";
    char composer[] = "";
    char copyright[] = "C";

    setHeaderTexts(image, name, composer, copyright);

    for (size_t i = 0; i < sizeof image.bytes; ++i) {
        uint8_t expected = 0x2A;
        // Three adjacent 32-byte fields, at 14, 46 and 78, end before 110. The empty composer
        // leaves all of 46 to 77 zero.
        if (i >= 14 && i < 110)
            expected = 0;
        if (i == 14)
            expected = 'N';
        if (i == 78)
            expected = 'C';
        ASSERT_EQ(expected, image.bytes[i]) << "byte " << i;
    }
}

TEST(PlaceSampleRegion, CopiesAtMostTheRegionAndLeavesTheRest)
{
    // Covers nothing, one byte, both sides of the limit, and a source longer than the region.
    for (size_t length : {size_t(0), size_t(1), kSampleRegionSize - 1, kSampleRegionSize,
                          kSampleRegionSize + 50}) {
        NsfImage image;
        std::memset(image.bytes, 0x11, sizeof image.bytes);
        // Sized for the largest length above, so every pass has that many readable bytes.
        static uint8_t region[kSampleRegionSize + 50];
        std::memset(region, 0x99, sizeof region);

        placeSampleRegion(image, region, length);

        const size_t copied = length < kSampleRegionSize ? length : kSampleRegionSize;
        for (size_t i = 0; i < sizeof image.bytes; ++i) {
            // Half-open range: with length 0 it is empty, and the whole image must keep 0x11.
            const bool inside = i >= kSampleRegionOffset && i < kSampleRegionOffset + copied;
            ASSERT_EQ(inside ? 0x99 : 0x11, image.bytes[i]) << "length " << length << " byte " << i;
        }
    }
}

} // namespace
