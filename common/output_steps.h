// The steps every safe write is made of, for the writers in file_io.cpp:
// each platform stages the new bytes in a temporary file beside the output,
// puts it in place (keeping the old file until the run is done, when asked),
// and can undo either step. Used only inside common/.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

struct PendingOutput {
    std::string target;    // the file finally written (links followed)
    std::string temporary; // the new bytes, whole, beside it; empty for a device
    std::string backup;    // the old file, kept until the run is done; empty when none
    bool existed = false;  // a file was there before
    bool device = false;   // a device (/dev/null, NUL): written in place, no undo
    bool placed = false;
    const unsigned char *data = nullptr; // a device's bytes, written when placed
    size_t size = 0;
};

// Writes the bytes to a temporary file beside the output (flushed to disk
// and closed), or for a device only notes them.
WriteResult stageOutput(const char *path, const void *data, size_t size, PendingOutput &pending);

// Puts the staged file in place (a device is written now). With `keepOld`, an existing file's old
// contents are kept under a backup name until finishOutput or undoOutput.
WriteResult placeOutput(PendingOutput &pending, bool keepOld);

// Undoes what was done for this output: a placed file gets its old contents
// back (or is removed when it was new); a staged one is removed.
void undoOutput(PendingOutput &pending);

// Lets go of the old contents once the whole run is in place.
void finishOutput(PendingOutput &pending);

// Making a folder, and removing a file or an empty folder; false when it
// cannot be done.
bool makeFolder(const char *path);
bool removePath(const char *path);

// Whether a character ends a folder in a path: / everywhere, and on Windows
// a backslash too.
bool isPathSeparator(char c);
