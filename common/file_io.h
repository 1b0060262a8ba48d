// The narrow boundary between both programs and the disk: opening inputs,
// measuring and reading them, and writing an output file so that it is either
// complete or not changed at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens a path for binary reading. A folder counts as a file that cannot be
// opened: it has no bytes to read, and its "size" would be meaningless.
// Returns nullptr when the path cannot be opened. The stream is unbuffered:
// data files are read whole or in one large piece, straight into place.
FILE *openInputFile(const char *path);

// Opens a path for reading text a character or a line at a time: buffered.
// A folder counts as a file that cannot be opened.
FILE *openTextFile(const char *path);

// The size of the stream's file: where its end is (for a regular file, the
// size fstat reports). The stream is left at its start, so that the next
// read begins with the first byte. The count is 64 bits wide, so a file of
// 4 GiB or more keeps its true size.
uint64_t getFileSize(FILE *stream);

// Reads exactly `count` bytes. False when the stream ends early or fails.
bool readExactly(FILE *stream, void *destination, size_t count);

// Closes an input stream; the result is of no interest to a reader.
void closeInputFile(FILE *stream);

enum class WriteResult {
    ok,
    createFailed, // the output (or its temporary file) could not be made
    writeFailed,  // writing, flushing, closing or renaming failed
};

// Writes `size` bytes to `path`. A regular or absent path (after following
// symbolic links) is written through a temporary file in the same folder that
// is renamed over it only after every byte has been written, flushed and
// closed, so a failure leaves the path exactly as it was; an existing file
// keeps its permission bits. Any other existing path (a device, a FIFO) is
// opened and written in place.
WriteResult writeOutputFile(const char *path, const void *data, size_t size);
