#include <string>

#include <gtest/gtest.h>

#include "../common/console_text.h"

namespace {

std::u16string whole(const std::string &utf8)
{
    ConsoleText text;
    std::u16string out = text.put(utf8.data(), utf8.size());
    return out + text.finish();
}

TEST(ConsoleText, WholeTextBecomesItsUtf16)
{
    EXPECT_EQ(u"Written: kit\\kick.dmc\r\n", whole("Written: kit\\kick.dmc\r\n"));
    EXPECT_EQ(u"\u00DCberschall \u30C9\u30E9\u30E0", whole("\xC3\x9C" "berschall \xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0"));
    EXPECT_EQ(std::u16string(u"\U0001D11E"), whole("\xF0\x9D\x84\x9E")) << "a surrogate pair";
}

// The C runtime hands the pipe its buffer in pieces that may end inside a
// character: every split gives the same text, each character once.
TEST(ConsoleText, ACharacterSplitAcrossPiecesArrivesWhole)
{
    const std::string utf8 = "a\xE3\x83\x89\xF0\x9D\x84\x9E\xC3\xA9z";
    const std::u16string expected = u"a\u30C9\U0001D11E\u00E9z";
    for (size_t split = 0; split <= utf8.size(); ++split) {
        SCOPED_TRACE(split);
        ConsoleText text;
        std::u16string out = text.put(utf8.data(), split);
        out += text.put(utf8.data() + split, utf8.size() - split);
        out += text.finish();
        EXPECT_EQ(expected, out);
    }
    ConsoleText text;
    std::u16string out;
    for (char c : utf8)
        out += text.put(&c, 1);
    EXPECT_EQ(expected, out + text.finish()) << "a byte at a time";
}

TEST(ConsoleText, BytesThatAreNoCharacterBecomeReplacementCharacters)
{
    EXPECT_EQ(u"a\uFFFDb", whole("a\xFF" "b"));
    EXPECT_EQ(u"\uFFFD\uFFFD", whole("\xC0\xAF")) << "an overlong slash";
    EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD", whole("\xED\xA0\x80")) << "a surrogate, byte by byte";
    EXPECT_EQ(u"\uFFFDx", whole("\xE3\x83x")) << "a character broken off by another";
    EXPECT_EQ(u"ok\uFFFD", whole("ok\xE3\x83")) << "a character the text ends inside";
}

} // namespace
