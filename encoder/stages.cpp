/*
 * Takes one sound from its file to an encoded DMC sample, and from that to a preview and a
 * reference WAV. The header checks come first, so that a hopeless length is refused before
 * decoding; then decodeSoundFile, makeTarget and makeSample run in that order, each fed by the one
 * before, and the score and WAV functions read the finished Sample. Nothing is printed here: a
 * Refusal that tests true carries the message, a default one means success. `rate` indexes
 * kDmcRateHz without a check, and it and the start level must stay the same from target to
 * preview.
 */
#include "stages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../common/platform.h"
#include "nes_output.h"
#include "si_snr.h"

// Fills `file.bytes` before `file.header`, since the header is parsed from those bytes in memory.
// On a refusal the header is left untouched, so the caller must not use it then.
Refusal readSoundFile(const char *input, SoundFile &file)
{
    const ReadResult read = readWholeFile(input, file.bytes);
    const std::string because = becauseOf(read.systemError);
    switch (read.status) {
    case ReadStatus::ok:
        break;
    case ReadStatus::cannotOpen:
        return inputRefusal(input,
                            formatMessage("\nError, could not open input file %s%s\n\n", input,
                                          because.c_str()),
                            read.systemError);
    case ReadStatus::noMemory:
        return Refusal(Refusal::Kind::outOfMemory,
                       formatMessage("\nError, not enough memory to read %s\n\n", input));
    case ReadStatus::tooLarge: // no bound was given: a size no memory holds
    case ReadStatus::cannotRead:
        return Refusal(Refusal::Kind::inputUnreadable,
                       formatMessage("\nError, could not read input file %s%s\n\n", input,
                                     because.c_str()),
                       read.systemError);
    }
    file.header = soundLength(file.bytes);
    return Refusal();
}

namespace {

// The read callback of a ByteSource whose `user` is an open FILE. It seeks to the absolute offset
// on each call, so the parser may jump about in any order. A failed seek counts as zero bytes
// read, and near the end of the file the count can fall short of the request.
size_t readFromStream(void *user, uint64_t offset, void *destination, size_t count)
{
    FILE *stream = static_cast<FILE *>(user);
    if (!seekInputFile(stream, offset))
        return 0;
    return std::fread(destination, 1, count, stream);
}

// The refusal of a sound longer than WAV2DMC reads of one.
Refusal longerThanRead(const char *input)
{
    return Refusal(Refusal::Kind::doesNotFit, formatMessage(
        "\nError, %s lasts more than %.3f s, more than WAV2DMC reads of a sound: as long "
        "as the whole bank holds at rate 0, so that a small file that unpacks to hours is "
        "refused at once. Cut it shorter first.\n\n",
        input, kLongestSoundSeconds));
}

} // namespace

// Learns the length without loading the whole file: the parser pulls the parts it wants through
// readFromStream. No failure is reported from here; a file that does not open, or whose size
// cannot be had, gives a default SoundLength, and the reason comes out when readSoundFile opens
// it.
SoundLength readSoundHeader(const char *input)
{
    FILE *stream = openInputFile(input);
    if (stream == nullptr)
        return SoundLength();
    ByteSource source;
    source.size = getFileSize(stream);
    source.read = readFromStream;
    source.user = stream;
    // UINT64_MAX is getFileSize's mark of failure; passed on as a size, it would let the parser
    // seek far past the real end.
    const SoundLength header =
        source.size == UINT64_MAX ? SoundLength() : soundLength(source);
    closeInputFile(stream);
    return header;
}

Refusal checkHeaderReadable(const char *input, const SoundLength &header)
{
    // Decoding stops once it holds more frames than `longest`. A length that
    // is only an estimate (an MP3's, from its bit rate) may be a little off:
    // the header judges only a sound a quarter longer than that, which
    // decoding would refuse whatever the estimate's error.
    const double longest = std::ceil(kLongestSoundSeconds * std::max(1.0, header.rate));
    // With `longest` at 1000 frames, a header of 1250 still goes on to decoding, which counts
    // exactly, and one of 1251 is refused here. An unknown length passes too.
    if (header.known && static_cast<double>(header.frames) > longest * 1.25)
        return longerThanRead(input);
    return Refusal();
}

// Brackets the resampler's step count by the margin on both sides and answers when both ends pad
// to the same size. On false, `bytes` is left as it was, so the result must be tested first.
bool sizeFromHeader(const SoundLength &header, int rate, size_t &bytes)
{
    if (!header.known || !resamplerTakes(header.rate, kDmcRateHz[rate]))
        return false;
    const double steps = static_cast<double>(header.frames) * kDmcRateHz[rate] / header.rate;
    const double margin = kResamplerMarginSteps;
    // Keeps the floor below at one step or more, so that no negative value is cast to size_t, and
    // stops an absurd frame count in a header from reaching the casts.
    if (steps - margin < 1 || steps + margin > 1e15)
        return false;
    const size_t shortest = paddedSize(static_cast<size_t>(std::floor(steps - margin)));
    const size_t longest = paddedSize(static_cast<size_t>(std::ceil(steps + margin)));
    if (shortest != longest)
        return false;
    bytes = shortest;
    return true;
}

// One step is one bit, so the bank lasts kBankBytes * 8 steps divided by the rate in Hz. `atLeast`
// is for a sound whose decoding stopped early, where `bytes` is a lower bound. Rate 0 is the
// slowest, so there the message cannot suggest a lower one.
Refusal tooLong(const char *input, size_t bytes, bool atLeast, int rate)
{
    return Refusal(Refusal::Kind::doesNotFit, formatMessage(
        "\nError, %s would make a sample of %s%zu bytes, more than the whole bank of %zu bytes. "
        "At rate %d (%.2f Hz) a sample lasts at most %.3f s%s",
        input, atLeast ? "more than " : "", bytes, kBankBytes, rate, kDmcRateHz[rate],
        static_cast<double>(kBankBytes * 8) / kDmcRateHz[rate],
        rate == 0 ? ", the longest at any rate.\n\n" : "; a lower --rate holds more.\n\n"));
}

Refusal checkHeaderLength(const char *input, const SoundLength &header, int rate)
{
    size_t bytes = 0;
    // A size that cannot be told from the header passes, as does one that fills the bank exactly;
    // makeSample makes the final check on the real step count.
    if (!sizeFromHeader(header, rate, bytes) || bytes <= kBankBytes)
        return Refusal();
    return tooLong(input, bytes, false, rate);
}

// A file in no format the library reads: what WAV2DMC reads, and for an NSF
// (a tune, not a recording), the program that plays it.
static Refusal notASound(const char *input, const std::vector<uint8_t> &bytes)
{
    static const uint8_t kNsfMark[] = {'N', 'E', 'S', 'M', 0x1A};
    // The size is compared first because std::equal would read past the end of a file shorter than
    // the mark.
    if (bytes.size() >= sizeof kNsfMark && std::equal(kNsfMark, kNsfMark + 5, bytes.begin()))
        return Refusal(Refusal::Kind::inputUnusable, formatMessage("\nError, could not decode %s: it is an NSF file, a tune "
                                     "for an NES player, not a recorded sound. NSF2WAV plays it "
                                     "to a WAV file, which WAV2DMC reads.\n\n",
                                     input));
    if (bytes.empty())
        return Refusal(Refusal::Kind::inputUnusable, formatMessage("\nError, could not decode %s: the file is empty.\n\n",
                                     input));
    return Refusal(Refusal::Kind::inputUnusable, formatMessage("\nError, could not decode %s: it is not a sound file WAV2DMC "
                                 "reads (WAV, AIFF, FLAC, Ogg Vorbis, Opus%s and others: "
                                 "WAV2DMC --help lists them).\n\n",
                                 input, readsMp3() ? ", MP3" : ""));
}

// `shaped` does not change the decoding, just the refusal of a sound that is too long: with it
// set, the message speaks of the sound's duration instead of a sample size worked out from its
// full length.
Refusal decodeSoundFile(const char *input, const std::vector<uint8_t> &bytes, int rate,
                        bool shaped, Sound &sound)
{
    std::string error;
    // Serves two results: the position of the bad value for notFinite, and the frames reached for
    // tooLong.
    size_t frame = 0;
    const DecodeResult decoded = decodeSound(bytes, sound, error, kLongestSoundSeconds, &frame);
    switch (decoded) {
    case DecodeResult::ok:
        break;
    case DecodeResult::noMemory:
        return Refusal(Refusal::Kind::outOfMemory,
                       formatMessage("\nError, not enough memory to decode %s\n\n", input));
    case DecodeResult::notRecognised:
    case DecodeResult::notDecodable:
        // Asked before the two results are told apart, so that an MP3 in a build without MP3
        // support gets the advice to convert it, whether the decoder failed to recognise it or
        // failed to decode it.
        if (looksLikeMp3(bytes) && !readsMp3())
            return Refusal(Refusal::Kind::inputUnusable,
                           formatMessage("\nError, could not decode %s: MP3 is not read by this "
                                         "build (convert it to FLAC or WAV first).\n\n",
                                         input));
        if (decoded == DecodeResult::notRecognised)
            return notASound(input, bytes);
        return Refusal(Refusal::Kind::inputUnusable,
                       formatMessage("\nError, could not decode %s: %s\n\n", input, error.c_str()));
    case DecodeResult::notFinite:
        return Refusal(Refusal::Kind::inputUnusable,
                       formatMessage("\nError, %s holds a value that is not a number (NaN or "
                                     "infinity) at frame %zu: a sound file holds finite values "
                                     "only.\n\n",
                                     input, frame));
    case DecodeResult::tooLong: {
        if (shaped)
            return longerThanRead(input);
        // Decoding stopped early: the sample would take at least this much.
        const double steps = static_cast<double>(frame) * kDmcRateHz[rate] / sound.rate;
        // Eight steps make a byte. Taking the margin off first and rounding down keeps the "more
        // than" of the message true even if the resampler would give slightly fewer steps than the
        // ratio says.
        return tooLong(input, static_cast<size_t>((steps - kResamplerMarginSteps) / 8), true,
                       rate);
    }
    }
    // A file can decode without error and still hold no frames; refusing it here keeps an empty
    // sound from the resampler.
    if (sound.samples.empty())
        return Refusal(Refusal::Kind::inputUnusable,
                       formatMessage("\nError, %s holds no sound.\n\n", input));
    return Refusal();
}

Refusal resampleSound(const char *input, const Sound &sound, int rate,
                      std::vector<float> &resampled)
{
    std::string error;
    if (!resampleTo(sound, kDmcRateHz[rate], resampled, error))
        return Refusal(Refusal::Kind::inputUnusable,
                       formatMessage("\nError, could not resample %s: %s\n\n", input,
                                     error.c_str()));
    return Refusal();
}

// The order matters. Mapping sees the whole resampled sound, so a later cut does not change its
// level. The cut needs mapped values because it fades towards the start level, and the rise comes
// last because its spare steps depend on the final length.
Refusal makeTarget(const char *input, const Sound &sound, const Options &options, int rate,
                   bool cut, Target &target)
{
    if (Refusal refusal = resampleSound(input, sound, rate, target.values))
        return refusal;
    if (target.values.empty())
        return Refusal(Refusal::Kind::inputUnusable, formatMessage(
            "\nError, %s is too short: it lasts less than one step at rate %d.\n\n", input, rate));
    const MapResult mapped =
        mapToCounterRange(target.values, gainOf(options, input), options.start);
    if (mapped == MapResult::silent)
        return Refusal(Refusal::Kind::inputUnusable,
                       formatMessage("\nError, %s is silent: there is nothing to encode.\n\n",
                                     input));
    if (mapped == MapResult::noRoom)
        return Refusal(Refusal::Kind::doesNotFit, formatMessage(
            "\nError, %s goes both above and below its zero, and --start %d leaves no room on "
            "one side of it: a start from 2 to 125 has room for both.\n\n",
            input, options.start));
    // Taken before the cut, so that the length the sound would have had is still known afterwards.
    target.uncut = target.values.size();
    if (cut && !options.fullLength)
        cutToOneStart(target.values, options.start);
    if (options.quietEnd) {
        const size_t steps = target.values.size();
        // The spare steps are those the padding would take anyway: 1000 steps padded to 128 bytes
        // leave 1024 - 1000 = 24. When riseToEdge returns false, the values are unchanged, `zero`
        // is empty and `rise` is 0, and makeSample then encodes the sound with the plain ending.
        target.quiet = riseToEdge(target.values, options.start, kDmcRateHz[rate],
                                  paddedSize(steps) * 8 - steps, target.zero, target.rise);
    }
    return Refusal();
}

// Takes the target by value because its vectors are moved into the sample; a caller done with it
// can move it in and spare a copy.
Refusal makeSample(const char *input, Target target, const Options &options, int rate,
                   Sample &sample)
{
    if (paddedSize(target.values.size()) > kBankBytes)
        return tooLong(input, paddedSize(target.values.size()), false, rate);
    sample.target = std::move(target.values);
    sample.uncut = target.uncut;
    sample.zero = std::move(target.zero);
    sample.rise = target.rise;
    sample.quiet = target.quiet;
    const double rateHz = kDmcRateHz[rate];
    if (sample.quiet) {
        // The last byte's bits past the sound are played too: they aim at
        // the edge, to hold there, rather than go free.
        const int edge = quietEdge(options.start);
        std::vector<float> whole = sample.target;
        // Rounds up to whole bytes: 1001 steps become (1001 + 7) / 8 * 8 = 1008, and the 7 new
        // ones aim at the edge. The work is done on a copy, so sample.target keeps its own length
        // for the sum below.
        whole.resize((whole.size() + 7) / 8 * 8, static_cast<float>(edge));
        sample.bytes = encodeHeard(whole, options.start, rateHz, &sample.path, edge);
        // An empty result means that no path ends on the edge. The second try leaves the end free
        // and overwrites the path, so a quiet ending that cannot be met does not refuse the sound.
        if (sample.bytes.empty())
            sample.bytes = encodeHeard(whole, options.start, rateHz, &sample.path, kFreeEnd);
        // The sample's target and path are its sound's; the rise after it
        // is the ending's, as its padding is.
        const size_t sound = sample.target.size() - sample.rise;
        sample.target.resize(sound);
        sample.zero.resize(sound);
        sample.path.resize(sound);
        sample.padding = padSample(sample.bytes, holdingByte(edge));
        return Refusal();
    }
    sample.bytes = encodeHeard(sample.target, options.start, rateHz, &sample.path, options.end);
    // The counter moves by 2 a step, so going from level 64 to level 0 takes at least 32 steps; a
    // shorter sound cannot meet that end.
    if (sample.bytes.empty())
        return Refusal(Refusal::Kind::inputUnusable, formatMessage(
            "\nError, %s is too short to get from level %d to level %d at rate %d.\n\n", input,
            options.start, options.end, rate));
    sample.padding = padSample(sample.bytes);
    return Refusal();
}

// Takes the moving zero out of both path and target, or the rise they share would count as signal
// and flatter the score. With no zero recorded, 0 is subtracted: a constant offset makes no
// difference, as the ratio removes the means.
double sampleSnr(const Sample &sample)
{
    const size_t n = std::min(sample.path.size(), sample.target.size());
    const auto zero = [&](size_t i) {
        return i < sample.zero.size() ? static_cast<double>(sample.zero[i]) : 0.0;
    };
    return scaleInvariantSnrOf(
        n, [&](size_t i) { return static_cast<double>(sample.path[i]) - zero(i); },
        [&](size_t i) { return static_cast<double>(sample.target[i]) - zero(i); });
}

// Decodes the bytes themselves, padding included, so it runs on past sample.path, which stops with
// the sound. `start` must be the level the sample was encoded from, or the decoded levels are
// shifted.
std::vector<int> playedPath(const Sample &sample, int start)
{
    return decodeDmc(sample.bytes, start, sample.bytes.size() * 8);
}

std::vector<uint8_t> previewFile(const Sample &sample, int start, int rate)
{
    return previewWav(nesOutput(playedPath(sample, start), start, kDmcRateHz[rate]),
                      kPreviewRate);
}

std::vector<uint8_t> referenceFile(const Sample &sample, int start, int rate)
{
    std::vector<float> levels = sample.target;
    // Undoes the rise, so that the reference is the sound around a fixed zero: with a start of 64,
    // a level of 25 over a zero of 20 becomes 69. The loop relies on `zero` being no longer than
    // the target.
    for (size_t i = 0; i < sample.zero.size(); ++i)
        levels[i] = static_cast<float>(static_cast<double>(levels[i]) - sample.zero[i] + start);
    // Holds the start level over the padding, which gives the reference as many steps as
    // playedPath gives the preview, so the two can be compared side by side.
    levels.resize(sample.bytes.size() * 8, static_cast<float>(start));
    return previewWav(targetOutput(levels, start, kDmcRateHz[rate]), kPreviewRate);
}
