// A kit of sounds: WAV2DMC --out-dir DIR [--list FILE] [--fit] SOUND...
#pragma once

#include "sample_steps.h"

// Makes the whole kit; the exit status.
int makeKit(const Options &options);
