#include "plan.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../common/output_plan.h"
#include "../common/platform.h"
#include "../common/rules.h"
#include "../common/utf8.h"

namespace {

// A sound's file name without its extension: the NAME of NAME.dmc.
std::string stemOf(const char *input)
{
    std::string name = fileNameOf(input);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// The folder and the file name make the path, as the user wrote the folder:
// so the list's lines work from where WAV2DMC was run.
std::string samplePathFor(const char *outDir, const char *input)
{
    return pathInFolder(outDir, stemOf(input) + kSampleSuffix);
}

// The code points of a UTF-8 text, read as common/utf8 reads it; a byte
// that starts no well-formed character (an overlong form, a surrogate, a
// cut one) stands for itself (as U+DC80 + byte would in Python), so nothing
// is lost.
std::vector<unsigned long> codePoints(const std::string &text)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::vector<unsigned long> points;
    for (size_t i = 0; i < text.size();) {
        const Utf8Character character = readUtf8(bytes + i, text.size() - i);
        if (character.kind == Utf8Kind::whole) {
            points.push_back(character.code);
            i += character.length;
        } else {
            points.push_back(0xDC00 + bytes[i]);
            ++i;
        }
    }
    return points;
}

// Why a character cannot be in a kit's file name on some system, or may show
// as another: empty when it can be.
std::string refusedCharacter(unsigned long point)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04lX", point);
    if (point < 0x20 || point == 0x7F)
        return std::string("the control character ") + code;
    if ((point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) ||
        point == 0x200E || point == 0x200F || point == 0x061C)
        return std::string("the character ") + code +
               ", which changes the direction text is shown in, so that the name would show as "
               "another";
    switch (point) {
    case '\\':
        return "a backslash (\\), which separates folders on Windows";
    case ':':
        return "a colon (:), which Windows keeps for drives and streams";
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
        return std::string("the character ") + static_cast<char>(point) +
               ", which Windows does not allow in a name";
    default:
        return std::string();
    }
}

// The device a name stands for on Windows (CON, NUL, COM1, ...), whatever
// its case and extension; empty when none.
std::string windowsDevice(const std::string &name)
{
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    std::string upper;
    for (char c : base)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char *device : {"CON", "PRN", "AUX", "NUL"})
        if (upper == device)
            return upper;
    // COM1 to COM9 and LPT1 to LPT9, and with a superscript 1, 2 or 3.
    const bool port = upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0;
    if (port && ((upper.size() == 4 && upper[3] >= '1' && upper[3] <= '9') ||
                 upper.substr(3) == "\xC2\xB9" || upper.substr(3) == "\xC2\xB2" ||
                 upper.substr(3) == "\xC2\xB3"))
        return upper;
    return std::string();
}

// A kit's file names work on every system the kit may be unpacked on: no
// character one of them refuses or shows as another, no name Windows keeps
// for a device. Checked the same on every platform.
Refusal checkNameCharacters(const Plan &plan)
{
    for (const SoundPlan &sound : plan.sounds) {
        const std::string name = fileNameOf(sound.sample.c_str());
        for (unsigned long point : codePoints(name)) {
            const std::string why = refusedCharacter(point);
            if (!why.empty())
                return Refusal(Refusal::Kind::commandLine, formatMessage(
                    "\nError, the sound %s would make the sample %s, whose name holds %s: a kit's "
                    "names must work on every system (rename the sound).\n\n",
                    sound.input, sound.sample.c_str(), why.c_str()));
        }
        const std::string device = windowsDevice(name);
        if (!device.empty())
            return Refusal(Refusal::Kind::commandLine, formatMessage(
                "\nError, the sound %s would make the sample %s, a name Windows keeps for its "
                "device %s: a kit's names must work on every system (rename the sound).\n\n",
                sound.input, sound.sample.c_str(), device.c_str()));
    }
    return Refusal();
}

// Each sound whose sample name an earlier one has (case folded) is refused,
// with the first that has it: one map look-up per sound. The refusal names
// every such pair.
Refusal checkKitNames(const Plan &plan)
{
    Refusal refusal;
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < plan.sounds.size(); ++i) {
        const auto found = first.emplace(caseFolded(plan.sounds[i].sample), i);
        if (found.second)
            continue;
        const size_t j = found.first->second;
        refusal.message += formatMessage(
            "\nError, %s and %s would both be written as %s (names are compared without regard "
            "to case, so that the kit also unpacks on Windows).\n\n",
            plan.sounds[j].input, plan.sounds[i].input, plan.sounds[i].sample.c_str());
    }
    return refusal;
}

// A file the run touches, with what it is to the user.
struct Named {
    std::string role; // "the sample", "the preview", "the reference", "the list", "the report"
    std::string path;
};

std::vector<Named> outputsOf(const Plan &plan)
{
    std::vector<Named> outputs;
    for (const SoundPlan &sound : plan.sounds) {
        outputs.push_back({"the sample", sound.sample});
        if (!sound.preview.empty())
            outputs.push_back({"the preview", sound.preview});
        if (!sound.reference.empty())
            outputs.push_back({"the reference", sound.reference});
    }
    if (!plan.list.empty())
        outputs.push_back({"the list", plan.list});
    if (!plan.reportJson.empty())
        outputs.push_back({"the report", plan.reportJson});
    return outputs;
}

// Two outputs that are one file, or an output that is one of the sounds: each
// path is looked up once (its file key) and the keys are compared through a
// map, so that a kit of thousands of sounds costs a look per path, not per
// pair. The refusal is the first in the order outputs are listed: for each
// output, an earlier output, then a sound.
Refusal checkCollisions(const Plan &plan)
{
    std::map<std::string, size_t> sounds; // key -> the first sound with it
    for (size_t s = 0; s < plan.sounds.size(); ++s)
        sounds.emplace(fileKey(plan.sounds[s].input), s);
    const std::vector<Named> outputs = outputsOf(plan);
    std::map<std::string, size_t> earlier; // key -> the first output with it
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string key = fileKey(outputs[i].path.c_str());
        const auto found = earlier.emplace(key, i);
        if (!found.second) {
            const Named &other = outputs[found.first->second];
            return Refusal(Refusal::Kind::commandLine, formatMessage(
                "\nError, %s %s and %s %s are the same file: one would be written over the "
                "other.\n\n",
                other.role.c_str(), other.path.c_str(), outputs[i].role.c_str(),
                outputs[i].path.c_str()));
        }
        const auto sound = sounds.find(key);
        if (sound != sounds.end())
            return Refusal(Refusal::Kind::commandLine, formatMessage(
                "\nError, %s %s and the sound %s are the same file: writing it would destroy the "
                "sound.\n\n",
                outputs[i].role.c_str(), outputs[i].path.c_str(), plan.sounds[sound->second].input));
    }
    return Refusal();
}

// DCM2KEXO reads a list line in pieces of kListPieceLength characters with
// its newline: a longer name, or one holding a line break, would reach it as
// pieces that name no file.
Refusal checkListLines(const Plan &plan)
{
    if (plan.list.empty())
        return Refusal();
    for (const SoundPlan &sound : plan.sounds) {
        const std::string &name = sound.sample;
        if (name.find_first_of("\r\n") != std::string::npos)
            return Refusal(Refusal::Kind::commandLine,
                           formatMessage("\nError, the sample %s holds a line break, which a line "
                                         "of DCM2KEXO's list cannot hold.\n\n",
                                         name.c_str()));
        if (name.size() > kListNameLongest)
            return Refusal(Refusal::Kind::commandLine, formatMessage(
                "\nError, the list would name %s, %zu bytes long, but DCM2KEXO reads at most %zu "
                "bytes of a line as one name: a shorter --out-dir (or sound name) makes it "
                "fit.\n\n",
                name.c_str(), name.size(), kListNameLongest));
    }
    return Refusal();
}

} // namespace

Plan planOutputs(const Options &options)
{
    Plan plan;
    if (options.outDir == nullptr) {
        plan.sounds.push_back({options.sounds[0].c_str(), options.output, options.preview,
                               options.reference});
        if (options.reportJson != nullptr)
            plan.reportJson = options.reportJson;
        return plan;
    }
    plan.kit = true;
    for (const std::string &name : options.sounds) {
        const char *input = name.c_str();
        SoundPlan sound = {input, samplePathFor(options.outDir, input), "", ""};
        const std::string stem =
            sound.sample.substr(0, sound.sample.size() - (sizeof kSampleSuffix - 1));
        if (options.previews)
            sound.preview = stem + kPreviewSuffix;
        if (options.references)
            sound.reference = stem + kReferenceSuffix;
        plan.sounds.push_back(sound);
    }
    if (options.list != nullptr)
        plan.list = options.list;
    if (options.reportJson != nullptr)
        plan.reportJson = options.reportJson;
    plan.folders = missingFolders(options.outDir);
    return plan;
}

Refusal checkPlan(const Plan &plan)
{
    if (plan.kit) {
        if (Refusal refusal = checkNameCharacters(plan))
            return refusal;
        if (Refusal refusal = checkKitNames(plan))
            return refusal;
    }
    // An output that is a FIFO, a socket or a device other than the null
    // device would hold the run or send the bytes elsewhere.
    if (Refusal refusal = checkOutputKinds(outputPaths(plan)))
        return refusal;
    if (Refusal refusal = checkCollisions(plan))
        return refusal;
    return checkListLines(plan);
}

std::vector<std::string> outputPaths(const Plan &plan)
{
    std::vector<std::string> paths;
    for (const Named &output : outputsOf(plan))
        paths.push_back(output.path);
    return paths;
}

std::string listText(const Plan &plan)
{
    std::string list;
    for (const SoundPlan &sound : plan.sounds)
        list += sound.sample + "\n";
    return asPlatformText(list);
}
