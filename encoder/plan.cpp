#include "plan.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "../common/platform.h"
#include "../patcher/bank_format.h"

namespace {

// The folder and the file name make the path, as the user wrote the folder:
// so the list's lines work from where WAV2DMC was run.
std::string samplePathFor(const char *outDir, const char *input)
{
    std::string name = fileNameOf(input);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return pathInFolder(outDir, name + ".dmc");
}

// Names compared as a case-insensitive file system (Windows, macOS) would.
std::string foldCase(const std::string &text)
{
    std::string folded = text;
    for (char &c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Each sound whose sample name an earlier one has (case folded) is refused,
// with the first that has it: one map look-up per sound.
bool checkKitNames(const Plan &plan)
{
    bool unique = true;
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < plan.sounds.size(); ++i) {
        const auto found = first.emplace(foldCase(plan.sounds[i].sample), i);
        if (found.second)
            continue;
        const size_t j = found.first->second;
        std::printf("\nError, %s and %s would both be written as %s (names are compared "
                    "without regard to case, so that the kit also unpacks on Windows).\n\n",
                    plan.sounds[j].input, plan.sounds[i].input, plan.sounds[i].sample.c_str());
        unique = false;
    }
    return unique;
}

// A file the run touches, with what it is to the user.
struct Named {
    std::string role; // "the sample", "the preview", "the reference", "the list"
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
    return outputs;
}

// Two outputs that are one file, or an output that is one of the sounds: each
// path is looked up once (its file key) and the keys are compared through a
// map, so that a kit of thousands of sounds costs a look per path, not per
// pair. The refusal is the first in the order outputs are listed: for each
// output, an earlier output, then a sound.
bool checkCollisions(const Plan &plan)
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
            std::printf("\nError, %s %s and %s %s are the same file: one would be written "
                        "over the other.\n\n",
                        other.role.c_str(), other.path.c_str(), outputs[i].role.c_str(),
                        outputs[i].path.c_str());
            return false;
        }
        const auto sound = sounds.find(key);
        if (sound != sounds.end()) {
            std::printf("\nError, %s %s and the sound %s are the same file: writing it "
                        "would destroy the sound.\n\n",
                        outputs[i].role.c_str(), outputs[i].path.c_str(),
                        plan.sounds[sound->second].input);
            return false;
        }
    }
    return true;
}

// DCM2KEXO reads a list line in pieces of kListPieceLength characters with
// its newline: a longer name, or one holding a line break, would reach it as
// pieces that name no file.
bool checkListLines(const Plan &plan)
{
    if (plan.list.empty())
        return true;
    for (const SoundPlan &sound : plan.sounds) {
        const std::string &name = sound.sample;
        if (name.find_first_of("\r\n") != std::string::npos) {
            std::printf("\nError, the sample %s holds a line break, which a line of DCM2KEXO's "
                        "list cannot hold.\n\n",
                        name.c_str());
            return false;
        }
        if (name.size() > kListNameLongest) {
            std::printf("\nError, the list would name %s, %zu bytes long, but DCM2KEXO reads at "
                        "most %zu bytes of a line as one name: a shorter --out-dir (or sound "
                        "name) makes it fit.\n\n",
                        name.c_str(), name.size(), kListNameLongest);
            return false;
        }
    }
    return true;
}

} // namespace

Plan planOutputs(const Options &options)
{
    Plan plan;
    if (options.outDir == nullptr) {
        plan.sounds.push_back({options.sounds[0], options.output,
                               options.preview ? options.preview : "",
                               options.reference ? options.reference : ""});
        return plan;
    }
    plan.kit = true;
    for (const char *input : options.sounds) {
        SoundPlan sound = {input, samplePathFor(options.outDir, input), "", ""};
        const std::string stem = sound.sample.substr(0, sound.sample.size() - 4);
        if (options.previews)
            sound.preview = stem + "-preview.wav";
        if (options.references)
            sound.reference = stem + "-reference.wav";
        plan.sounds.push_back(sound);
    }
    if (options.list != nullptr)
        plan.list = options.list;
    plan.folders = missingFolders(options.outDir);
    return plan;
}

// An output that is a FIFO, a socket or a device other than the null device
// would hold the run or send the bytes elsewhere: refused before any work.
static bool checkOutputKinds(const Plan &plan)
{
    for (const Named &output : outputsOf(plan))
        if (reportNotWritable(output.path.c_str()))
            return false;
    return true;
}

bool checkPlan(const Plan &plan)
{
    if (!checkOutputKinds(plan) || (plan.kit && !checkKitNames(plan)))
        return false;
    return checkCollisions(plan) && checkListLines(plan);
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
    return list;
}
