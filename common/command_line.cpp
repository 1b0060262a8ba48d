#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "usage_text.h"

OptionSpec flagOption(const char *name, OptionScope scope, const char *help)
{
    return {name, OptionKind::flag, nullptr, nullptr, nullptr, 0, 0, false, nullptr, scope,
            false, help};
}

OptionSpec textOption(const char *name, const char *valueName, const char *valueWords,
                      const char *example, OptionScope scope, const char *help)
{
    return {name, OptionKind::text, valueName, valueWords, example, 0, 0, false, nullptr, scope,
            false, help};
}

OptionSpec wholeOption(const char *name, const char *valueName, const char *valueWords,
                       const char *example, int low, int high, OptionScope scope,
                       const char *help)
{
    return {name, OptionKind::whole, valueName, valueWords, example, double(low), double(high),
            false, nullptr, scope, false, help};
}

OptionSpec numberOption(const char *name, const char *valueName, const char *valueWords,
                        const char *example, double low, double high, bool aboveLow,
                        OptionScope scope, const char *help)
{
    return {name, OptionKind::number, valueName, valueWords, example, low, high, aboveLow,
            nullptr, scope, false, help};
}

const OptionSpec *CommandLine::firstOf(OptionScope scope) const
{
    for (const GivenOption &given : options)
        if (given.option->scope == scope)
            return given.option;
    return nullptr;
}

namespace {

// Whether a text is a decimal number as it is written by hand: an optional
// sign, digits with at most one point (a whole number: no point) and, when
// `fraction`, an exponent; nothing before or after it. strtol and strtod
// alone would also take blanks before the number and, for strtod,
// hexadecimal ("0x10"), "inf" and "nan".
bool isDecimal(const char *text, bool fraction)
{
    const char *c = text;
    if (*c == '+' || *c == '-')
        ++c;
    size_t digits = 0;
    bool point = false;
    for (; (*c >= '0' && *c <= '9') || (fraction && *c == '.' && !point); ++c) {
        if (*c == '.')
            point = true;
        else
            ++digits;
    }
    if (digits == 0)
        return false;
    if (fraction && (*c == 'e' || *c == 'E')) {
        ++c;
        if (*c == '+' || *c == '-')
            ++c;
        if (*c < '0' || *c > '9')
            return false;
        while (*c >= '0' && *c <= '9')
            ++c;
    }
    return *c == '\0';
}

bool inRange(const OptionSpec &option, double value)
{
    const bool aboveLow = option.aboveLow ? value > option.low : value >= option.low;
    return aboveLow && value <= option.high;
}

// A whole number within the option's range, and nothing else.
bool readWhole(const OptionSpec &option, const char *text, double &value)
{
    if (!isDecimal(text, false))
        return false;
    errno = 0;
    char *end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno == ERANGE || *end != '\0' || !inRange(option, static_cast<double>(parsed)))
        return false;
    value = static_cast<double>(parsed);
    return true;
}

// A decimal number within the option's range; one too small to tell from 0
// (1e-400) is refused rather than taken as 0, and so is one too large to
// hold.
bool readNumber(const OptionSpec &option, const char *text, double &value)
{
    if (!isDecimal(text, true))
        return false;
    errno = 0;
    char *end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (errno == ERANGE || *end != '\0' || !std::isfinite(parsed) || !inRange(option, parsed))
        return false;
    value = parsed;
    return true;
}

std::string figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What the option takes, with its range: "a number of seconds above 0 and up
// to 3600".
std::string takenValue(const OptionSpec &option)
{
    std::string words = option.valueWords;
    if (option.kind == OptionKind::text)
        return words;
    words += option.aboveLow ? " above " + figure(option.low) + " and up to "
                             : " from " + figure(option.low) + " to ";
    words += figure(option.high);
    if (option.kind == OptionKind::wholeOrWord)
        words += std::string(" or ") + option.word;
    return words;
}

// What the option needs, as a missing value's message says it: "a number of
// seconds", or for two values "a sound and a number of dB".
std::string neededValue(const OptionSpec &option)
{
    if (option.kind == OptionKind::textAndNumber)
        return std::string(option.word) + " and " + option.valueWords;
    return option.valueWords;
}

std::string example(const OptionSpec &option)
{
    return std::string(option.name) + " " + option.example;
}

Parsed refused(std::string message)
{
    return Parsed::refusing(Refusal(std::move(message)));
}

const OptionSpec *optionNamed(const OptionTable &table, const char *argument)
{
    for (const OptionSpec *option : table)
        if (std::strcmp(argument, option->name) == 0)
            return option;
    return nullptr;
}

// Whether an argument is one the parser reads as an option of its own, so
// that it is not taken as the value of the option before it.
bool isOption(const OptionTable &table, const char *argument)
{
    return optionNamed(table, argument) != nullptr || isHelpOption(argument) ||
           std::strcmp(argument, "--version") == 0;
}

// The value of a number option, refused when it is not of its kind.
Refusal readValue(const OptionSpec &option, const char *text, OptionValue &value)
{
    value.text = text;
    bool read = true;
    switch (option.kind) {
    case OptionKind::flag:
    case OptionKind::text:
        break;
    case OptionKind::whole:
        read = readWhole(option, text, value.number);
        break;
    case OptionKind::wholeOrWord:
        value.isWord = std::strcmp(text, option.word) == 0;
        read = value.isWord || readWhole(option, text, value.number);
        break;
    case OptionKind::number:
    case OptionKind::textAndNumber:
        read = readNumber(option, text, value.number);
        break;
    }
    if (read)
        return Refusal();
    return Refusal(formatMessage("\nError, %s takes %s (such as %s), not %s\n\n", option.name,
                                 takenValue(option).c_str(), example(option).c_str(), text));
}

} // namespace

Parsed readCommandLine(int argc, char **argv, const OptionTable &table, const char *program,
                       CommandLine &line)
{
    if (argc < 2)
        return Parsed::asking(Parsed::usage);
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (isHelpOption(argument))
            return Parsed::asking(Parsed::usage);
        if (std::strcmp(argument, "--version") == 0)
            return Parsed::asking(Parsed::version);
        if (std::strncmp(argument, "--", 2) != 0) {
            line.positional.push_back(argument);
            continue;
        }
        const OptionSpec *option = optionNamed(table, argument);
        if (option == nullptr)
            return refused(formatMessage("\nError, unknown option %s: %s --help lists the "
                                         "options.\n\n",
                                         argument, program));
        GivenOption given = {option, {}};
        if (option->kind != OptionKind::flag) {
            const int values = option->kind == OptionKind::textAndNumber ? 2 : 1;
            for (int k = 1; k <= values; ++k)
                if (i + k >= argc || isOption(table, argv[i + k]))
                    return refused(formatMessage("\nError, %s needs %s, such as %s.\n\n",
                                                 argument, neededValue(*option).c_str(),
                                                 example(*option).c_str()));
            for (int k = 1; k <= values; ++k)
                if (argv[i + k][0] == '\0')
                    return refused(formatMessage("\nError, %s was given an empty value: it "
                                                 "needs %s, such as %s.\n\n",
                                                 argument, neededValue(*option).c_str(),
                                                 example(*option).c_str()));
            if (values == 2) {
                if (readValue(*option, argv[i + 2], given.value))
                    return refused(formatMessage(
                        "\nError, %s %s takes %s (such as %s), not %s\n\n", argument,
                        argv[i + 1], takenValue(*option).c_str(), example(*option).c_str(),
                        argv[i + 2]));
                given.value.text = argv[i + 1];
            } else if (Refusal refusal = readValue(*option, argv[i + 1], given.value)) {
                return Parsed::refusing(std::move(refusal));
            }
            i += values;
        }
        line.options.push_back(given);
    }
    return Parsed::asking(Parsed::run);
}

std::string synopsisOf(const OptionTable &table, const std::vector<OptionScope> &scopes)
{
    std::string text;
    for (const OptionSpec *option : table) {
        bool shown = false;
        for (OptionScope scope : scopes)
            shown = shown || option->scope == scope;
        if (!shown)
            continue;
        std::string named = option->name;
        if (option->valueName != nullptr)
            named += std::string(" ") + option->valueName;
        text += option->required ? " " + named : " [" + named + "]";
    }
    return text;
}

void printUsage(const UsageText &usage, const OptionTable &table, bool whole)
{
    std::printf("\n%s: %s\n\n", usage.program, usage.purpose);
    for (size_t s = 0; s < usage.synopses.size(); ++s)
        printParagraph((s == 0 ? "Usage : " : "        ") + usage.synopses[s]);
    std::fputs("\n", stdout);
    for (const std::string &paragraph : usage.first)
        printParagraph(paragraph);
    if (!whole) {
        printParagraph(std::string("- ") + usage.program + " --help shows all of it: every " +
                       "option and what it does.");
        std::fputs("\n", stdout);
        return;
    }
    for (const OptionSpec *option : table) {
        if (option->help == nullptr)
            continue;
        std::string named = option->name;
        if (option->valueName != nullptr)
            named += std::string(" ") + option->valueName;
        printParagraph("- " + named + " " + option->help);
    }
    for (const std::string &paragraph : usage.last)
        printParagraph(paragraph);
    printParagraph(std::string("- ") + helpOptionNames() +
                   " prints this text; --version prints the version.");
    std::fputs("\n", stdout);
}
