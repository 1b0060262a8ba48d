#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "../common/command_line.h"
#include "../common/platform.h"
#include "../common/version.h"
#include "audio.h"
#include "dmc_encoder.h"

namespace {

Refusal fail(const char *message, const char *argument)
{
    return Refusal(formatMessage(message, argument));
}

using Setter = void (*)(Arguments &arguments, const OptionValue &value);

// One option of the table: what the common parser reads, and where its value
// goes.
struct OptionRule {
    OptionSpec option;
    Setter set; // cppcheck-suppress unusedStructMember ; called through ruleOf
};

OptionSpec endOption()
{
    OptionSpec end = wholeOption("--end", "LEVEL|free", "a counter value", "0", 0, kCounterMax,
                                 OptionScope::any,
                                 "is the counter when the sample ends (default: a quiet end, at "
                                 "the edge of 0..127 nearer the start, where the padding holds "
                                 "it silent); --end free lets it end anywhere.");
    end.kind = OptionKind::wholeOrWord;
    end.word = "free";
    return end;
}

OptionSpec outDirOption()
{
    OptionSpec outDir = textOption("--out-dir", "DIR", "a folder", "drums", OptionScope::group,
                                   "writes DIR/NAME.dmc for each sound (making DIR and the "
                                   "folders above it that are missing): a kit of sounds.");
    outDir.required = true;
    return outDir;
}

OptionSpec gainOfOption()
{
    OptionSpec option = numberOption(
        "--gain-of", "SOUND DB", "a number of dB", "kick.wav -4", -200, 200, false,
        OptionScope::group,
        "gives one sound of a kit a gain of its own, in place of --gain, so that a kick and its "
        "hats can be balanced; SOUND is named as among the kit's sounds, and the option may be "
        "given for each.");
    option.kind = OptionKind::textAndNumber;
    option.word = "a sound";
    return option;
}

// --report-json's help names the manual as this platform's copy is called.
const std::string &reportJsonHelp()
{
    static const std::string help =
        std::string("also writes what the run made as JSON, for scripts: each sample's files, "
                    "rate, bytes and figures, and a kit's totals (") +
        manualName() + " describes its fields).";
    return help;
}

// The help's texts that give rules' figures, worked out from the rules.
const std::string kRateHelp = formatMessage(
    "is the DMC rate index, 0 (%.6g Hz) to %d (%.6g Hz, the default): the rate to play the "
    "sample at.",
    kDmcRateHz[0], kFastestRate, kDmcRateHz[kFastestRate]);
const std::string kStartHelp = formatMessage(
    "is the DMC counter when the sample starts, 0 to %d (default %d); the sound's zero is "
    "mapped there.",
    kCounterMax, kStartLevel);
const std::string kFullLengthHelp = formatMessage(
    "keeps a sound whole when it is longer than one start of the DMC plays, for a tracker that "
    "starts a sample again where it stopped. Without it, such a sound is cut to %zu bytes (the "
    "most one start plays, %zu bytes, in whole blocks of %zu) and fades out over the last "
    "quarter of what it keeps.",
    kOneStartBytes, kLongestPlayed, kSampleAlignment);

const OptionRule kOptionRules[] = {
    {wholeOption("--rate", "N", "a rate index", "15", 0, kFastestRate, OptionScope::any,
                 kRateHelp.c_str()),
     [](Arguments &a, const OptionValue &v) {
         a.rateGiven = true;
         a.rate = static_cast<int>(v.number);
     }},
    {numberOption("--gain", "DB", "a number of dB", "-6", -200, 200, false, OptionScope::any,
                  "sets the level in dB: 0 (the default) makes the sound as loud as fits around "
                  "the start level, below 0 is quieter, above 0 clips."),
     [](Arguments &a, const OptionValue &v) { a.gainDb = v.number; }},
    {wholeOption("--start", "LEVEL", "a counter value", "64", 0, kCounterMax, OptionScope::any,
                 kStartHelp.c_str()),
     [](Arguments &a, const OptionValue &v) { a.start = static_cast<int>(v.number); }},
    {endOption(),
     [](Arguments &a, const OptionValue &v) {
         a.endGiven = true;
         a.end = v.isWord ? kFreeEnd : static_cast<int>(v.number);
     }},
    {flagOption("--no-trim", OptionScope::any,
                "keeps the whole sound. Without it, the head and the tail where the sound stays "
                "within one step of its zero (the start level) are left out, where the DMC "
                "could only idle: the sample begins at the sound's first move and ends 4 ms "
                "after its last, fading to its zero."),
     [](Arguments &a, const OptionValue &) { a.noTrim = true; }},
    {flagOption("--full-length", OptionScope::any,
                kFullLengthHelp.c_str()),
     [](Arguments &a, const OptionValue &) { a.fullLength = true; }},
    {textOption("--preview", "FILE.wav", "a WAV file's name", "snare-preview.wav",
                OptionScope::single,
                "also writes what an NES puts out, as a 16-bit WAV file at 44100 Hz."),
     [](Arguments &a, const OptionValue &v) { a.preview = v.text; }},
    {textOption("--reference", "FILE.wav", "a WAV file's name", "snare-reference.wav",
                OptionScope::single,
                "also writes the sound the sample aims at, put out as the preview is (the same "
                "timing, level and filters): the two differ only where the DMC cannot follow "
                "the sound."),
     [](Arguments &a, const OptionValue &v) { a.reference = v.text; }},
    {textOption("--report-json", "FILE", "a file's name", "report.json", OptionScope::any,
                reportJsonHelp().c_str()),
     [](Arguments &a, const OptionValue &v) { a.reportJson = v.text; }},
    {outDirOption(), [](Arguments &a, const OptionValue &v) { a.outDir = v.text; }},
    {textOption("--list", "FILE", "a file's name", "drums.txt", OptionScope::group,
                "also writes a sample list for DCM2KEXO."),
     [](Arguments &a, const OptionValue &v) { a.list = v.text; }},
    {gainOfOption(),
     [](Arguments &a, const OptionValue &v) { a.soundGains.push_back({v.text, v.number}); }},
    {flagOption("--fit", OptionScope::group,
                "picks the highest rate at which the whole kit fits DCM2KEXO's bank."),
     [](Arguments &a, const OptionValue &) { a.fit = true; }},
    {flagOption("--fit-each", OptionScope::group,
                "gives each sample a rate of its own, the choice with the highest sum of the "
                "samples' heard quality that fits the bank."),
     [](Arguments &a, const OptionValue &) { a.fitEach = true; }},
    {flagOption("--previews", OptionScope::group, "writes DIR/NAME-preview.wav beside each "
                                                  "sample."),
     [](Arguments &a, const OptionValue &) { a.previews = true; }},
    {flagOption("--references", OptionScope::group,
                "writes DIR/NAME-reference.wav beside each sample."),
     [](Arguments &a, const OptionValue &) { a.references = true; }},
};

// The help above gives these figures in words.
static_assert(kCutFadeShare == 4, "--full-length's help names the last quarter");
static_assert(kTrimFadeSeconds == 0.004, "--no-trim's help names a 4 ms fade");

const OptionTable &optionTable()
{
    static const OptionTable table = [] {
        OptionTable rows;
        for (const OptionRule &rule : kOptionRules)
            rows.push_back(&rule.option);
        return rows;
    }();
    return table;
}

const OptionRule &ruleOf(const OptionSpec *option)
{
    for (const OptionRule &rule : kOptionRules)
        if (&rule.option == option)
            return rule;
    return kOptionRules[0]; // every option read comes from the table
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

// Whether a file is one WAV2DMC writes beside a sample (NAME-preview.wav,
// NAME-reference.wav), by its name, the case ignored as Windows ignores it:
// a pattern such as *.wav matches them beside the recordings, and a preview
// made into a sample is never what was meant.
bool isOwnOutput(const std::string &sound)
{
    std::string name = fileNameOf(sound.c_str());
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const char *suffix : {kPreviewSuffix, kReferenceSuffix}) {
        const size_t length = std::strlen(suffix);
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0)
            return true;
    }
    return false;
}

// A kit's sounds without the previews and references among them, which go
// to `leftOut`; refused when nothing else is left.
Refusal leaveOutOwnOutputs(std::vector<std::string> &sounds, std::vector<std::string> &leftOut)
{
    std::vector<std::string> kept;
    for (std::string &sound : sounds)
        (isOwnOutput(sound) ? leftOut : kept).push_back(std::move(sound));
    sounds = std::move(kept);
    if (!sounds.empty())
        return Refusal();
    return Refusal(formatMessage(
        "\nError, every sound given is a preview or a reference that WAV2DMC wrote (NAME%s, "
        "NAME%s): give the recordings themselves.\n\n",
        kPreviewSuffix, kReferenceSuffix));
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
    options.output = besideAs(sound, kSampleSuffix);
    options.preview = besideAs(sound, kPreviewSuffix);
}

// A sound's name as a message gives it for the user to type again: in
// double quotes when it holds a blank.
std::string typed(const std::string &name)
{
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// The command that makes a kit of the sounds given, for a message that
// suggests it.
std::string kitCommand(const std::vector<const char *> &sounds)
{
    std::string command = "WAV2DMC --out-dir kit";
    for (const char *sound : sounds)
        command += " " + typed(sound);
    return command;
}

// Whether the output of one sound names a sound file: an extension a sound
// format uses, or a file there that begins as a sound does. A sample has
// neither, so such an output is a sound given where its sample was meant.
bool namesASoundFile(const char *path)
{
    std::string extension = fileNameOf(path);
    const size_t dot = extension.rfind('.');
    extension = dot == std::string::npos || dot == 0 ? std::string() : extension.substr(dot + 1);
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (isSoundExtension(extension))
        return true;
    FILE *file = openInputFile(path);
    if (file == nullptr)
        return false;
    uint8_t head[12] = {};
    const bool read = readExactly(file, head, sizeof head);
    closeInputFile(file);
    return read && beginsAsSound(head, sizeof head);
}

// One sound's output is its sample, never a sound file: two sounds given
// (two files dropped on the program) would write the second's bytes over
// with the first's sample. Refused with the commands that do what was
// meant: a kit of both, or the first sound's sample.
Refusal checkOneOutput(const Arguments &arguments)
{
    const char *sound = arguments.positional[0];
    const char *output = arguments.positional[1];
    // An output that is the sound itself is refused as such with the plan.
    if (!namesASoundFile(output) || sameFile(output, sound))
        return Refusal();
    Options beside;
    nameBesideTheSound(sound, beside);
    const std::string oneSample = formatMessage("WAV2DMC %s %s", typed(sound).c_str(),
                                                typed(beside.output).c_str());
    if (!pathExists(output))
        return Refusal(formatMessage(
            "\nError, the output %s is named as a sound file, but WAV2DMC writes a DPCM "
            "sample there, never a sound: nothing was written. Name the sample NAME%s: %s\n\n",
            output, kSampleSuffix, oneSample.c_str()));
    return Refusal(formatMessage(
        "\nError, the output %s is a sound file, but WAV2DMC writes a DPCM sample there, never "
        "a sound: nothing was written. To make a kit of both sounds: %s (a sample for each in "
        "the folder kit). To make the sample of %s alone: %s\n\n",
        output, kitCommand(arguments.positional).c_str(), sound, oneSample.c_str()));
}

// The combinations that make no sense, refused in the order they are
// looked for: the end level, then one sound's, then a kit's.
Refusal checkArguments(const Arguments &arguments, const CommandLine &line)
{
    const int end = arguments.endGiven ? arguments.end : arguments.start;
    if (end != kFreeEnd && !isPossibleEnd(arguments.start, end))
        return refuseEnd(arguments.start, end);
    if (arguments.outDir == nullptr) {
        if (const OptionSpec *kitOnly = line.firstOf(OptionScope::group))
            return fail("\nError, %s needs --out-dir: it is for a kit of sounds.\n\n",
                        kitOnly->name);
        if (arguments.positional.size() > 2 && !namesASoundFile(arguments.positional[2]))
            return fail("\nError, one input and one output only: what is %s?\n\n",
                        arguments.positional[2]);
        if (arguments.positional.size() > 2)
            return Refusal(formatMessage(
                "\nError, one input and one output only: what is %s? To make a kit of the "
                "sounds: %s (a sample for each in the folder kit).\n\n",
                arguments.positional[2], kitCommand(arguments.positional).c_str()));
        if (!arguments.soundAlone && arguments.positional.size() < 2)
            return Refusal("\nError, WAV2DMC needs an input and an output file.\n\n");
        return arguments.soundAlone ? Refusal() : checkOneOutput(arguments);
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

void printUsage(bool whole)
{
    UsageText usage;
    usage.program = "WAV2DMC";
    usage.purpose = "turn a recorded sound into a DPCM sample for KEXO";
    usage.synopses = {
        "WAV2DMC <input> <output.dmc>" +
            synopsisOf(optionTable(), {OptionScope::any, OptionScope::single}),
        "WAV2DMC <input>",
        "WAV2DMC [options]" + synopsisOf(optionTable(), {OptionScope::group}) + " <sound>...",
    };
    usage.first = {
        "- <input> is a sound file in a format this build reads: " + readableFormats() +
            ". Any bit depth, any rate; several channels are mixed to mono.",
        "- WAV2DMC <input> alone (or a sound dropped on the program) writes NAME.dmc and "
        "NAME-preview.wav beside the sound, NAME being the sound's name without its extension.",
    };
    usage.last = {
        "- A kit's sounds may be given as patterns, such as " + pathInFolder("drums", "*.wav") +
            " for every .wav file in the folder drums.",
        "- The sample is padded to a multiple of 64 bytes, so that the next sample of a bank "
        "starts where it should.",
    };
    ::printUsage(usage, optionTable(), whole);
}

void printVersion()
{
    std::printf("WAV2DMC %s (KEXO tools)\n", toolsVersion());
}

Parsed parseArguments(int argc, char **argv, Arguments &arguments)
{
    CommandLine line;
    Parsed parsed = readCommandLine(argc, argv, optionTable(), "WAV2DMC", line);
    if (parsed.asked != Parsed::run)
        return parsed;
    arguments.positional = line.positional;
    for (const GivenOption &given : line.options)
        ruleOf(given.option).set(arguments, given.value);
    arguments.soundAlone = argc == 2 && arguments.positional.size() == 1;
    if (Refusal refusal = checkArguments(arguments, line))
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
    options.quietEnd = !arguments.endGiven;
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
    if (Refusal refusal = leaveOutOwnOutputs(options.sounds, options.leftOut))
        return refusal;
    return findSoundGains(arguments.soundGains, options.sounds, options.soundGains);
}
