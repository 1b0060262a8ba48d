#include "console_text.h"

namespace {

const char16_t kReplacement = 0xFFFD;

// The length of the character a lead byte starts, and the range its second
// byte must be in (which rules out overlong forms, surrogates and values
// past U+10FFFF); 0 for a byte that cannot start one.
size_t sequenceLength(unsigned char lead, unsigned char &low, unsigned char &high)
{
    low = 0x80;
    high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
        return 4;
    }
    return 0;
}

void append(std::u16string &out, char32_t code)
{
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

} // namespace

std::u16string ConsoleText::put(const char *bytes, size_t count)
{
    pending_.append(bytes, count);
    const unsigned char *text = reinterpret_cast<const unsigned char *>(pending_.data());
    const size_t size = pending_.size();
    std::u16string out;
    size_t at = 0;
    while (at < size) {
        unsigned char low;
        unsigned char high;
        const size_t length = sequenceLength(text[at], low, high);
        if (length == 0) {
            out.push_back(kReplacement);
            ++at;
            continue;
        }
        // How many of its bytes are here and right.
        size_t valid = 1;
        while (valid < length && at + valid < size) {
            const unsigned char next = text[at + valid];
            const bool fits = valid == 1 ? (next >= low && next <= high) : (next & 0xC0) == 0x80;
            if (!fits)
                break;
            ++valid;
        }
        if (valid == length) {
            char32_t code = length == 1 ? text[at] : text[at] & (0x7F >> length);
            for (size_t i = 1; i < length; ++i)
                code = (code << 6) | (text[at + i] & 0x3F);
            append(out, code);
            at += length;
        } else if (at + valid == size) {
            break; // the rest of the character is still to come
        } else {
            out.push_back(kReplacement); // one for the broken character's bytes
            at += valid;
        }
    }
    pending_.erase(0, at);
    return out;
}

std::u16string ConsoleText::finish()
{
    std::u16string out;
    if (!pending_.empty())
        out.push_back(kReplacement);
    pending_.clear();
    return out;
}
