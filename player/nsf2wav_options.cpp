#include "nsf2wav_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../common/platform.h"
#include "../common/usage_text.h"
#include "../common/version.h"

namespace {

constexpr double kLongestAskedSeconds = 3600;
constexpr double kLongestFadeSeconds = 60;

bool is(const char *argument, const char *option)
{
    return std::strcmp(argument, option) == 0;
}

// A plain decimal number, nothing after it.
bool parseNumber(const char *text, double &value)
{
    if (*text == '\0' || std::strchr("+-0123456789.", *text) == nullptr)
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool parseTrack(const char *text, int &track)
{
    char *end = nullptr;
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > 255)
        return false;
    track = static_cast<int>(value);
    return true;
}

// A command line refused, for the reason `message` gives with `text` in it.
Parsed refused(const char *message, const char *text)
{
    return Parsed::refusing(Refusal(formatMessage(message, text)));
}

} // namespace

// One paragraph of the usage, broken to fit the console: a list item's
// following lines start under its text.
static void printParagraph(const std::string &text)
{
    const size_t indent = text.compare(0, 2, "- ") == 0 ? 2 : 8;
    std::fputs(wrappedForConsole(text, indent).c_str(), stdout);
}

void printNsf2WavUsage()
{
    std::fputs("\nNSF2WAV: render a track of an NSF file to a WAV file\n\n", stdout);
    printParagraph("Usage : NSF2WAV <song.nsf> <song.wav> [--track N] [--seconds S] [--fade S]");
    std::fputs("\n", stdout);
    printParagraph("- The WAV file is mono, 16-bit, 44100 Hz: what an NES puts out, through its "
                   "own mixer and filters.");
    printParagraph("- --track N plays track N (from 1 to the file's track count); by default the "
                   "track the file starts with.");
    printParagraph("- --seconds S renders S seconds (up to 3600). By default the track plays "
                   "until 3 seconds of silence, which are left out, or for at most 5 minutes.");
    printParagraph("- --fade S fades a track that is cut off out over its last S seconds (default "
                   "3, 0 for none, up to 60). A track that ends in silence is not faded.");
    printParagraph("- Expansion sound chips (VRC6, FDS, ...) are not played: a file that asks "
                   "for them plays without them, and NSF2WAV says so.");
    printParagraph(std::string("- ") + helpOptionNames() +
                   " prints this text; --version prints the version.");
    std::fputs("\n", stdout);
}

void printNsf2WavVersion()
{
    std::printf("NSF2WAV %s (KEXO tools)\n", toolsVersion());
}

Parsed parseNsf2WavOptions(int argc, char **argv, Nsf2WavOptions &options)
{
    if (argc < 2)
        return Parsed::asking(Parsed::usage);
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (isHelpOption(argument))
            return Parsed::asking(Parsed::usage);
        if (is(argument, "--version"))
            return Parsed::asking(Parsed::version);
        if (std::strncmp(argument, "--", 2) != 0) {
            if (options.nsfPath == nullptr)
                options.nsfPath = argument;
            else if (options.wavPath == nullptr)
                options.wavPath = argument;
            else
                return refused("\nError, NSF2WAV reads one NSF file and writes one WAV file, and "
                               "%s is a third file: NSF2WAV --help shows how to run it.\n\n",
                               argument);
            continue;
        }
        const bool track = is(argument, "--track");
        const bool seconds = is(argument, "--seconds");
        const bool fade = is(argument, "--fade");
        if (!track && !seconds && !fade)
            return refused("\nError, unknown option %s: NSF2WAV --help lists the options.\n\n",
                           argument);
        const char *value = i + 1 < argc ? argv[++i] : "nothing";
        double number = 0;
        if (track && !parseTrack(value, options.track))
            return refused("\nError, --track takes a track number from 1 (such as --track 2), "
                           "not %s\n\n",
                           value);
        if (seconds) {
            if (!parseNumber(value, number) || number <= 0 || number > kLongestAskedSeconds)
                return refused("\nError, --seconds takes a number of seconds above 0 and up to "
                               "3600 (such as --seconds 90), not %s\n\n",
                               value);
            options.seconds = number;
        }
        if (fade) {
            if (!parseNumber(value, number) || number < 0 || number > kLongestFadeSeconds)
                return refused("\nError, --fade takes a number of seconds from 0 to 60 (such as "
                               "--fade 5), not %s\n\n",
                               value);
            options.fadeSeconds = number;
        }
    }
    if (options.wavPath == nullptr)
        return refused("\nError, NSF2WAV needs the WAV file to write after the NSF file (such as "
                       "NSF2WAV %s song.wav).\n\n",
                       options.nsfPath != nullptr ? options.nsfPath : "song.nsf");
    return Parsed::asking(Parsed::run);
}
