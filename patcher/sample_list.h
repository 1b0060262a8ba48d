// Reading the sample list the way a 128-byte line buffer does.
#pragma once

#include <cstddef>
#include <cstdio>

#include "sample_bank.h"

// Reads the next piece of the list: up to 127 characters, stopping after a
// newline, which stays in the piece. The piece is zero-terminated after its
// `length` characters (it may hold NUL characters of its own). Returns the
// length, 0 at the end of the list.
size_t readListPiece(FILE *list, char (&piece)[kSampleNameSize]);
