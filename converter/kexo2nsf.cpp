// KEXO2NSF: turns a KEXO save file into an NSF file, using the NSF template
// ROZEZUZ.BIN (from the working directory, or else from where the installed
// tools keep it) and the sample set of the tracker ROM kexo.nes (from the
// working directory).
#include <cstdio>
#include <string>

#include "../common/platform.h"
#include "../common/rules.h"
#include "nsf_image.h"

static void printUsage()
{
    std::fputs("\n", stdout);
    std::fputs("KEXO2NSF V1.3: Convert KEXO .sav file to NSF\n\n", stdout);
    std::fputs("Usage : KEXO2NSF <kexo.sav> <output.nsf> <NSF name> <composer name> "
               "<copyright name>\n\n",
               stdout);
    std::fputs("- The file ROZEZUZ.BIN is required. It is included with KEXO.\n"
               "- Your .SAV file must be uncompressed (8192 bytes in size).\n",
               stdout);
    std::fputs("- Some emulators use compressed .SAV files and these are not compatible with "
               "KEXO2NSF.\n",
               stdout);
    std::fputs("- The resulting .NSF will contain all 8 songs contained in the .SAV file, even "
               "some of them are empty.\n",
               stdout);
    std::fputs("- the last three parameters, <NSF name>, <composer> and <copyright> get written "
               "into the NSF header.\n\n",
               stdout);
}

static bool fail(const char *message)
{
    std::fputs(message, stdout);
    return false;
}

// The template is taken from the working directory, or else from where the
// installed programs keep it. Something there that is not a file (a folder,
// a FIFO) is reported as what it is, rather than passed over.
static FILE *openTemplate(bool &reported)
{
    reported = false;
    FILE *file = openInputFile(kTemplateName);
    if (file != nullptr || (reported = reportNotAFile(kTemplateName)))
        return file;
    const std::string installed = userDataFile(kTemplateName);
    if (installed.empty())
        return nullptr;
    file = openInputFile(installed.c_str());
    reported = file == nullptr && reportNotAFile(installed.c_str());
    return file;
}

// The template becomes the whole image; it must be exactly one image long.
static bool loadTemplate(NsfImage &image)
{
    bool reported = false;
    FILE *file = openTemplate(reported);
    if (file == nullptr) {
        if (!reported)
            fail("\nError, could not open ROZEZUZ.BIN\n\n");
        return false;
    }
    const bool loaded =
        getFileSize(file) == kNsfImageSize && readExactly(file, image.bytes, kNsfImageSize);
    closeInputFile(file);
    if (!loaded)
        return fail("\nError, ROZEZUZ.BIN is invalid or corrupted.\n\n");
    return true;
}

// Only an uncompressed save (exactly 8192 bytes) holds the tracker's songs.
static bool loadSave(NsfImage &image, const char *savePath)
{
    FILE *file = openInputFile(savePath);
    if (file == nullptr)
        return reportNotAFile(savePath) ? false
                                        : fail("\nError, could not find specified .SAV file.\n\n");
    if (getFileSize(file) != kSaveSize) {
        closeInputFile(file);
        return fail("\nError, it seems that your .SAV file is compressed. Please unzip it and "
                    "re-run KEXO2NSF\n\n");
    }
    const bool loaded = readExactly(file, image.bytes + kSaveOffset, kSaveSize);
    closeInputFile(file);
    if (!loaded)
        return fail("\nError, could not read specified .SAV file.\n\n");
    return true;
}

// A ROM that ends before or inside the region leaves the template's bytes
// where it does not reach.
static bool loadSampleArea(NsfImage &image)
{
    FILE *file = openInputFile(kRomName);
    if (file == nullptr)
        return reportNotAFile(kRomName)
                   ? false
                   : fail("\nError, could not find KEXO ROM - it's required for patching "
                          "current sample set into NSF.\n\n");
    static uint8_t region[kSampleRegionSize];
    size_t length = 0;
    if (seekInputFile(file, kRomSampleRegionOffset))
        length = std::fread(region, 1, sizeof region, file);
    closeInputFile(file);
    placeSampleRegion(image, region, length);
    return true;
}

static bool writeImage(const NsfImage &image, const char *outputPath)
{
    if (writeOutputFile(outputPath, image.bytes, kNsfImageSize) != WriteResult::ok)
        return fail("\nError creating output file.\n\n");
    return true;
}

int programMain(int argc, char **argv)
{
    if (argc < 6) {
        printUsage();
        return 0;
    }
    const char *savePath = argv[1];
    const char *outputPath = argv[2];
    recoverStoppedRuns({savePath, outputPath, kTemplateName});
    if (reportNotWritable(outputPath) || !claimOutputs({outputPath}))
        return 1;

    static NsfImage image;
    if (!loadTemplate(image))
        return 1;
    if (!loadSave(image, savePath))
        return 1;
    setHeaderTexts(image, argv[3], argv[4], argv[5]);
    if (!loadSampleArea(image))
        return 1;
    if (!writeImage(image, outputPath))
        return 1;

    std::printf("\nSuccessfully written NSF file, %s\n\n", outputPath);
    return 0;
}
