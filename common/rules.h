// The rules the programs share with each other and with the web page: the
// files KEXO2NSF and DCM2KEXO open by fixed names and their sizes, the NSF
// header's layout, the sample bank and its list, the DMC's counter, rates
// and longest play, WAV2DMC's start level and the names of a kit's files.
// The page is built with them (web/rules.mjs reads this file), so that what
// it shows and checks are the programs' own figures.
//
// web/rules.mjs reads this file without a compiler: every rule is one
// statement `constexpr TYPE kName = VALUE;` or `constexpr TYPE kName[N] =
// {VALUE, ...};` whose VALUE is a "string" with no escapes or an expression
// of numbers, earlier rules (an array's element as kName[I]), + - * / and
// parentheses, worked out as C++ does (a division of whole numbers drops
// its fraction). Besides rules, it holds comments, #pragma, #include and
// static_assert; it refuses anything else.
#pragma once

#include <cstddef>
#include <cstdint>

// The files KEXO2NSF and DCM2KEXO open by these names in the working folder.
constexpr char kTemplateName[] = "ROZEZUZ.BIN";
constexpr char kRomName[] = "kexo.nes";

// An NSF's header is this many bytes; its song name, artist and copyright
// are fields of kHeaderFieldSize bytes one after another from byte 14, a
// zero byte ending the text. KEXO2NSF writes them; NSF2WAV reads them.
constexpr size_t kNsfHeaderSize = 128;
constexpr size_t kHeaderFieldSize = 32;
constexpr size_t kSongNameOffset = 14;
constexpr size_t kArtistOffset = kSongNameOffset + kHeaderFieldSize;
constexpr size_t kCopyrightOffset = kArtistOffset + kHeaderFieldSize;
// KEXO2NSF stores a text of kHeaderTextLongest bytes or fewer as it is; a
// longer one it cuts to the longest run of whole characters within
// kHeaderTextLongest bytes when the text is valid UTF-8, and to
// kHeaderTextLongest bytes when it is not.
constexpr size_t kHeaderTextLongest = kHeaderFieldSize - 1;

// KEXO2NSF's template is an NSF of exactly this many bytes (the header and
// 32 KiB of program), and a save file (uncompressed) exactly this many.
constexpr size_t kNsfImageSize = kNsfHeaderSize + 32768;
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

// The DMC's counter runs from 0 to kCounterMax. A sample that WAV2DMC makes
// starts at kStartLevel unless it is told another (--start): the middle,
// where a sound has as much room above its zero as below.
constexpr int kCounterMax = 127;
constexpr int kStartLevel = 64;

// The NTSC CPU's clock, 236.25 MHz / 11 / 12, and the DMC's rates by rate
// index: the CPU cycles it takes for each bit of a sample, and so the bits
// it plays a second.
constexpr double kNtscCpuHz = 236250000.0 / 132.0;
constexpr size_t kDmcRates = 16;
constexpr uint16_t kDmcPeriods[kDmcRates] = {428, 380, 340, 320, 286, 254, 226, 214,
                                             190, 160, 142, 128, 106, 84,  72,  54};
constexpr double kDmcRateHz[kDmcRates] = {
    kNtscCpuHz / kDmcPeriods[0],  kNtscCpuHz / kDmcPeriods[1],  kNtscCpuHz / kDmcPeriods[2],
    kNtscCpuHz / kDmcPeriods[3],  kNtscCpuHz / kDmcPeriods[4],  kNtscCpuHz / kDmcPeriods[5],
    kNtscCpuHz / kDmcPeriods[6],  kNtscCpuHz / kDmcPeriods[7],  kNtscCpuHz / kDmcPeriods[8],
    kNtscCpuHz / kDmcPeriods[9],  kNtscCpuHz / kDmcPeriods[10], kNtscCpuHz / kDmcPeriods[11],
    kNtscCpuHz / kDmcPeriods[12], kNtscCpuHz / kDmcPeriods[13], kNtscCpuHz / kDmcPeriods[14],
    kNtscCpuHz / kDmcPeriods[15]};

// The most bytes one start of the DMC plays: its length register counts
// 16 * L + 1 bytes, with L at most 255. The longest sample that one start
// plays whole, padding included, is the largest multiple of
// kSampleAlignment within it.
constexpr size_t kLongestPlayed = 16 * 255 + 1;
constexpr size_t kOneStartBytes = kLongestPlayed / kSampleAlignment * kSampleAlignment;

// The files WAV2DMC writes for a kit's sound NAME: NAME.dmc, and beside it
// NAME-preview.wav (--previews) and NAME-reference.wav (--references).
constexpr char kSampleSuffix[] = ".dmc";
constexpr char kPreviewSuffix[] = "-preview.wav";
constexpr char kReferenceSuffix[] = "-reference.wav";

// The WAV file NSF2WAV writes for an NSF given alone (dropped on it):
// NAME.wav beside NAME.nsf.
constexpr char kRenderSuffix[] = ".wav";
