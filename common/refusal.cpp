/*
 * Turns a printf-style format into a string by measuring first and writing second, and maps each
 * refusal kind to its fixed word.
 */
#include "refusal.h"

#include <cstdarg>
#include <vector>

std::string formatMessage(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    // The first vsnprintf uses up the list it reads, so measuring takes a copy.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text;
    // An empty result or a formatting error (negative length) leaves the text empty, which a
    // Refusal counts as no refusal.
    if (length > 0) {
        // One extra for the terminating null: "%d" with 42 measures 2, needs 3 and keeps 2.
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(arguments);
    return text;
}

const char *kindName(Refusal::Kind kind)
{
    switch (kind) {
    case Refusal::Kind::commandLine:
        return "command-line";
    case Refusal::Kind::inputUnreadable:
        return "input-unreadable";
    case Refusal::Kind::inputUnusable:
        return "input-unusable";
    case Refusal::Kind::doesNotFit:
        return "does-not-fit";
    case Refusal::Kind::outputUnwritable:
        return "output-unwritable";
    case Refusal::Kind::outOfMemory:
        return "out-of-memory";
    case Refusal::Kind::interrupted:
        return "interrupted";
    }
    // Reached only by a value outside the enumerators.
    return "command-line";
}
