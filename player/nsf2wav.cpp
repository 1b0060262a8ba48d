// NSF2WAV: renders a track of an NSF file to a WAV file, on the console's
// own 6502 and audio unit as the player models them.
#include <cstdio>
#include <string>
#include <vector>

#include "../common/output_plan.h"
#include "../common/platform.h"
#include "../common/refusal.h"
#include "../common/usage_text.h"
#include "../common/utf8.h"
#include "nsf2wav_options.h"
#include "nsf_player.h"
#include "track_render.h"

using player::NsfHeader;

// The largest NSF file: 256 banks of 4 KiB and its header, with room for a
// version 2 file's texts after the program.
constexpr uint64_t kLargestNsfFile = 16u << 20;

static Refusal readNsf(const char *path, std::vector<uint8_t> &file)
{
    const ReadResult read = readWholeFile(path, file, kLargestNsfFile);
    const std::string because = becauseOf(read.systemError);
    switch (read.status) {
    case ReadStatus::ok:
        return Refusal();
    case ReadStatus::cannotOpen:
        return inputRefusal(path,
                            formatMessage("\nError, could not open %s%s. Check its name and "
                                          "folder.\n\n",
                                          path, because.c_str()),
                            read.systemError);
    case ReadStatus::tooLarge:
        return Refusal(Refusal::Kind::doesNotFit,
                       formatMessage("\nError, %s is too large for an NSF file (at most 16 MiB): "
                                     "give an .nsf file, such as KEXO2NSF writes.\n\n",
                                     path));
    case ReadStatus::noMemory:
        return Refusal(Refusal::Kind::outOfMemory,
                       formatMessage("\nError, not enough memory to read %s\n\n", path));
    case ReadStatus::cannotRead:
        break;
    }
    return Refusal(Refusal::Kind::inputUnreadable,
                   formatMessage("\nError, could not read %s%s\n\n", path, because.c_str()),
                   read.systemError);
}

// The WAV file's folder must be there before the track is rendered:
// NSF2WAV makes no folders, and a render may take minutes.
static Refusal checkWavFolder(const char *wavPath)
{
    const std::string path = wavPath;
    std::string folder = path.substr(0, path.size() - fileNameOf(wavPath).size());
    if (folder.empty() || pathExists(folder.c_str()))
        return Refusal();
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back(); // named as the user names a folder
    return Refusal(Refusal::Kind::outputUnwritable,
                   formatMessage("\nError, cannot write %s: its folder %s cannot be found. Make "
                                 "the folder first, or give the WAV file another place.\n\n",
                                 wavPath, folder.c_str()));
}

// Whether a character would act on the console or on how the line reads
// rather than show: the C0 and C1 controls, DEL, and the marks, embeddings,
// overrides and isolates of bidirectional text.
static bool actsOnTheConsole(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
           code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// Header texts may hold anything: what would act on the console is shown
// as '?', each such character once (a byte of 0x80-0x9F outside UTF-8 too,
// a C1 control to a terminal that reads bytes).
static std::string shown(const std::string &text)
{
    std::string result;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t at = 0; at < text.size();) {
        const Utf8Character character = readUtf8(bytes + at, text.size() - at);
        const size_t length = character.kind == Utf8Kind::whole ? character.length : 1;
        const bool masked = character.kind == Utf8Kind::whole ? actsOnTheConsole(character.code)
                                                              : bytes[at] >= 0x80 && bytes[at] <= 0x9F;
        result += masked ? std::string("?") : text.substr(at, length);
        at += length;
    }
    return result;
}

static void printHeader(const NsfHeader &header)
{
    printWrappedf("Title     : %s\n", shown(header.title).c_str());
    printWrappedf("Artist    : %s\n", shown(header.artist).c_str());
    printWrappedf("Copyright : %s\n", shown(header.copyright).c_str());
    printWrappedf("Tracks    : %d, %s, PLAY %.2f times a second\n", header.trackCount,
                header.pal ? "PAL" : "NTSC", player::playRateHz(header));
    if (header.expansionChips != 0)
        printWrappedf("Note: the file asks for expansion sound chips (%s); they are not played, "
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
    std::string line = formatMessage("\nRendered track %d of %d: %s", track, header.trackCount,
                                     duration(r.samples).c_str());
    if (r.end == player::TrackEnd::silence)
        line += ", until 3 seconds of silence (left out).\n";
    else if (r.end == player::TrackEnd::stopped)
        line += formatMessage(", until its program stopped the console: %s\n",
                              r.stopReason.c_str());
    else if (r.end == player::TrackEnd::longest)
        line += ", the longest a track plays (give --seconds for more)";
    else
        line += ", as asked";
    if (r.end != player::TrackEnd::silence && r.end != player::TrackEnd::stopped)
        line += r.fadedSeconds > 0
                    ? formatMessage(", faded out over its last %.1f seconds.\n", r.fadedSeconds)
                    : ".\n";
    printWrapped(line);
}

// The track to play, and the console ready to play it (its INIT called).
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

// A track that crashed before it made a sound has nothing to keep; one that
// crashed after is kept as far as it played.
static bool crashedInSilence(const player::RenderedTrack &rendered)
{
    return rendered.end == player::TrackEnd::stopped && !rendered.sounded;
}

// The track rendered into its WAV file as it plays, through the
// all-or-nothing writer: the samples go to the temporary file a block at a
// time and the header's sizes are put in at the end, so memory does not
// grow with the length.
static Refusal renderWav(const OutputPlan &plan, player::NsfPlayer &nsf, const NsfHeader &header,
                         int track, const Nsf2WavOptions &options)
{
    player::RenderedTrack rendered;
    const player::TrackLength length = {options.seconds, options.fadeSeconds};
    const ByteProducer produce = [&](ByteSink &sink) {
        const std::vector<uint8_t> placeholder = player::wavHeader(0);
        if (!sink.append(placeholder.data(), placeholder.size()))
            return false;
        std::vector<uint8_t> bytes;
        rendered = player::renderTrack(nsf, length, [&](const int16_t *samples, size_t count) {
            bytes.clear();
            player::appendWavSamples(samples, count, bytes);
            return sink.append(bytes.data(), bytes.size());
        });
        if (!rendered.taken || crashedInSilence(rendered))
            return false;
        const std::vector<uint8_t> header = player::wavHeader(static_cast<uint32_t>(rendered.samples));
        return sink.overwrite(0, header.data(), header.size());
    };
    const std::string &path = plan.files.front();
    const bool existed = pathExists(path.c_str());
    const WriteResult written = writeAllOrNothing(plan.folders, {{path, {}, produce}});
    if (written.status == WriteStatus::abandoned)
        return Refusal(Refusal::Kind::inputUnusable,
                       formatMessage("\nError, the track stopped after %s: %s Nothing was "
                                     "written.\n\n",
                                     duration(rendered.samples).c_str(),
                                     rendered.stopReason.c_str()));
    if (rendered.taken) // the render went to its end, whatever became of the file
        printRendered(track, header, rendered);
    if (written.ok()) {
        std::fputs(written.notes.c_str(), stdout);
        return Refusal();
    }
    return Refusal(Refusal::Kind::outputUnwritable,
                   formatMessage("\nError, could not write %s%s. Check that its folder can be "
                                 "written and that the disk has room. %s\n\n",
                                 path.c_str(), becauseOf(written.systemError).c_str(),
                                 existed ? "It was left as it was." : "Nothing was written."),
                   written.systemError);
}

int programMain(int argc, char **argv)
{
    Nsf2WavOptions options;
    const Parsed parsed = parseNsf2WavOptions(argc, argv, options);
    switch (parsed.asked) {
    case Parsed::usage:
        printNsf2WavUsage(argc > 1);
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
    if (Refusal refusal = checkWavFolder(options.wavPath))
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
    if (Refusal refusal = renderWav(plan, nsf, header, track, options))
        return refuse(refusal);
    std::printf("\nSuccessfully written WAV file, %s\n\n", options.wavPath);
    return 0;
}
