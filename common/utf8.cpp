#include "utf8.h"

Utf8Character readUtf8(const unsigned char *bytes, size_t available)
{
    Utf8Character character;
    const unsigned char lead = bytes[0];
    // The length a lead byte gives, and the range its second byte must be
    // in, which rules out the overlong forms, the surrogates and the values
    // past U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        character.kind = Utf8Kind::whole;
        character.code = lead;
        return character;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return character; // broken, one byte
    }
    size_t valid = 1;
    while (valid < length && valid < available) {
        const unsigned char next = bytes[valid];
        const bool fits = valid == 1 ? (next >= low && next <= high) : (next & 0xC0) == 0x80;
        if (!fits)
            break;
        ++valid;
    }
    character.length = valid;
    if (valid == length) {
        char32_t code = lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i)
            code = (code << 6) | (bytes[i] & 0x3F);
        character.kind = Utf8Kind::whole;
        character.code = code;
    } else {
        character.kind = valid == available ? Utf8Kind::cut : Utf8Kind::broken;
    }
    return character;
}

bool isUtf8(const char *text, size_t size)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    for (size_t at = 0; at < size;) {
        const Utf8Character character = readUtf8(bytes + at, size - at);
        if (character.kind != Utf8Kind::whole)
            return false;
        at += character.length;
    }
    return true;
}
