#include "usage_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Each UTF-8 continuation byte belongs to the character before it.
size_t columnsOf(const std::string &text)
{
    size_t columns = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++columns;
    return columns;
}

std::vector<std::string> wordsOf(const std::string &paragraph)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : paragraph) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

} // namespace

std::string wrappedForConsole(const std::string &paragraph, size_t indent)
{
    const size_t lead = paragraph.find_first_not_of(' ');
    if (lead == std::string::npos)
        return "\n";
    std::string text;
    std::string line(lead, ' ');
    size_t lineColumns = lead;
    bool lineHasWord = false;
    for (const std::string &word : wordsOf(paragraph)) {
        const size_t wordColumns = columnsOf(word);
        if (lineHasWord && lineColumns + 1 + wordColumns > kConsoleColumns) {
            text += line + "\n";
            line = std::string(indent, ' ');
            lineColumns = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            line += ' ';
            ++lineColumns;
        }
        line += word;
        lineColumns += wordColumns;
        lineHasWord = true;
    }
    return text + line + "\n";
}

void printParagraph(const std::string &paragraph)
{
    std::string text = paragraph;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const size_t indent = text.compare(0, 2, "- ") == 0 ? 2 : 10;
    std::fputs(wrappedForConsole(text, indent).c_str(), stdout);
}

void printWrapped(const std::string &text)
{
    std::string wrapped;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (columnsOf(line) <= kConsoleColumns) {
            // A line that fits stays as it is, its blanks too.
            wrapped += line + (end == std::string::npos ? "" : "\n");
        } else {
            const size_t lead = line.find_first_not_of(' ');
            std::string lines = wrappedForConsole(line, lead == std::string::npos ? 0 : lead + 2);
            if (end == std::string::npos)
                lines.pop_back(); // the text's last line had no newline of its own
            wrapped += lines;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::fputs(wrapped.c_str(), stdout);
}

void printWrappedf(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list copy;
    va_copy(copy, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, arguments);
    va_end(arguments);
    printWrapped(text);
}
