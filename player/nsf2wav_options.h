// NSF2WAV's command line: the NSF file, the WAV file and the options that
// choose the track, the length and the fade.
#pragma once

#include <string>

#include "../common/refusal.h"

struct Nsf2WavOptions {
    const char *nsfPath = nullptr;
    const char *wavPath = nullptr;
    std::string wavBeside;     // NAME.wav for an NSF given alone (wavPath then points here)
    int track = 0;             // 0: the track the file starts with
    double seconds = 0;        // 0: until silence, at most kLongestTrackSeconds
    double fadeSeconds = 3;
};

// Reads the arguments: run with them, print the usage (asked for, or no
// arguments at all) or the version, or refused, with why.
Parsed parseNsf2WavOptions(int argc, char **argv, Nsf2WavOptions &options);

// The whole usage (--help), or the brief one of a run without arguments.
void printNsf2WavUsage(bool whole);
void printNsf2WavVersion();
