// The programs' one reading of a command line: a table of options, each with
// its kind of value (a switch, a file's name, a number within a range), read
// by one parser that refuses in one voice (a value that is missing, empty or
// not of its kind, an unknown option), and the usage made from the same
// table. Pure work, the same on every platform.
#pragma once

#include <string>
#include <vector>

#include "refusal.h"

enum class OptionKind {
    flag,          // no value
    text,          // one value taken as it is (a file's name)
    whole,         // a whole number within [low, high]
    number,        // a decimal number within [low, high] (or above low)
    wholeOrWord,   // a whole number within [low, high], or the one word `word`
    textAndNumber, // two values: a text (a file's name) and a decimal number
};

// Which runs an option belongs to, when a program has two kinds of run
// (WAV2DMC: one sound, or a kit of them written into a folder).
enum class OptionScope {
    any,    // every run
    single, // a run of one input (the usage's first synopsis)
    group,  // a run of many: given without the option that makes one, refused
};

struct OptionSpec {
    const char *name;       // "--seconds"
    OptionKind kind;
    const char *valueName;  // how the usage names the value: "S"; nullptr for a switch
    const char *valueWords; // what the value is, in words: "a number of seconds"
    const char *example;    // a value that works: "90" (two values: "kick.wav -4")
    double low;             // a number's range
    double high;
    bool aboveLow;          // the number must be above `low`, not at it
    const char *word;       // wholeOrWord: the word taken besides a number
    OptionScope scope;
    bool required;          // shown without brackets in its synopsis
    const char *help;       // the usage's text after "- NAME VALUE"; nullptr: none
};

// The table's rows, one maker per kind, so that a table reads as a list.
OptionSpec flagOption(const char *name, OptionScope scope, const char *help);
OptionSpec textOption(const char *name, const char *valueName, const char *valueWords,
                      const char *example, OptionScope scope, const char *help);
OptionSpec wholeOption(const char *name, const char *valueName, const char *valueWords,
                       const char *example, int low, int high, OptionScope scope,
                       const char *help);
OptionSpec numberOption(const char *name, const char *valueName, const char *valueWords,
                        const char *example, double low, double high, bool aboveLow,
                        OptionScope scope, const char *help);

// An option's value as read: the text given and, for a number, its value.
// wholeOrWord's word gives `isWord`.
struct OptionValue {
    const char *text = nullptr;
    double number = 0;
    bool isWord = false;
};

struct GivenOption {
    const OptionSpec *option;
    OptionValue value;
};

// A command line as it was typed: the arguments that are no option, in
// order, and each option given with its value, in order.
struct CommandLine {
    std::vector<const char *> positional;
    std::vector<GivenOption> options;

    // The first option given of `scope`, or nullptr.
    const OptionSpec *firstOf(OptionScope scope) const;
};

using OptionTable = std::vector<const OptionSpec *>;

// Reads the arguments through `table`: run (with `line` filled), the usage
// (asked for, or no arguments at all: Parsed::usage; CommandLine is empty
// then), the version, or refused, with why, in `program`'s words.
Parsed readCommandLine(int argc, char **argv, const OptionTable &table, const char *program,
                       CommandLine &line);

// The options of `table` in `scopes` as a synopsis shows them: " [--track N]
// [--seconds S]", a required one without brackets.
std::string synopsisOf(const OptionTable &table, const std::vector<OptionScope> &scopes);

// What a program's usage says besides its options.
struct UsageText {
    const char *program; // "NSF2WAV"
    const char *purpose; // "render a track of an NSF file to a WAV file"
    std::vector<std::string> synopses;  // each after "Usage : " (the first) or its indent
    std::vector<std::string> first;     // paragraphs before the options; the brief usage's too
    std::vector<std::string> last;      // paragraphs after the options
};

// The whole usage (--help): the synopses, the paragraphs, each option's
// help from the table and the help and version options. The brief one (a
// run without arguments) stops after `first` and points to --help, so that
// it fits a console window of 25 lines.
void printUsage(const UsageText &usage, const OptionTable &table, bool whole);
