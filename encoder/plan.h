// Every file a run of WAV2DMC will write, named before any work: a sample
// for each sound (and its preview), the kit's list, and the folders to make.
// The plan is checked against itself and against the inputs, so that no
// output is written over another or over a sound it was made from.
#pragma once

#include <string>
#include <vector>

#include "../common/refusal.h"
#include "options.h"

struct SoundPlan {
    const char *input; // one of the options' sounds
    std::string sample;
    std::string preview;   // empty when none is written
    std::string reference; // empty when none is written
};

struct Plan {
    bool kit = false;
    std::vector<SoundPlan> sounds;
    std::string list;                 // empty when none is written
    std::string reportJson;           // --report-json: empty when none is written
    std::vector<std::string> folders; // missing folders of --out-dir, the outermost first
};

// The plan of a run: one sound to the names it was given, or a kit to
// DIR/NAME.dmc (and DIR/NAME-preview.wav, DIR/NAME-reference.wav) for each
// sound.
Plan planOutputs(const Options &options);

// Refuses a plan in which two outputs are the same file, an output is one of
// the sounds, two sounds of a kit would take one name (compared without
// regard to case, so that the kit unpacks on Windows too), or the list would
// hold a line that DCM2KEXO cannot read whole, or an output cannot be
// written as a file. The first refusal, or none.
Refusal checkPlan(const Plan &plan);

// Every file of the plan, in its order: each sound's sample, preview and
// reference, then the list, then the JSON report.
std::vector<std::string> outputPaths(const Plan &plan);

// The list for DCM2KEXO: each sample's path, one to a line, as written, as
// a text file of this platform (CRLF and, for names beyond ASCII, the UTF-8
// mark on Windows), which DCM2KEXO reads on every platform.
std::string listText(const Plan &plan);
