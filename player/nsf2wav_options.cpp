#include "nsf2wav_options.h"

#include <cstdio>
#include <string>

#include "../common/command_line.h"
#include "../common/platform.h"
#include "../common/rules.h"
#include "../common/version.h"

namespace {

const OptionSpec kTrack = wholeOption(
    "--track", "N", "a track number", "2", 1, 255, OptionScope::any,
    "plays track N (from 1 to the file's track count); by default the track the file starts "
    "with.");
const OptionSpec kSeconds = numberOption(
    "--seconds", "S", "a number of seconds", "90", 0, 3600, true, OptionScope::any,
    "renders S seconds (up to 3600). By default the track plays until 3 seconds of silence, "
    "which are left out, or for at most 5 minutes.");
const OptionSpec kFade = numberOption(
    "--fade", "S", "a number of seconds", "5", 0, 60, false, OptionScope::any,
    "fades a track that is cut off out over its last S seconds (default 3, 0 for none, up to "
    "60). A track that ends in silence is not faded.");

const OptionTable kOptions = {&kTrack, &kSeconds, &kFade};

// A command line refused, for the reason `message` gives with `text` in it.
Parsed refused(const char *message, const char *text)
{
    return Parsed::refusing(Refusal(formatMessage(message, text)));
}

} // namespace

void printNsf2WavUsage(bool whole)
{
    UsageText usage;
    usage.program = "NSF2WAV";
    usage.purpose = "render a track of an NSF file to a WAV file";
    usage.synopses = {"NSF2WAV <song.nsf> <song.wav>" + synopsisOf(kOptions, {OptionScope::any})};
    usage.first = {
        "- The WAV file is mono, 16-bit, 44100 Hz: what an NES puts out, through its own mixer "
        "and filters.",
        "- Put a name with spaces in quotes: NSF2WAV \"my song.nsf\" \"my song.wav\"",
        "- NSF2WAV <song.nsf> alone (or an NSF dropped on the program) writes song.wav beside "
        "it.",
    };
    usage.last = {
        "- Expansion sound chips (VRC6, FDS, ...) are not played: a file that asks for them "
        "plays without them, and NSF2WAV says so.",
    };
    printUsage(usage, kOptions, whole);
}

void printNsf2WavVersion()
{
    std::printf("NSF2WAV %s (KEXO tools)\n", toolsVersion());
}

Parsed parseNsf2WavOptions(int argc, char **argv, Nsf2WavOptions &options)
{
    CommandLine line;
    Parsed parsed = readCommandLine(argc, argv, kOptions, "NSF2WAV", line);
    if (parsed.asked != Parsed::run)
        return parsed;
    for (const GivenOption &given : line.options) {
        if (given.option == &kTrack)
            options.track = static_cast<int>(given.value.number);
        else if (given.option == &kSeconds)
            options.seconds = given.value.number;
        else if (given.option == &kFade)
            options.fadeSeconds = given.value.number;
    }
    if (line.positional.size() > 2)
        return refused("\nError, NSF2WAV reads one NSF file and writes one WAV file, and %s is "
                       "a third file: NSF2WAV --help shows how to run it.\n\n",
                       line.positional[2]);
    if (line.positional.empty())
        return refused("\nError, NSF2WAV needs the NSF file to render (such as NSF2WAV %s "
                       "song.wav).\n\n",
                       "song.nsf");
    options.nsfPath = line.positional[0];
    if (line.positional.size() < 2) {
        // An NSF given alone, as Explorer gives one dropped on the program.
        options.wavBeside = besideAs(line.positional[0], kRenderSuffix);
        options.wavPath = options.wavBeside.c_str();
    } else {
        options.wavPath = line.positional[1];
    }
    return Parsed::asking(Parsed::run);
}
