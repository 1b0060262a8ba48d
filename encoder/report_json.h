// WAV2DMC's report as JSON (--report-json FILE), for the web page and for
// users' own scripts: what the run made, as figures and names, where the
// printed report says it in sentences; or, for a refused run, its refusals
// with their kinds and causes. Its form is described in README.md
// and man/WAV2DMC.1; a field is added, never renamed or given another
// meaning, without a new "version".
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "plan.h"
#include "report.h"
#include "stages.h"

constexpr int kReportJsonVersion = 1;

// One sample of the run, as the report tells of it.
struct SampleOutcome {
    const SoundPlan *sound;
    SoundFacts facts;
    Shaping shaping;
    const Sample *sample;
    int rate;
    double quality; // with --fit-each: its heard quality
};

// A refusal of the run: of one of its sounds, or of the kit as a whole.
struct SoundRefusal {
    const SoundPlan *sound; // nullptr: of the kit as a whole
    Refusal refusal;
};
using SoundRefusals = std::vector<SoundRefusal>;

// The report of a run that wrote `samples` (in the plan's order), with the
// kit's choice for a kit.
std::string reportJson(const Plan &plan, const std::vector<SampleOutcome> &samples,
                       const Options &options, const KitChoice &choice);

// The report of a refused run: no samples, no kit, and `refusals` in the
// order they were printed.
std::string refusalReportJson(const SoundRefusals &refusals);
