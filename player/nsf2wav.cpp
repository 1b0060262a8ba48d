// NSF2WAV: renders a track of an NSF file to a WAV file, on the console's
// own 6502 and audio unit as the player models them.
#include <cstdio>
#include <string>
#include <vector>

#include "../common/output_plan.h"
#include "../common/platform.h"
#include "../common/refusal.h"
#include "nsf2wav_options.h"
#include "nsf_player.h"
#include "track_render.h"

using player::NsfHeader;

// The largest NSF file: 256 banks of 4 KiB and its header, with room for a
// version 2 file's texts after the program.
constexpr uint64_t kLargestNsfFile = 16u << 20;

static Refusal readNsf(const char *path, std::vector<uint8_t> &file)
{
    FILE *stream = openInputFile(path);
    if (stream == nullptr) {
        const unsigned long cause = lastSystemError();
        return inputRefusal(
            path,
            formatMessage("\nError, could not open %s%s. Check its name and folder.\n\n", path,
                          becauseOf(cause).c_str()),
            cause);
    }
    const uint64_t size = getFileSize(stream);
    if (size > kLargestNsfFile) {
        closeInputFile(stream);
        return Refusal(Refusal::Kind::doesNotFit,
                       formatMessage("\nError, %s is too large for an NSF file (at most 16 MiB): "
                                     "give an .nsf file, such as KEXO2NSF writes.\n\n",
                                     path));
    }
    file.resize(static_cast<size_t>(size));
    const bool read = readExactly(stream, file.data(), file.size());
    const unsigned long cause = read ? 0 : lastSystemError();
    closeInputFile(stream);
    if (!read)
        return Refusal(Refusal::Kind::inputUnreadable,
                       formatMessage("\nError, could not read %s%s\n\n", path,
                                     becauseOf(cause).c_str()),
                       cause);
    return Refusal();
}

// Header texts may hold anything: control characters would act on the
// console, so they are shown as '?'.
static std::string shown(const std::string &text)
{
    std::string result = text;
    for (char &c : result)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return result;
}

static void printHeader(const NsfHeader &header)
{
    std::printf("Title     : %s\n", shown(header.title).c_str());
    std::printf("Artist    : %s\n", shown(header.artist).c_str());
    std::printf("Copyright : %s\n", shown(header.copyright).c_str());
    std::printf("Tracks    : %d, %s, PLAY %.2f times a second\n", header.trackCount,
                header.pal ? "PAL" : "NTSC", player::playRateHz(header));
    if (header.expansionChips != 0)
        std::printf("Note: the file asks for expansion sound chips (%s); they are not played, "
                    "so their parts are silent.\n",
                    player::expansionChipNames(header.expansionChips).c_str());
}

static std::string duration(size_t samples)
{
    const long tenths = static_cast<long>((samples * 10 + player::kOutputRate / 2) /
                                          player::kOutputRate);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

static void printRendered(int track, const NsfHeader &header, const player::RenderedTrack &r)
{
    std::printf("\nRendered track %d of %d: %s", track, header.trackCount,
                duration(r.samples.size()).c_str());
    if (r.end == player::TrackEnd::silence)
        std::printf(", until 3 seconds of silence (left out).\n");
    else if (r.end == player::TrackEnd::longest)
        std::printf(", the longest a track plays (give --seconds for more)");
    else
        std::printf(", as asked");
    if (r.end != player::TrackEnd::silence)
        std::printf(r.fadedSeconds > 0 ? ", faded out over its last %.1f seconds.\n" : ".\n",
                    r.fadedSeconds);
}

// The track to play, and the console ready to play it (its INIT run).
static Refusal startTrack(player::NsfPlayer &nsf, const NsfHeader &header, int track)
{
    if (track > header.trackCount)
        return Refusal(Refusal::Kind::commandLine,
                       formatMessage("\nError, the NSF file has no track %d: it holds %d (give "
                                     "--track 1 to %d).\n\n",
                                     track, header.trackCount, header.trackCount));
    if (!nsf.startTrack(track))
        return Refusal(Refusal::Kind::inputUnusable,
                       formatMessage("\nError, track %d cannot be played: %s Nothing was "
                                     "written.\n\n",
                                     track, nsf.stopReason().c_str()));
    return Refusal();
}

static Refusal renderTrack(player::NsfPlayer &nsf, const Nsf2WavOptions &options,
                           player::RenderedTrack &rendered)
{
    rendered = player::renderTrack(nsf, {options.seconds, options.fadeSeconds});
    if (rendered.end != player::TrackEnd::stopped)
        return Refusal();
    return Refusal(Refusal::Kind::inputUnusable,
                   formatMessage("\nError, the track stopped after %s: %s Nothing was "
                                 "written.\n\n",
                                 duration(rendered.samples.size()).c_str(),
                                 rendered.stopReason.c_str()));
}

static Refusal writeWav(const OutputPlan &plan, const std::vector<int16_t> &samples)
{
    const std::string &path = plan.files.front();
    const WriteResult written = writeAllOrNothing(plan.folders, {{path, player::wavFile(samples)}});
    if (written.ok()) {
        std::fputs(written.notes.c_str(), stdout);
        return Refusal();
    }
    return Refusal(Refusal::Kind::outputUnwritable,
                   formatMessage("\nError, could not write %s%s. Check that its folder exists "
                                 "and can be written, and that the disk has room. It was left "
                                 "as it was.\n\n",
                                 path.c_str(), becauseOf(written.systemError).c_str()),
                   written.systemError);
}

int programMain(int argc, char **argv)
{
    Nsf2WavOptions options;
    const Parsed parsed = parseNsf2WavOptions(argc, argv, options);
    switch (parsed.asked) {
    case Parsed::usage:
        printNsf2WavUsage();
        return 0;
    case Parsed::version:
        printNsf2WavVersion();
        return 0;
    case Parsed::refused:
        return refuse(parsed.refusal);
    case Parsed::run:
        break;
    }
    std::fputs(recoverStoppedRuns({options.nsfPath, options.wavPath}).c_str(), stdout);
    const OutputPlan plan = {{options.wavPath}, {}};
    if (Refusal refusal = prepareOutputs(plan))
        return refuse(refusal);
    if (sameFile(options.nsfPath, options.wavPath))
        return refuse(Refusal(Refusal::Kind::commandLine,
                              formatMessage("\nError, the WAV file %s would replace the NSF "
                                            "file: give it another name.\n\n",
                                            options.wavPath)));

    std::vector<uint8_t> file;
    if (Refusal refusal = readNsf(options.nsfPath, file))
        return refuse(refusal);
    NsfHeader header;
    const std::string notAnNsf = player::readNsfHeader(file, header);
    if (!notAnNsf.empty())
        return refuse(Refusal(Refusal::Kind::inputUnusable,
                              formatMessage("\nError, %s\n\n", notAnNsf.c_str())));
    std::printf("\n");
    printHeader(header);

    const int track = options.track != 0 ? options.track : header.startingTrack;
    player::NsfPlayer nsf(std::move(file), header);
    if (Refusal refusal = startTrack(nsf, header, track))
        return refuse(refusal);
    player::RenderedTrack rendered;
    if (Refusal refusal = renderTrack(nsf, options, rendered))
        return refuse(refusal);
    printRendered(track, header, rendered);
    if (Refusal refusal = writeWav(plan, rendered.samples))
        return refuse(refusal);
    std::printf("\nSuccessfully written WAV file, %s\n\n", options.wavPath);
    return 0;
}
