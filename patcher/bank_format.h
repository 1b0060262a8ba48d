// What DCM2KEXO's sample bank and its sample list hold: the numbers that
// DCM2KEXO enforces and that WAV2DMC (and the web page, which takes them from
// here when it is built) checks a kit against before writing it.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of sample data the tracker ROM's sample area has room for.
constexpr size_t kBankBytes = 13568;
// The address table has 64 places, one of them the end entry.
constexpr size_t kBankSampleCount = 63;
// DCM2KEXO reads its list in pieces of at most this many characters, the
// line's newline included: a name of this many bytes or more is read as two
// names.
constexpr size_t kListPieceLength = 127;
// The longest name a list line can hold whole.
constexpr size_t kListNameLongest = kListPieceLength - 1;
// A sample's address in the table counts 64-byte steps, so each sample
// starts on a 64-byte boundary: one whose length is not a multiple of it
// has the next one start inside its tail. WAV2DMC (and the page) pad with
// 0x55: up, down, up, down..., so the level holds.
constexpr size_t kSampleAlignment = 64;
constexpr uint8_t kPaddingByte = 0x55;
