// Reading the sample list the way a 128-byte line buffer does.
#pragma once

#include <cstddef>
#include <cstdio>

#include "sample_bank.h"

// Reads the next piece of the list: up to 127 characters, stopping after a
// newline, which stays in the piece. The piece is zero-terminated after its
// `length` characters (it may hold NUL characters of its own). Returns the
// length, 0 at the end of the list.
//
// For the list's first piece, `firstPiece` is true: a UTF-8 byte-order mark
// (EF BB BF) at the very start of the list, which editors such as Notepad
// write and which no console shows, is skipped before the characters are
// counted. Anywhere else the mark is part of its line.
size_t readListPiece(FILE *list, char (&piece)[kListPieceLength + 1], bool firstPiece);
