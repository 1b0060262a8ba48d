#include "options.h"

#include <algorithm>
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

Refusal fail(const char *message, const char *argument)
{
    return Refusal(formatMessage(message, argument));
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

enum class Mode { oneSound, kit };

struct OptionRule {
    const char *name;
    const char *value; // how the usage names its value; nullptr for a switch
    int valueCount;    // the arguments that follow it: 0 for a switch
    // Takes the option's values into the arguments; refused when one is not
    // what the option takes.
    Refusal (*set)(Arguments &arguments, char **values);
    const char *help;  // the usage's line for it
    Mode mode;         // where the usage's synopsis lists it
    bool required = false; // in its mode
};

// The help's lines that give rules' figures, worked out from the rules.
const std::string kRateHelp = formatMessage(
    "- --rate N is the DMC rate index, 0 (%.6g Hz) to %d (%.6g Hz, the default): the rate to "
    "play the sample at.\n",
    kDmcRateHz[0], kFastestRate, kDmcRateHz[kFastestRate]);
const std::string kStartHelp = formatMessage(
    "- --start LEVEL is the DMC counter when the sample starts, 0 to %d (default %d); the "
    "sound's zero is mapped there.\n",
    kCounterMax, kStartLevel);
const std::string kFullLengthHelp = formatMessage(
    "- --full-length keeps a sound whole when it is longer than one start of the DMC plays, for "
    "a tracker that starts a sample again where it stopped. Without it, such a sound is cut to "
    "%zu bytes (the most one start plays, %zu bytes, in whole blocks of %zu) and fades out over "
    "the last quarter of what it keeps.\n",
    kOneStartBytes, kLongestPlayed, kSampleAlignment);

const OptionRule kOptionRules[] = {
    {"--rate", "N", 1,
     [](Arguments &a, char **v) {
         a.rateGiven = true;
         return parseInteger(v[0], 0, kFastestRate, a.rate)
                    ? Refusal()
                    : fail("\nError, --rate takes a rate index from 0 to 15, not %s\n\n", v[0]);
     },
     kRateHelp.c_str(),
     Mode::oneSound},
    {"--gain", "DB", 1,
     [](Arguments &a, char **v) {
         return parseDecibels(v[0], a.gainDb)
                    ? Refusal()
                    : fail("\nError, --gain takes a number of dB (such as -6), not %s\n\n", v[0]);
     },
     "- --gain DB sets the level in dB: 0 (the default) makes the sound as loud as fits around "
     "the start level, below 0 is quieter, above 0 clips.\n",
     Mode::oneSound},
    {"--start", "LEVEL", 1,
     [](Arguments &a, char **v) {
         return parseInteger(v[0], 0, kCounterMax, a.start)
                    ? Refusal()
                    : fail("\nError, --start takes a counter value from 0 to 127, not %s\n\n",
                           v[0]);
     },
     kStartHelp.c_str(),
     Mode::oneSound},
    {"--end", "LEVEL|free", 1,
     [](Arguments &a, char **v) {
         a.endGiven = true;
         a.end = kFreeEnd;
         return is(v[0], "free") || parseInteger(v[0], 0, kCounterMax, a.end)
                    ? Refusal()
                    : fail("\nError, --end takes a counter value from 0 to 127 or free, not "
                           "%s\n\n",
                           v[0]);
     },
     "- --end LEVEL is the counter when the sample ends (default: the start level, so that "
     "nothing pops after it); --end free lets it end anywhere.\n",
     Mode::oneSound},
    {"--no-trim", nullptr, 0,
     [](Arguments &a, char **) { a.noTrim = true; return Refusal(); },
     "- --no-trim keeps the whole sound. Without it, the head and the tail where the sound "
     "stays within one step of its zero (the start level) are left out, where the DMC could "
     "only idle: the sample begins at the sound's first move and ends 4 ms after its last, "
     "fading to its zero.\n",
     Mode::oneSound},
    {"--full-length", nullptr, 0,
     [](Arguments &a, char **) { a.fullLength = true; return Refusal(); },
     kFullLengthHelp.c_str(),
     Mode::oneSound},
    {"--preview", "FILE.wav", 1,
     [](Arguments &a, char **v) { a.preview = v[0]; return Refusal(); },
     "- --preview FILE.wav also writes what an NES puts out, as a 16-bit WAV file at 44100 Hz.\n",
     Mode::oneSound},
    {"--reference", "FILE.wav", 1,
     [](Arguments &a, char **v) { a.reference = v[0]; return Refusal(); },
     "- --reference FILE.wav also writes the sound the sample aims at, put out as the preview "
     "is (the same timing, level and filters): the two differ only where the DMC cannot follow "
     "the sound.\n",
     Mode::oneSound},
    {"--report-json", "FILE", 1,
     [](Arguments &a, char **v) { a.reportJson = v[0]; return Refusal(); },
     "- --report-json FILE also writes what the run made as JSON, for scripts: each sample's "
     "files, rate, bytes and figures, and a kit's totals (README.md describes its fields).\n",
     Mode::oneSound},
    {"--out-dir", "DIR", 1,
     [](Arguments &a, char **v) { a.outDir = v[0]; return Refusal(); },
     "- --out-dir DIR writes DIR/NAME.dmc for each sound (making DIR and the folders above it "
     "that are missing); --list FILE also writes a sample list for DCM2KEXO; --fit picks the "
     "highest rate at which the whole kit fits DCM2KEXO's bank; --fit-each gives each sample a "
     "rate of its own, the choice with the highest sum of the samples' heard quality that fits "
     "the bank; --previews writes "
     "DIR/NAME-preview.wav beside each sample, --references DIR/NAME-reference.wav.\n",
     Mode::kit, true},
    {"--list", "FILE", 1,
     [](Arguments &a, char **v) { a.list = v[0]; return Refusal(); }, nullptr, Mode::kit},
    {"--gain-of", "SOUND DB", 2,
     [](Arguments &a, char **v) {
         Arguments::SoundGain gain = {v[0], 0};
         if (!parseDecibels(v[1], gain.gainDb))
             return Refusal(formatMessage(
                 "\nError, --gain-of %s takes a number of dB (such as -6), not %s\n\n", v[0],
                 v[1]));
         a.soundGains.push_back(gain);
         return Refusal();
     },
     "- --gain-of SOUND DB gives one sound of a kit a gain of its own, in place of --gain (such "
     "as --gain-of kick.wav -4), so that a kick and its hats can be balanced; SOUND is named as "
     "among the kit's sounds, and the option may be given for each.\n",
     Mode::kit},
    {"--fit", nullptr, 0,
     [](Arguments &a, char **) { a.fit = true; return Refusal(); }, nullptr, Mode::kit},
    {"--fit-each", nullptr, 0,
     [](Arguments &a, char **) { a.fitEach = true; return Refusal(); }, nullptr, Mode::kit},
    {"--previews", nullptr, 0,
     [](Arguments &a, char **) { a.previews = true; return Refusal(); }, nullptr, Mode::kit},
    {"--references", nullptr, 0,
     [](Arguments &a, char **) { a.references = true; return Refusal(); }, nullptr, Mode::kit},
};

// The help above gives these figures in words.
static_assert(kCutFadeShare == 4, "--full-length's help names the last quarter");
static_assert(kTrimFadeSeconds == 0.004, "--no-trim's help names a 4 ms fade");
static_assert(kFastestRate == 15 && kCounterMax == 127,
              "--rate's, --start's and --end's refusals name 0 to 15 and 0 to 127");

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

// An end level the counter cannot be brought to, with the nearest that work.
Refusal refuseEnd(int start, int end)
{
    int below = 0;
    int above = 0;
    nearestPossibleEnds(start, end, below, above);
    std::string message = formatMessage(
        "\nError, a sample that starts at level %d cannot end at level %d: a file is whole "
        "bytes, so the counter ends a multiple of 4 from where it started, and the padding "
        "cannot hold 126 or 127 (--end free lets it end anywhere).",
        start, end);
    if (below >= 0 && above >= 0)
        message += formatMessage(" The nearest ends that work are %d and %d.\n\n", below, above);
    else
        message += formatMessage(" The nearest end that works is %d.\n\n",
                                 below >= 0 ? below : above);
    return Refusal(message);
}

// A kit's sounds with their patterns expanded where the platform leaves
// that to the program (Windows); a pattern that matches nothing is refused.
Refusal expandSounds(const std::vector<const char *> &patterns, std::vector<std::string> &sounds)
{
    for (const char *argument : patterns) {
        std::vector<std::string> names;
        if (!expandPattern(argument, names))
            return fail("\nError, no file matches %s\n\n", argument);
        sounds.insert(sounds.end(), names.begin(), names.end());
    }
    return Refusal();
}

// Each --gain-of names one of the kit's sounds, as given or the same file,
// once: the gain goes to that sound as `sounds` names it.
Refusal findSoundGains(const std::vector<Arguments::SoundGain> &given,
                    const std::vector<std::string> &sounds,
                    std::vector<Options::SoundGain> &gains)
{
    std::vector<size_t> found; // for each gain so far, its sound
    for (const Arguments::SoundGain &gain : given) {
        size_t sound = sounds.size();
        for (size_t s = 0; s < sounds.size(); ++s)
            if (sounds[s] == gain.named)
                sound = s;
        for (size_t s = 0; s < sounds.size() && sound == sounds.size(); ++s)
            if (sameFile(sounds[s].c_str(), gain.named))
                sound = s;
        if (sound == sounds.size())
            return fail("\nError, --gain-of names %s, which is not one of the kit's sounds.\n\n",
                        gain.named);
        if (std::find(found.begin(), found.end(), sound) != found.end())
            return fail("\nError, --gain-of gives %s two gains: give it one.\n\n", gain.named);
        found.push_back(sound);
        gains.push_back({sounds[sound], gain.gainDb});
    }
    return Refusal();
}

// A sound given alone, as Explorer gives a file dropped on the program:
// NAME.dmc and NAME-preview.wav beside it, in the sound's folder as the
// argument wrote it.
void nameBesideTheSound(const std::string &sound, Options &options)
{
    std::string name = fileNameOf(sound.c_str());
    const std::string folder = sound.substr(0, sound.size() - name.size());
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    options.output = folder + name + kSampleSuffix;
    options.preview = folder + name + kPreviewSuffix;
}

// A switch that belongs to a kit, given without --out-dir.
const char *kitOnlyOption(const Arguments &arguments)
{
    return arguments.list != nullptr           ? "--list"
           : arguments.fit                     ? "--fit"
           : arguments.fitEach                 ? "--fit-each"
           : !arguments.soundGains.empty()     ? "--gain-of"
           : arguments.previews                ? "--previews"
           : arguments.references              ? "--references"
                                               : nullptr;
}

// The combinations that make no sense, refused in the order they are
// looked for: the end level, then one sound's, then a kit's.
Refusal checkArguments(const Arguments &arguments)
{
    const int end = arguments.endGiven ? arguments.end : arguments.start;
    if (end != kFreeEnd && !isPossibleEnd(arguments.start, end))
        return refuseEnd(arguments.start, end);
    if (arguments.outDir == nullptr) {
        const char *kitOnly = kitOnlyOption(arguments);
        if (kitOnly != nullptr)
            return fail("\nError, %s needs --out-dir: it is for a kit of sounds.\n\n", kitOnly);
        if (arguments.positional.size() > 2)
            return fail("\nError, one input and one output only: what is %s?\n\n",
                        arguments.positional[2]);
        if (!arguments.soundAlone && arguments.positional.size() < 2)
            return Refusal("\nError, WAV2DMC needs an input and an output file.\n\n");
        return Refusal();
    }
    if (arguments.preview != nullptr)
        return Refusal("\nError, --preview is for one sound: it cannot go with --out-dir "
                       "(--previews writes a preview beside each sample of a kit).\n\n");
    if (arguments.reference != nullptr)
        return Refusal("\nError, --reference is for one sound: it cannot go with --out-dir "
                       "(--references writes a reference beside each sample of a kit).\n\n");
    if (arguments.fit && arguments.rateGiven)
        return Refusal(
            "\nError, --fit chooses the rate for the kit: it cannot go with --rate.\n\n");
    if (arguments.fitEach && (arguments.rateGiven || arguments.fit))
        return fail("\nError, --fit-each chooses each sample's rate: it cannot go with %s.\n\n",
                    arguments.fit ? "--fit" : "--rate");
    if (arguments.positional.empty())
        return Refusal("\nError, --out-dir needs at least one sound.\n\n");
    return Refusal();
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

Parsed parseArguments(int argc, char **argv, Arguments &arguments)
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
            arguments.positional.push_back(argument);
            continue;
        }
        const OptionRule *rule = ruleFor(argument);
        if (rule == nullptr)
            return Parsed::refusing(fail("\nError, unknown option %s\n\n", argument));
        if (rule->valueCount == 2 && i + 2 >= argc)
            return Parsed::refusing(fail("\nError, %s needs a sound and a number of dB (such "
                                           "as --gain-of kick.wav -4).\n\n",
                                           argument));
        if (rule->valueCount == 1 && i + 1 == argc)
            return Parsed::refusing(fail("\nError, %s needs a value.\n\n", argument));
        if (rule->valueCount == 1 && argv[i + 1][0] == '\0')
            return Parsed::refusing(
                fail("\nError, %s was given an empty value: it needs one.\n\n", argument));
        if (Refusal refusal = rule->set(arguments, argv + i + 1))
            return Parsed::refusing(std::move(refusal));
        i += rule->valueCount;
    }
    arguments.soundAlone = argc == 2 && arguments.positional.size() == 1;
    if (Refusal refusal = checkArguments(arguments))
        return Parsed::refusing(std::move(refusal));
    return Parsed::asking(Parsed::run);
}

Refusal resolveOptions(const Arguments &arguments, Options &options)
{
    options.preview = arguments.preview != nullptr ? arguments.preview : "";
    options.reference = arguments.reference != nullptr ? arguments.reference : "";
    options.outDir = arguments.outDir;
    options.list = arguments.list;
    options.reportJson = arguments.reportJson;
    options.previews = arguments.previews;
    options.references = arguments.references;
    options.rates = arguments.fit       ? RateChoice::fitKit
                    : arguments.fitEach ? RateChoice::fitEach
                                        : RateChoice::given;
    options.trim = !arguments.noTrim;
    options.fullLength = arguments.fullLength;
    options.rate = arguments.rate;
    options.gainDb = arguments.gainDb;
    options.start = arguments.start;
    options.end = arguments.endGiven ? arguments.end : arguments.start;
    if (arguments.outDir == nullptr) {
        options.sounds.push_back(arguments.positional[0]);
        if (arguments.soundAlone)
            nameBesideTheSound(options.sounds[0], options);
        else
            options.output = arguments.positional[1];
        return Refusal();
    }
    if (Refusal refusal = expandSounds(arguments.positional, options.sounds))
        return refusal;
    return findSoundGains(arguments.soundGains, options.sounds, options.soundGains);
}
