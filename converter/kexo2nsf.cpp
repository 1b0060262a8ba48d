// KEXO2NSF: turns a KEXO save file into an NSF file, using the NSF template
// ROZEZUZ.BIN (from the working directory, or else from where the installed
// tools keep it) and the sample set of the tracker ROM kexo.nes (from the
// working directory).
#include <cstdio>
#include <string>
#include <vector>

#include "../common/output_plan.h"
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

static const char kNoTemplate[] = "\nError, could not open ROZEZUZ.BIN\n\n";

// The template is taken from the working directory, or else from where the
// installed programs keep it. Something there that is not a file (a folder,
// a FIFO) is refused as what it is, rather than passed over.
static Refusal openTemplate(FILE *&file)
{
    file = openInputFile(kTemplateName);
    if (file != nullptr)
        return Refusal();
    if (!nonFileKind(kTemplateName).empty())
        return inputRefusal(kTemplateName, kNoTemplate);
    const std::string installed = userDataFile(kTemplateName);
    if (installed.empty())
        return Refusal(Refusal::Kind::inputUnreadable, kNoTemplate);
    file = openInputFile(installed.c_str());
    return file != nullptr ? Refusal() : inputRefusal(installed.c_str(), kNoTemplate);
}

// The template becomes the whole image; it must be exactly one image long.
static Refusal loadTemplate(NsfImage &image)
{
    FILE *file = nullptr;
    if (Refusal refusal = openTemplate(file))
        return refusal;
    const bool loaded =
        getFileSize(file) == kNsfImageSize && readExactly(file, image.bytes, kNsfImageSize);
    closeInputFile(file);
    if (!loaded)
        return Refusal(Refusal::Kind::inputUnusable,
                       "\nError, ROZEZUZ.BIN is invalid or corrupted.\n\n");
    return Refusal();
}

// Only an uncompressed save (exactly 8192 bytes) holds the tracker's songs.
static Refusal loadSave(NsfImage &image, const char *savePath)
{
    FILE *file = openInputFile(savePath);
    if (file == nullptr)
        return inputRefusal(savePath, "\nError, could not find specified .SAV file.\n\n");
    if (getFileSize(file) != kSaveSize) {
        closeInputFile(file);
        return Refusal(Refusal::Kind::inputUnusable,
                       "\nError, it seems that your .SAV file is compressed. Please unzip it and "
                       "re-run KEXO2NSF\n\n");
    }
    const bool loaded = readExactly(file, image.bytes + kSaveOffset, kSaveSize);
    closeInputFile(file);
    if (!loaded)
        return Refusal(Refusal::Kind::inputUnreadable,
                       "\nError, could not read specified .SAV file.\n\n");
    return Refusal();
}

// A ROM that ends before or inside the region leaves the template's bytes
// where it does not reach.
static Refusal loadSampleArea(NsfImage &image)
{
    FILE *file = openInputFile(kRomName);
    if (file == nullptr)
        return inputRefusal(kRomName, "\nError, could not find KEXO ROM - it's required for "
                                      "patching current sample set into NSF.\n\n");
    static uint8_t region[kSampleRegionSize];
    size_t length = 0;
    if (seekInputFile(file, kRomSampleRegionOffset))
        length = std::fread(region, 1, sizeof region, file);
    closeInputFile(file);
    placeSampleRegion(image, region, length);
    return Refusal();
}

// The files the conversion is made from, any of which an output would
// destroy: the save, the template (here and in the per-user place, which
// serves every folder) and the tracker ROM.
static std::vector<ReadInput> inputsOf(const char *savePath)
{
    std::vector<ReadInput> inputs = {{"the save file", savePath},
                                     {"the NSF template", kTemplateName},
                                     {"the tracker ROM", kRomName}};
    const std::string installed = userDataFile(kTemplateName);
    if (!installed.empty())
        inputs.push_back({"the NSF template", installed});
    return inputs;
}

int programMain(int argc, char **argv)
{
    if (argc < 6) {
        printUsage();
        return 0;
    }
    const char *savePath = argv[1];
    const char *outputPath = argv[2];
    std::fputs(recoverStoppedRuns({savePath, outputPath, kTemplateName}).c_str(), stdout);
    const OutputPlan plan = {{outputPath}, {}};
    if (Refusal refusal = checkNotAnInput(outputPath, inputsOf(savePath)))
        return refuse(refusal);
    if (Refusal refusal = prepareOutputs(plan))
        return refuse(refusal);

    static NsfImage image;
    if (Refusal refusal = loadTemplate(image))
        return refuse(refusal);
    if (Refusal refusal = loadSave(image, savePath))
        return refuse(refusal);
    setHeaderTexts(image, argv[3], argv[4], argv[5]);
    if (Refusal refusal = loadSampleArea(image))
        return refuse(refusal);

    const std::vector<uint8_t> bytes(image.bytes, image.bytes + kNsfImageSize);
    const WriteResult written = writeAllOrNothing(plan.folders, {{outputPath, bytes}});
    if (!written.ok())
        return refuse(Refusal(Refusal::Kind::outputUnwritable, "\nError creating output file.\n\n",
                              written.systemError));
    std::fputs(written.notes.c_str(), stdout);
    std::printf("\nSuccessfully written NSF file, %s\n\n", outputPath);
    return 0;
}
