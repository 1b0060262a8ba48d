// The rules KEXO2NSF, DCM2KEXO and WAV2DMC share with each other and with
// the web page: the files they open by fixed names and their sizes, the
// sample bank and its list, the DMC's rates, the NSF header's text fields
// and the names of a kit's files. The page is built with them (web/rules.mjs reads this file),
// so that what it shows and checks are the programs' own figures.
//
// web/rules.mjs reads this file without a compiler: every rule is one
// statement `constexpr TYPE kName = VALUE;` or `constexpr TYPE kName[N] =
// {VALUE, ...};` whose VALUE is a number or a "string" with no escapes. A
// definition of any other form (an expression) is the C++'s alone.
#pragma once

#include <cstddef>
#include <cstdint>

// The files KEXO2NSF and DCM2KEXO open by these names in the working folder.
constexpr char kTemplateName[] = "ROZEZUZ.BIN";
constexpr char kRomName[] = "kexo.nes";

// KEXO2NSF's template is an NSF of exactly this many bytes (a 128-byte
// header and 32 KiB of program), and a save file (uncompressed) exactly
// this many.
constexpr size_t kNsfImageSize = 32896;
constexpr size_t kSaveSize = 8192;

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

// The NTSC DMC's rates in Hz, by rate index.
constexpr size_t kDmcRates = 16;
constexpr double kDmcRateHz[kDmcRates] = {4181.71, 4709.93, 5264.04, 5593.04, 6257.95, 7046.35,
                                          7919.35, 8363.42, 9419.86, 11186.1, 12604.0, 13982.6,
                                          16884.6, 21306.8, 24858.0, 33143.9};

// An NSF header's song name, artist and copyright are fields of this many
// bytes, a zero byte ending the text. KEXO2NSF stores a text of
// kHeaderTextLongest bytes or fewer as it is; a longer one it cuts to the
// longest run of whole characters within kHeaderTextLongest bytes when the
// text is valid UTF-8, and to kHeaderTextLongest bytes when it is not.
constexpr size_t kHeaderFieldSize = 32;
constexpr size_t kHeaderTextLongest = 31;
static_assert(kHeaderTextLongest + 1 == kHeaderFieldSize, "a text and its zero fill the field");

// The files WAV2DMC writes for a kit's sound NAME: NAME.dmc, and beside it
// NAME-preview.wav (--previews) and NAME-reference.wav (--references).
constexpr char kSampleSuffix[] = ".dmc";
constexpr char kPreviewSuffix[] = "-preview.wav";
constexpr char kReferenceSuffix[] = "-reference.wav";
