// Text on its way to a console that takes UTF-16 (the Windows console's
// WriteConsoleW): the programs' UTF-8, arriving in pieces split anywhere,
// becomes UTF-16 one whole character at a time. Pure work, the same on every
// platform, so that it is tested everywhere; only the Windows entry uses it.
#pragma once

#include <cstddef>
#include <string>

class ConsoleText {
public:
    // The UTF-16 of every character completed by these bytes; an unfinished
    // last character waits for the next piece. A byte that cannot start or
    // continue a character becomes U+FFFD, so that nothing stalls.
    std::u16string put(const char *bytes, size_t count);
    // What is left at the end: U+FFFD for an unfinished character.
    std::u16string finish();

private:
    std::string pending_;
};
