// DCM2KEXO: replaces the DPCM sample set of the KEXO tracker ROM. Reads a list
// of sample files, reports each one, refuses a bank that does not fit, and
// writes a copy of kexo.nes (from the working directory) holding the new set.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
static bool measureSample(SampleBank &bank, const char *path)
{
    if (bank.sampleCount == kMaxSamples) {
        std::printf("\nError, too many samples: the bank holds at most %zu samples.\n\n",
                    kMaxSamples);
        return false;
    }
    recoverStoppedRuns({path}); // a kit a stopped run was writing is put right first
    FILE *sample = openInputFile(path);
    if (sample == nullptr) {
        if (!reportNotAFile(path))
            std::printf("\nError, could not open file %s\n\n", path);
        return false;
    }
    const uint64_t size = getFileSize(sample);
    closeInputFile(sample);
    const SampleEntry *entry = addSample(bank, path, size);
    std::printf("%s : addr:%" PRIX64 " size=%" PRIu64 "\n", entry->name, entry->offset,
                entry->size);
    return true;
}

// A list that starts with a UTF-16 byte-order mark, as Notepad saves
// "Unicode": every other byte of it is a NUL.
static bool isUtf16(const char *piece, size_t length)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(piece);
    return length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                           (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

static bool measureSamples(SampleBank &bank, const char *listPath)
{
    FILE *list = openTextFile(listPath);
    if (list == nullptr) {
        if (!reportNotAFile(listPath))
            std::printf("\n\nError, could not open sample list %s\n\n", listPath);
        return false;
    }
    std::puts("\nJust checking that your samples will all fit!\n");

    char piece[kSampleNameSize];
    size_t length;
    bool ok = true;
    bool firstPiece = true;
    bool lineStart = true; // the piece begins a line (it is not the rest of a long one)
    size_t line = 1;
    while (ok && (length = readListPiece(list, piece, firstPiece)) > 0) {
        if (firstPiece && isUtf16(piece, length)) {
            std::printf("\nError, the sample list %s is saved as UTF-16 (Notepad's \"Unicode\"): "
                        "save it as UTF-8 and run DCM2KEXO again.\n\n",
                        listPath);
            ok = false;
            continue;
        }
        firstPiece = false;
        if (std::memchr(piece, '\0', length) != nullptr) {
            std::printf("\nError, the sample list %s holds a NUL character, which no file name "
                        "can contain.\n\n",
                        listPath);
            ok = false;
            continue;
        }
        const bool lineEnds = piece[length - 1] == '\n';
        if (lineEnds)
            piece[length - 1] = '\0';
        if (piece[0] == '\0') {
            if (lineStart)
                std::printf("\nError, line %zu of the sample list %s is empty: each line names "
                            "one sample file.\n\n",
                            line, listPath);
            else
                std::printf("\nError, line %zu of the sample list %s is %zu characters or longer: "
                            "DCM2KEXO reads at most %zu characters of a line as one name.\n\n",
                            line, listPath, kListPieceLength, kListNameLongest);
            ok = false;
            continue;
        }
        ok = measureSample(bank, textLineToUtf8(piece).c_str());
        lineStart = lineEnds;
        line += lineEnds ? 1 : 0;
    }
    if (ok && std::ferror(list)) {
        std::printf("\n\nError, could not read sample list %s\n\n", listPath);
        ok = false;
    }
    closeInputFile(list);
    return ok;
}

struct RomImage {
    uint8_t *bytes;
    uint64_t size;
};

// Reads the whole of kexo.nes, after making sure the new bank fits in it.
static bool loadRom(RomImage &rom, const SampleBank &bank)
{
    FILE *file = openInputFile(kRomName);
    if (file == nullptr) {
        if (!reportNotAFile(kRomName))
            std::puts("\n\nError, could not find KEXO ROM, kexo.nes\n");
        return false;
    }
    rom.size = getFileSize(file);
    const uint64_t needed = romSizeNeeded(bank);
    if (rom.size < needed) {
        closeInputFile(file);
        std::printf("\nError, kexo.nes is too short for this sample bank: it holds %" PRIu64
                    " bytes, the bank needs %" PRIu64 ".\n\n",
                    rom.size, needed);
        return false;
    }
    rom.bytes = rom.size <= SIZE_MAX ? static_cast<uint8_t *>(std::malloc(rom.size)) : nullptr;
    if (rom.bytes == nullptr) {
        closeInputFile(file);
        std::puts("\nError, not enough memory to read kexo.nes\n");
        return false;
    }
    const bool loaded = readExactly(file, rom.bytes, rom.size);
    closeInputFile(file);
    if (!loaded) {
        std::free(rom.bytes);
        std::puts("\nError, could not read KEXO ROM, kexo.nes\n");
        return false;
    }
    return true;
}

// Copies one sample's bytes again, exactly as many as were measured.
static bool readSample(const SampleEntry &entry, uint8_t *destination, void *)
{
    FILE *sample = openInputFile(entry.name);
    if (sample == nullptr)
        return false;
    const bool loaded = readExactly(sample, destination, entry.size);
    closeInputFile(sample);
    return loaded;
}

static bool patchRom(const SampleBank &bank, RomImage &rom)
{
    const long unreadable = patchImage(bank, rom.bytes, readSample, nullptr);
    if (unreadable >= 0) {
        std::printf("\nError, could not read file %s\n\n", bank.entries[unreadable].name);
        return false;
    }
    return true;
}

static bool writeRom(const RomImage &rom, const char *outputPath)
{
    const WriteResult result = writeOutputFile(outputPath, rom.bytes, rom.size);
    if (result == WriteResult::createFailed)
        std::printf("\n\nError, could not open output file, %s\n\n", outputPath);
    else if (result == WriteResult::writeFailed)
        std::printf("\n\nError, could not write output file, %s\n\n", outputPath);
    return result == WriteResult::ok;
}

int programMain(int argc, char **argv)
{
    if (argc < 3) {
        printUsage();
        return 0;
    }
    const char *listPath = argv[1];
    const char *outputPath = argv[2];
    recoverStoppedRuns({listPath, outputPath, kRomName});
    if (reportNotWritable(outputPath) || !claimOutputs({outputPath}))
        return 1;

    static SampleBank bank; // static storage: starts empty, as initBank() leaves it
    if (!measureSamples(bank, listPath))
        return 1;

    std::printf("\nMaximum bank size: %" PRIu64, kMaxBankSize);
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

    RomImage rom;
    if (!loadRom(rom, bank))
        return 1;
    const bool patched = patchRom(bank, rom) && writeRom(rom, outputPath);
    std::free(rom.bytes);
    return patched ? 0 : 1;
}
