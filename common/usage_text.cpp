#include "usage_text.h"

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
