// A step's refusal as a value: the message the program prints for it and the
// system's error code behind it, so that each check and each platform call
// says what went wrong and leaves the printing to the program's main.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

struct Refusal {
    std::string message;            // as printed, whole, with its newlines; empty: no refusal
    unsigned long systemError = 0;  // the system's code for the cause; 0 when it gave none

    Refusal() = default;
    explicit Refusal(std::string text, unsigned long error = 0)
        : message(std::move(text)), systemError(error)
    {
    }

    // Whether there is a refusal: `if (Refusal refusal = step()) ...`.
    explicit operator bool() const { return !message.empty(); }
};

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
