#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../common/platform.h"
#include "../common/usage_text.h"
#include "../common/version.h"
#include "audio.h"
#include "dmc_encoder.h"

namespace {

enum class Mode { oneSound, kit };

struct OptionRule {
    const char *name;
    const char *value; // how the usage names its value; nullptr for a switch
    const char *help;  // the usage's line for it
    Mode mode;         // where the usage's synopsis lists it
    bool required = false; // in its mode
};

const OptionRule kOptionRules[] = {
    {"--rate", "N",
     "- --rate N is the DMC rate index, 0 (4181.71 Hz) to 15 (33143.9 Hz, the default): the rate "
     "to play the sample at.\n",
     Mode::oneSound},
    {"--gain", "DB",
     "- --gain DB sets the level in dB: 0 (the default) makes the sound as loud as fits around "
     "the start level, below 0 is quieter, above 0 clips.\n",
     Mode::oneSound},
    {"--start", "LEVEL",
     "- --start LEVEL is the DMC counter when the sample starts, 0 to 127 (default 64); the "
     "sound's zero is mapped there.\n",
     Mode::oneSound},
    {"--end", "LEVEL|free",
     "- --end LEVEL is the counter when the sample ends (default: the start level, so that "
     "nothing pops after it); --end free lets it end anywhere.\n",
     Mode::oneSound},
    {"--no-trim", nullptr,
     "- --no-trim keeps the whole sound. Without it, the head and the tail where the sound "
     "stays within one step of its zero (the start level) are left out, where the DMC could "
     "only idle: the sample begins at the sound's first move and ends 4 ms after its last, "
     "fading to its zero.\n",
     Mode::oneSound},
    {"--full-length", nullptr,
     "- --full-length keeps a sound whole when it is longer than one start of the DMC plays, "
     "for a tracker that starts a sample again where it stopped. Without it, such a sound is "
     "cut to 4032 bytes (the most one start plays, 4081 bytes, in whole blocks of 64) and "
     "fades out over the last quarter of what it keeps.\n",
     Mode::oneSound},
    {"--preview", "FILE.wav",
     "- --preview FILE.wav also writes what an NES puts out, as a 16-bit WAV file at 44100 Hz.\n",
     Mode::oneSound},
    {"--reference", "FILE.wav",
     "- --reference FILE.wav also writes the sound the sample aims at, put out as the preview "
     "is (the same timing, level and filters): the two differ only where the DMC cannot follow "
     "the sound.\n",
     Mode::oneSound},
    {"--out-dir", "DIR",
     "- --out-dir DIR writes DIR/NAME.dmc for each sound (making DIR and the folders above it "
     "that are missing); --list FILE also writes a sample list for DCM2KEXO; --fit picks the "
     "highest rate at which the whole kit fits DCM2KEXO's bank; --fit-each gives each sample a "
     "rate of its own, the choice with the highest sum of the samples' heard quality that fits "
     "the bank; --previews writes "
     "DIR/NAME-preview.wav beside each sample, --references DIR/NAME-reference.wav.\n",
     Mode::kit, true},
    {"--list", "FILE", nullptr, Mode::kit},
    {"--gain-of", "SOUND DB",
     "- --gain-of SOUND DB gives one sound of a kit a gain of its own, in place of --gain (such "
     "as --gain-of kick.wav -4), so that a kick and its hats can be balanced; SOUND is named as "
     "among the kit's sounds, and the option may be given for each.\n",
     Mode::kit},
    {"--fit", nullptr, nullptr, Mode::kit},
    {"--fit-each", nullptr, nullptr, Mode::kit},
    {"--previews", nullptr, nullptr, Mode::kit},
    {"--references", nullptr, nullptr, Mode::kit},
};

// The help above gives these figures in words.
static_assert(kOneStartBytes == 4032, "--full-length's help names 4032 bytes");
static_assert(kTrimFadeSeconds == 0.004, "--no-trim's help names a 4 ms fade");

const OptionRule *ruleFor(const char *argument)
{
    for (const OptionRule &rule : kOptionRules)
        if (std::strcmp(argument, rule.name) == 0)
            return &rule;
    return nullptr;
}

std::string synopsis(Mode mode)
{
    std::string text;
    for (const OptionRule &rule : kOptionRules) {
        if (rule.mode != mode)
            continue;
        std::string option = rule.name;
        if (rule.value != nullptr)
            option += std::string(" ") + rule.value;
        text += rule.required ? " " + option : " [" + option + "]";
    }
    return text;
}

bool fail(const char *message, const char *argument)
{
    std::printf(message, argument);
    return false;
}

// Whether a text is a decimal number as it is written by hand: an optional
// sign, digits with at most one point (a whole number: no point) and, when
// `fraction`, an exponent; nothing before or after it. strtol and strtod
// alone would also take blanks before the number and, for strtod,
// hexadecimal ("0x10") and "inf".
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

// A whole number in [low, high], and nothing else.
bool parseInteger(const char *text, int low, int high, int &value)
{
    if (!isDecimal(text, false))
        return false;
    errno = 0;
    char *end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno == ERANGE || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// A number of dB; one too small to tell from 0 (1e-400) is refused rather
// than taken as 0, and so is one too large to hold.
bool parseDecibels(const char *text, double &value)
{
    if (!isDecimal(text, true))
        return false;
    errno = 0;
    char *end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (errno == ERANGE || *end != '\0' || !std::isfinite(parsed) || std::fabs(parsed) > 200)
        return false;
    value = parsed;
    return true;
}

bool is(const char *argument, const char *name)
{
    return std::strcmp(argument, name) == 0;
}

bool parseValue(const char *option, const char *value, Options &options)
{
    if (is(option, "--rate")) {
        options.rateGiven = true;
        return parseInteger(value, 0, kFastestRate, options.rate) ||
               fail("\nError, --rate takes a rate index from 0 to 15, not %s\n\n", value);
    }
    if (is(option, "--start"))
        return parseInteger(value, 0, kCounterMax, options.start) ||
               fail("\nError, --start takes a counter value from 0 to 127, not %s\n\n", value);
    if (is(option, "--end")) {
        options.endGiven = true;
        options.end = kFreeEnd;
        return is(value, "free") || parseInteger(value, 0, kCounterMax, options.end) ||
               fail("\nError, --end takes a counter value from 0 to 127 or free, not %s\n\n",
                    value);
    }
    if (is(option, "--gain"))
        return parseDecibels(value, options.gainDb) ||
               fail("\nError, --gain takes a number of dB (such as -6), not %s\n\n", value);
    if (is(option, "--preview"))
        options.preview = value;
    else if (is(option, "--reference"))
        options.reference = value;
    else if (is(option, "--out-dir"))
        options.outDir = value;
    else if (is(option, "--list"))
        options.list = value;
    return true;
}

// An end level the counter cannot be brought to, with the nearest that work.
bool refuseEnd(const Options &options)
{
    int below = 0;
    int above = 0;
    nearestPossibleEnds(options.start, options.end, below, above);
    std::printf("\nError, a sample that starts at level %d cannot end at level %d: a file is "
                "whole bytes, so the counter ends a multiple of 4 from where it started, and "
                "the padding cannot hold 126 or 127 (--end free lets it end anywhere).",
                options.start, options.end);
    if (below >= 0 && above >= 0)
        std::printf(" The nearest ends that work are %d and %d.\n\n", below, above);
    else
        std::printf(" The nearest end that works is %d.\n\n", below >= 0 ? below : above);
    return false;
}

// A kit's sounds with their patterns expanded where the platform leaves
// that to the program (Windows); a pattern that matches nothing is refused.
bool expandSounds(Options &options)
{
    std::vector<const char *> sounds;
    for (const char *argument : options.sounds) {
        std::vector<std::string> names;
        if (!expandPattern(argument, names))
            return fail("\nError, no file matches %s\n\n", argument);
        for (const std::string &name : names) {
            options.expanded.push_back(name);
            sounds.push_back(options.expanded.back().c_str());
        }
    }
    options.sounds = sounds;
    return true;
}

// Each --gain-of names one of the kit's sounds, as given or the same file,
// once.
bool findSoundGains(Options &options)
{
    for (Options::SoundGain &gain : options.soundGains) {
        for (const char *sound : options.sounds)
            if (std::strcmp(sound, gain.named) == 0)
                gain.sound = sound;
        for (const char *sound : options.sounds)
            if (gain.sound == nullptr && sameFile(sound, gain.named))
                gain.sound = sound;
        if (gain.sound == nullptr)
            return fail("\nError, --gain-of names %s, which is not one of the kit's sounds.\n\n",
                        gain.named);
        for (const Options::SoundGain &other : options.soundGains)
            if (&other != &gain && other.sound == gain.sound)
                return fail("\nError, --gain-of gives %s two gains: give it one.\n\n",
                            gain.named);
    }
    return true;
}

// A sound given alone, as Explorer gives a file dropped on the program:
// NAME.dmc and NAME-preview.wav beside it, in the sound's folder as the
// argument wrote it.
bool nameBesideTheSound(Options &options)
{
    const std::string sound = options.sounds.front();
    std::string name = fileNameOf(sound.c_str());
    const std::string folder = sound.substr(0, sound.size() - name.size());
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    options.besideTheSound = {folder + name + ".dmc", folder + name + "-preview.wav"};
    options.output = options.besideTheSound[0].c_str();
    options.preview = options.besideTheSound[1].c_str();
    return true;
}

// The combinations that make no sense are refused before any work.
bool checkOptions(Options &options)
{
    if (!options.endGiven)
        options.end = options.start;
    if (options.end != kFreeEnd && !isPossibleEnd(options.start, options.end))
        return refuseEnd(options);
    if (options.outDir == nullptr) {
        const char *kitOnly = options.list != nullptr ? "--list"
                              : options.fit           ? "--fit"
                              : options.fitEach       ? "--fit-each"
                              : !options.soundGains.empty() ? "--gain-of"
                              : options.previews      ? "--previews"
                              : options.references    ? "--references"
                                                      : nullptr;
        if (kitOnly != nullptr)
            return fail("\nError, %s needs --out-dir: it is for a kit of sounds.\n\n", kitOnly);
        if (options.sounds.size() > 2)
            return fail("\nError, one input and one output only: what is %s?\n\n",
                        options.sounds[2]);
        if (options.soundAlone)
            return nameBesideTheSound(options);
        if (options.sounds.size() < 2) {
            std::fputs("\nError, WAV2DMC needs an input and an output file.\n\n", stdout);
            return false;
        }
        options.output = options.sounds[1];
        options.sounds.resize(1);
        return true;
    }
    if (options.preview != nullptr) {
        std::fputs("\nError, --preview is for one sound: it cannot go with --out-dir (--previews "
                   "writes a preview beside each sample of a kit).\n\n",
                   stdout);
        return false;
    }
    if (options.reference != nullptr) {
        std::fputs("\nError, --reference is for one sound: it cannot go with --out-dir "
                   "(--references writes a reference beside each sample of a kit).\n\n",
                   stdout);
        return false;
    }
    if (options.fit && options.rateGiven) {
        std::fputs("\nError, --fit chooses the rate for the kit: it cannot go with --rate.\n\n",
                   stdout);
        return false;
    }
    if (options.fitEach && (options.rateGiven || options.fit)) {
        std::printf("\nError, --fit-each chooses each sample's rate: it cannot go with %s.\n\n",
                    options.fit ? "--fit" : "--rate");
        return false;
    }
    if (options.sounds.empty()) {
        std::fputs("\nError, --out-dir needs at least one sound.\n\n", stdout);
        return false;
    }
    return expandSounds(options) && findSoundGains(options);
}

} // namespace

double gainOf(const Options &options, const char *sound)
{
    for (const Options::SoundGain &gain : options.soundGains)
        if (gain.sound == sound)
            return gain.gainDb;
    return options.gainDb;
}

namespace {

// One paragraph of the usage, broken to fit the console: a list item's
// following lines start under its text.
void printParagraph(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const size_t indent = text.compare(0, 2, "- ") == 0 ? 2 : 10;
    std::fputs(wrappedForConsole(text, indent).c_str(), stdout);
}

} // namespace

void printUsage()
{
    std::fputs("\nWAV2DMC: turn a recorded sound into a DPCM sample for KEXO\n\n", stdout);
    printParagraph("Usage : WAV2DMC <input> <output.dmc>" + synopsis(Mode::oneSound));
    printParagraph("        WAV2DMC <input>");
    printParagraph("        WAV2DMC [options]" + synopsis(Mode::kit) + " <sound>...");
    std::fputs("\n", stdout);
    printParagraph("- <input> is a sound file in a format this build reads: " + readableFormats() +
                   ". Any bit depth, any rate; several channels are mixed to mono.");
    printParagraph("- WAV2DMC <input> alone (or a sound dropped on the program) writes NAME.dmc "
                   "and NAME-preview.wav beside the sound, NAME being the sound's name without "
                   "its extension.");
    for (const OptionRule &rule : kOptionRules)
        if (rule.help != nullptr)
            printParagraph(rule.help);
    printParagraph("- A kit's sounds may be given as patterns, such as drums/*.wav for every .wav "
                   "file in the folder drums.");
    printParagraph("- The sample is padded to a multiple of 64 bytes, so that the next sample of a "
                   "bank starts where it should.");
    printParagraph(std::string("- ") + helpOptionNames() + " prints this text; --version prints "
                   "the version.");
    std::fputs("\n", stdout);
}

void printVersion()
{
    std::printf("WAV2DMC %s (KEXO tools)\n", toolsVersion());
}

Parsed parseOptions(int argc, char **argv, Options &options)
{
    if (argc < 2)
        return Parsed::usage;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (isHelpOption(argument))
            return Parsed::usage;
        if (is(argument, "--version"))
            return Parsed::version;
        if (std::strncmp(argument, "--", 2) != 0) {
            options.sounds.push_back(argument);
            continue;
        }
        const OptionRule *rule = ruleFor(argument);
        if (rule == nullptr) {
            fail("\nError, unknown option %s\n\n", argument);
            return Parsed::refused;
        }
        if (rule->value == nullptr) {
            if (is(argument, "--no-trim"))
                options.trim = false;
            else
                (is(argument, "--fit")           ? options.fit
                 : is(argument, "--fit-each")    ? options.fitEach
                 : is(argument, "--full-length") ? options.fullLength
                 : is(argument, "--previews")    ? options.previews
                                                 : options.references) = true;
            continue;
        }
        if (is(argument, "--gain-of")) {
            Options::SoundGain gain = {nullptr, 0};
            if (i + 2 >= argc) {
                fail("\nError, %s needs a sound and a number of dB (such as --gain-of kick.wav "
                     "-4).\n\n",
                     argument);
                return Parsed::refused;
            }
            gain.named = argv[++i];
            if (!parseDecibels(argv[++i], gain.gainDb)) {
                std::printf("\nError, --gain-of %s takes a number of dB (such as -6), not %s\n\n",
                            gain.named, argv[i]);
                return Parsed::refused;
            }
            options.soundGains.push_back(gain);
            continue;
        }
        if (i + 1 == argc) {
            fail("\nError, %s needs a value.\n\n", argument);
            return Parsed::refused;
        }
        if (argv[i + 1][0] == '\0') {
            fail("\nError, %s was given an empty value: it needs one.\n\n", argument);
            return Parsed::refused;
        }
        if (!parseValue(argument, argv[++i], options))
            return Parsed::refused;
    }
    options.soundAlone = argc == 2;
    return checkOptions(options) ? Parsed::run : Parsed::refused;
}
