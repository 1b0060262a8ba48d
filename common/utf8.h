// The one reading of UTF-8 the programs share: where the header texts are
// cut, how the console's text becomes UTF-16, and which list lines are taken
// as UTF-8 on Windows. Pure work, the same on every platform.
#pragma once

#include <cstddef>

// What the bytes at the start of a text are.
enum class Utf8Kind {
    whole,  // one well-formed character of `length` bytes, `code` its value
    cut,    // the `length` bytes there are the right start of a character the text ends inside
    broken, // the first `length` bytes (at least one) start no well-formed character
};

struct Utf8Character {
    Utf8Kind kind = Utf8Kind::broken;
    size_t length = 1;
    char32_t code = 0;
};

// The character at the start of `bytes` (of which `available`, at least one,
// are there). Well-formed means as Unicode defines it: no overlong form, no
// surrogate, nothing past U+10FFFF.
Utf8Character readUtf8(const unsigned char *bytes, size_t available);

// Whether the `size` bytes of `text` are well-formed UTF-8, character after
// character.
bool isUtf8(const char *text, size_t size);
