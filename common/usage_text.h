// The programs' usage as a console shows it: each paragraph broken between
// words to fit the narrowest usual console (80 columns, less the last one,
// where a full line would leave the cursor on the next), with its following
// lines indented so that a list item reads as one.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kConsoleColumns = 79;

// `paragraph` (one line of text, no newline) broken into lines of at most
// kConsoleColumns characters between words, with a newline after each: the
// first line keeps the paragraph's own leading blanks, the others are
// indented by `indent` spaces. A word longer than
// a line stays whole on a line of its own. Characters are counted, not
// bytes, so a UTF-8 name takes its width.
std::string wrappedForConsole(const std::string &paragraph, size_t indent);

// Prints one paragraph of a usage, broken to fit the console: a list item's
// ("- ...") following lines start under its text, a synopsis's under its
// program's options.
void printParagraph(const std::string &paragraph);

// Prints a report's text, each of its lines broken between words to fit
// the console, the following lines of one indented two spaces past its own.
void printWrapped(const std::string &text);

// printWrapped of a text made as printf would make it; user texts go in
// through "%s", never as the format.
void printWrappedf(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
