// A step's refusal as a value: what kind of refusal it is, the message the
// program prints for it and the system's error code behind it, so that each
// check and each platform call says what went wrong and leaves the printing
// to the program's main.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

struct Refusal {
    // What was refused, as a script or the web page tells refusals apart
    // without reading their words.
    enum class Kind {
        commandLine,      // the arguments: an option or value the program does not take, options
                          // that do not go together, outputs that would clash
        inputUnreadable,  // an input that could not be found, opened or read, or is not a file
        inputUnusable,    // an input read whole that the program makes nothing of: not in a
                          // format it reads, corrupted, silent, too short
        doesNotFit,       // too large for where it goes: a sound or a kit for the bank, a bank
                          // for the ROM, a file for its format
        outputUnwritable, // an output that could not be made, written or put in place
        outOfMemory,      // not enough memory for the run
        interrupted,      // the run was stopped (Ctrl-C, a signal, the console closed)
    };

    Kind kind = Kind::commandLine;
    std::string message;            // as printed, whole, with its newlines; empty: no refusal
    unsigned long systemError = 0;  // the system's code for the cause; 0 when it gave none

    Refusal() = default;
    Refusal(Kind what, std::string text, unsigned long error = 0)
        : kind(what), message(std::move(text)), systemError(error)
    {
    }
    // A refusal of the command line, as the option parsers make theirs.
    explicit Refusal(std::string text, unsigned long error = 0)
        : Refusal(Kind::commandLine, std::move(text), error)
    {
    }

    // Whether there is a refusal: `if (Refusal refusal = step()) ...`.
    explicit operator bool() const { return !message.empty(); }
};

// The same refusal as another kind: a shared check's refusal as its caller
// sees it.
inline Refusal ofKind(Refusal::Kind kind, Refusal refusal)
{
    refusal.kind = kind;
    return refusal;
}

// The kind's name where a refusal is written down (the JSON report):
// "command-line", "input-unreadable", "input-unusable", "does-not-fit",
// "output-unwritable", "out-of-memory", "interrupted".
const char *kindName(Refusal::Kind kind);

// A message made as printf would make it, for a refusal: user texts go in
// through "%s", never as the format.
std::string formatMessage(const char *format, ...);

// Puts a refusal out on standard output, once, as the program's main does.
inline void printRefusal(const Refusal &refusal)
{
    std::fputs(refusal.message.c_str(), stdout);
}

// Prints a refusal and gives the exit status of a refused run.
inline int refuse(const Refusal &refusal)
{
    printRefusal(refusal);
    return 1;
}

// What a program's command line asks for: a run, its usage or its version;
// or nothing, for the reason the refusal gives.
struct Parsed {
    enum Asked { run, usage, version, refused };
    Asked asked = run;
    Refusal refusal; // with `refused`: why

    static Parsed asking(Asked what)
    {
        Parsed parsed;
        parsed.asked = what;
        return parsed;
    }
    static Parsed refusing(Refusal why)
    {
        Parsed parsed;
        parsed.asked = refused;
        parsed.refusal = std::move(why);
        return parsed;
    }
};
