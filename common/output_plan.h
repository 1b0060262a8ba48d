// The files a run will write, named before any work, as every program plans
// them: checked and claimed before anything is read, made in memory, then
// written all or nothing (writeAllOrNothing).
#pragma once

#include <string>
#include <vector>

#include "platform.h"

struct OutputPlan {
    std::vector<std::string> files;   // in the order they are written
    std::vector<std::string> folders; // to make first, the outermost first
};

// The first output that cannot be written as a file (see outputRefusal).
Refusal checkOutputKinds(const std::vector<std::string> &files);

// A file a run reads, with what it is to the user ("the save file").
struct ReadInput {
    const char *role;
    std::string path;
};

// Refuses an output that is one of the run's inputs, the same file by any
// path (sameFile: another spelling, a link, a hard link, and on Windows
// another case): writing it would destroy what the run is made from. The
// refusal names both and says to choose another output; none otherwise.
Refusal checkNotAnInput(const char *output, const std::vector<ReadInput> &inputs);

// Makes the plan safe to carry out: each output can be written as a file,
// and no other run is writing any of them (claimOutputs, held until the run
// ends). The first refusal, or none.
Refusal prepareOutputs(const OutputPlan &plan);
