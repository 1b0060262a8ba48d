#include "console_text.h"

#include "utf8.h"

namespace {

const char16_t kReplacement = 0xFFFD;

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
        const Utf8Character character = readUtf8(text + at, size - at);
        if (character.kind == Utf8Kind::whole) {
            append(out, character.code);
        } else if (character.kind == Utf8Kind::cut) {
            break; // the rest of the character is still to come
        } else {
            out.push_back(kReplacement); // one for the broken character's bytes
        }
        at += character.length;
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
