// DCM2KEXO: replaces the DPCM sample set of the KEXO tracker ROM. Reads a list
// of sample files, reports each one, refuses a bank that does not fit, and
// writes a copy of kexo.nes (from the working directory) holding the new set.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../common/output_plan.h"
#include "../common/platform.h"
#include "../common/rules.h"
#include "sample_bank.h"
#include "sample_list.h"

static void printUsage()
{
    std::putchar('\n');
    std::puts("DCM2KEXO V1.2: KEXO ROM Patcher\n");
    std::puts("Usage : DCM2KEXO <patchfile.txt> <output.nes>\n");
    std::puts("- 'patchfile.txt' needs to be a plain text file that is a list of DCM samples, one "
              "per line, that you would like to patch the KEXO ROM with.\n");
    std::puts("- 'output.nes' is the patched ROM filename.\n");
}

// Opens and measures one listed sample, records it in the bank and prints
// its line. The path is used exactly as listed, blanks and carriage returns
// included.
static Refusal measureSample(SampleBank &bank, const char *path, const char *outputPath)
{
    if (bank.sampleCount == kBankSampleCount)
        return Refusal(Refusal::Kind::doesNotFit,
                       "\nError, too many samples: the bank holds at most " +
                           std::to_string(kBankSampleCount) + " samples.\n\n");
    // A kit a stopped run was writing is put right first.
    std::fputs(recoverStoppedRuns({path}).c_str(), stdout);
    FILE *sample = openInputFile(path);
    if (sample == nullptr)
        return inputRefusal(path, "\nError, could not open file " + std::string(path) + "\n\n",
                            lastSystemError());
    const uint64_t size = getFileSize(sample);
    closeInputFile(sample);
    // The ROM is patched in memory and may be written in place; a sample
    // written over would be lost.
    if (Refusal refusal = checkNotAnInput(outputPath, {{"the sample", path}}))
        return refusal;
    const SampleEntry *entry = addSample(bank, path, size);
    std::printf("%s : addr:%" PRIX64 " size=%" PRIu64 "\n", entry->name.c_str(), entry->offset,
                entry->size);
    return Refusal();
}

// A list that starts with a UTF-16 byte-order mark, as Notepad saves
// "Unicode": every other byte of it is a NUL.
static bool isUtf16(const char *piece, size_t length)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(piece);
    return length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                           (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

// What is wrong with one piece of the list, before it is taken as a name:
// a list saved as UTF-16, a NUL, an empty line, or the empty rest of a line
// too long to be read whole.
static Refusal checkPiece(const char *piece, size_t length, bool firstPiece, bool lineStart,
                          size_t line, const char *listPath)
{
    const std::string list = listPath;
    if (firstPiece && isUtf16(piece, length))
        return Refusal(Refusal::Kind::inputUnusable, "\nError, the sample list " + list +
                       " is saved as UTF-16 (Notepad's \"Unicode\"): save it as UTF-8 and run "
                       "DCM2KEXO again.\n\n");
    if (std::memchr(piece, '\0', length) != nullptr)
        return Refusal(Refusal::Kind::inputUnusable, "\nError, the sample list " + list +
                       " holds a NUL character, which no file name can contain.\n\n");
    if (piece[0] != '\n')
        return Refusal();
    const std::string where = "\nError, line " + std::to_string(line) + " of the sample list " + list;
    if (lineStart)
        return Refusal(Refusal::Kind::inputUnusable,
                       where + " is empty: each line names one sample file.\n\n");
    return Refusal(Refusal::Kind::inputUnusable, where + " is " + std::to_string(kListPieceLength) +
                   " characters or longer: DCM2KEXO reads at most " +
                   std::to_string(kListNameLongest) + " characters of a line as one name.\n\n");
}

static Refusal measureSamples(SampleBank &bank, const char *listPath, const char *outputPath)
{
    FILE *list = openTextFile(listPath);
    if (list == nullptr)
        return inputRefusal(listPath,
                            "\n\nError, could not open sample list " + std::string(listPath) +
                                "\n\n",
                            lastSystemError());
    std::puts("\nJust checking that your samples will all fit!\n");

    // The list is read as a 128-byte line buffer reads it: in pieces of at
    // most 127 characters, the newline included.
    char piece[kListPieceLength + 1];
    size_t length;
    Refusal refusal;
    bool firstPiece = true;
    bool lineStart = true; // the piece begins a line (it is not the rest of a long one)
    size_t line = 1;
    while (!refusal && (length = readListPiece(list, piece, firstPiece)) > 0) {
        refusal = checkPiece(piece, length, firstPiece, lineStart, line, listPath);
        firstPiece = false;
        if (refusal)
            break;
        const bool lineEnds = piece[length - 1] == '\n';
        if (lineEnds)
            piece[length - 1] = '\0';
        refusal = measureSample(bank, textLineToUtf8(piece).c_str(), outputPath);
        lineStart = lineEnds;
        line += lineEnds ? 1 : 0;
    }
    if (!refusal && std::ferror(list))
        refusal = Refusal(Refusal::Kind::inputUnreadable,
                          "\n\nError, could not read sample list " + std::string(listPath) + "\n\n",
                          lastSystemError());
    closeInputFile(list);
    return refusal;
}

// The whole of kexo.nes, which must be long enough for the new bank.
static Refusal loadRom(std::vector<uint8_t> &rom, const SampleBank &bank)
{
    const ReadResult read = readWholeFile(kRomName, rom);
    switch (read.status) {
    case ReadStatus::ok:
        break;
    case ReadStatus::cannotOpen:
        return inputRefusal(kRomName, "\n\nError, could not find KEXO ROM, kexo.nes\n\n",
                            read.systemError);
    case ReadStatus::noMemory:
        return Refusal(Refusal::Kind::outOfMemory,
                       "\nError, not enough memory to read kexo.nes\n\n");
    case ReadStatus::tooLarge: // no bound was given: a size no memory holds
    case ReadStatus::cannotRead:
        return Refusal(Refusal::Kind::inputUnreadable,
                       "\nError, could not read KEXO ROM, kexo.nes" + becauseOf(read.systemError) +
                           "\n\n",
                       read.systemError);
    }
    const uint64_t needed = romSizeNeeded(bank);
    if (rom.size() < needed)
        return Refusal(Refusal::Kind::doesNotFit,
                       "\nError, kexo.nes is too short for this sample bank: it holds " +
                       std::to_string(rom.size()) + " bytes, the bank needs " +
                       std::to_string(needed) + ".\n\n");
    return Refusal();
}

// Copies one sample's bytes again, exactly as many as were measured.
static bool readSample(const SampleEntry &entry, uint8_t *destination, void *)
{
    FILE *sample = openInputFile(entry.name.c_str());
    if (sample == nullptr)
        return false;
    const bool loaded = readExactly(sample, destination, entry.size);
    closeInputFile(sample);
    return loaded;
}

static Refusal patchRom(const SampleBank &bank, std::vector<uint8_t> &rom)
{
    const long unreadable = patchImage(bank, rom.data(), readSample, nullptr);
    if (unreadable >= 0)
        return Refusal(Refusal::Kind::inputUnreadable,
                       "\nError, could not read file " + bank.entries[unreadable].name + "\n\n");
    return Refusal();
}

// The refusal of a write that failed: one that could not create the file in
// the tracker's own words; one that failed later, with the system's reason.
static Refusal writeRefusal(const WriteResult &written, const char *outputPath)
{
    if (written.status == WriteStatus::createFailed)
        return Refusal(Refusal::Kind::outputUnwritable,
                       "\n\nError, could not open output file, " + std::string(outputPath) + "\n\n",
                       written.systemError);
    return Refusal(Refusal::Kind::outputUnwritable,
                   "\n\nError, could not write output file, " + std::string(outputPath) +
                       becauseOf(written.systemError) + "\n\n",
                   written.systemError);
}

int programMain(int argc, char **argv)
{
    if (argc < 3) {
        printUsage();
        return 0;
    }
    const char *listPath = argv[1];
    const char *outputPath = argv[2];
    std::fputs(recoverStoppedRuns({listPath, outputPath, kRomName}).c_str(), stdout);
    const OutputPlan plan = {{outputPath}, {}};
    if (Refusal refusal = checkNotAnInput(outputPath, {{"the sample list", listPath}}))
        return refuse(refusal);
    if (Refusal refusal = prepareOutputs(plan))
        return refuse(refusal);

    static SampleBank bank; // static storage: starts empty, as initBank() leaves it
    if (Refusal refusal = measureSamples(bank, listPath, outputPath))
        return refuse(refusal);

    std::printf("\nMaximum bank size: %zu", kBankBytes);
    std::printf("\nYour bank size: %" PRIu64 "\n", bank.total);
    uint64_t excess;
    if (!checkBank(bank, excess)) {
        std::printf("\nYou were a bit optimistic, bank is %" PRIu64 " bytes too big! Quitting.\n\n",
                    excess);
        return -1;
    }
    std::puts("\nBank size is OK\n");
    std::puts("PATCHING ROM : KEXO.NES\n");
    closeBank(bank);

    std::vector<uint8_t> rom;
    if (Refusal refusal = loadRom(rom, bank))
        return refuse(refusal);
    if (Refusal refusal = patchRom(bank, rom))
        return refuse(refusal);
    const WriteResult written = writeAllOrNothing(plan.folders, {{outputPath, std::move(rom)}});
    if (!written.ok())
        return refuse(writeRefusal(written, outputPath));
    std::fputs(written.notes.c_str(), stdout);
    return 0;
}
