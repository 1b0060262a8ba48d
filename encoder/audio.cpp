/*
 * Decodes sound files to mono float samples through libsndfile, changes their rate through
 * libsamplerate, judges from an extension or leading bytes whether a file is sound, and builds a
 * 16-bit WAV in memory. Length queries and decoding share one path: a ByteSource is wrapped in a
 * MemoryFile, whose address libsndfile hands back to the callbacks, so both must outlive the
 * decoder. Resampling starts from the samples and rate that decoding left in the Sound.
 */
#include "audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include <samplerate.h>
#include <sndfile.h>

namespace {

// libsndfile reads a file, held in memory or read a piece at a time,
// through these.
struct MemoryFile {
    const ByteSource *source;
    // Byte offset of the next read; the end of the file is a legal position, where reads return 0.
    sf_count_t position;
};

sf_count_t memoryLength(void *user)
{
    return static_cast<sf_count_t>(static_cast<MemoryFile *>(user)->source->size);
}

sf_count_t memorySeek(sf_count_t offset, int whence, void *user)
{
    MemoryFile *file = static_cast<MemoryFile *>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->source->size);
    // A header may ask for any offset: one that would overflow, or fall
    // outside the file, is refused without computing it.
    const sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? size : 0;
    // With size 100 and position 40, SEEK_CUR accepts offsets from -40 to 60; 61 returns -1 and
    // the position stays at 40.
    if (offset < -base || offset > size - base)
        return -1;
    const sf_count_t position = base + offset;
    file->position = position;
    return position;
}

sf_count_t memoryRead(void *destination, sf_count_t count, void *user)
{
    MemoryFile *file = static_cast<MemoryFile *>(user);
    const sf_count_t left = static_cast<sf_count_t>(file->source->size) - file->position;
    // A request past the end is shortened: with 10 bytes left, asking for 4096 takes 10.
    const sf_count_t taken = std::max<sf_count_t>(0, std::min(count, left));
    if (taken == 0)
        return 0; // an empty file has no bytes to point at
    const size_t got = file->source->read(file->source->user,
                                          static_cast<uint64_t>(file->position), destination,
                                          static_cast<size_t>(taken));
    // Advances by what the source delivered, not by what was asked, so after a short read the next
    // one continues at the first missing byte.
    file->position += static_cast<sf_count_t>(got);
    return static_cast<sf_count_t>(got);
}

// A file held whole in memory as a source.
size_t readHeld(void *user, uint64_t offset, void *destination, size_t count)
{
    // Relies on memoryRead having clipped offset and count to the size of the vector.
    const std::vector<uint8_t> &bytes = *static_cast<const std::vector<uint8_t> *>(user);
    std::memcpy(destination, bytes.data() + offset, count);
    return count;
}

// The source borrows the vector and records its size now, so the vector must outlive it unchanged.
// The const is cast away only to fit the void pointer; readHeld puts it back.
ByteSource heldSource(const std::vector<uint8_t> &bytes)
{
    ByteSource source;
    source.size = bytes.size();
    source.read = readHeld;
    source.user = const_cast<std::vector<uint8_t> *>(&bytes);
    return source;
}

// Fills the write slot of the callback table; files are opened with SFM_READ, and a write would
// report 0 bytes stored.
sf_count_t memoryWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t memoryTell(void *user)
{
    return static_cast<MemoryFile *>(user)->position;
}

// Opens a file held in memory for reading, as libsndfile finds its format;
// nullptr when it cannot.
SNDFILE *openInMemory(MemoryFile &memory, SF_INFO &info)
{
    static SF_VIRTUAL_IO io = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    // libsndfile wants the format field zero when it is to detect the format itself.
    std::memset(&info, 0, sizeof info);
    return sf_open_virtual(&io, SFM_READ, &info, &memory);
}

// Looks up one part of a format code at a time, which is why decodeSound masks out the container
// and the encoding and joins the two names.
std::string formatName(int format)
{
    SF_FORMAT_INFO info;
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr)
        return "unknown";
    return info.name;
}

// Low byte first, as WAV requires: 0x1234 is stored as 34 12. Higher bits of the value are
// dropped.
void put16(std::vector<uint8_t> &bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t> &bytes, uint32_t value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

// The array type admits only four-character literals, and their terminator is not written.
void putText(std::vector<uint8_t> &bytes, const char (&text)[5])
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(text[i]));
}

} // namespace

SoundLength soundLength(const std::vector<uint8_t> &file)
{
    // The temporary source lives until the call returns, by which time the decoder using it is
    // closed.
    return soundLength(heldSource(file));
}

SoundLength soundLength(const ByteSource &source)
{
    MemoryFile memory = {&source, 0};
    SF_INFO info;
    SoundLength length;
    SNDFILE *decoder = openInMemory(memory, info);
    if (decoder == nullptr)
        return length;
    // A format that does not know its length says 0 frames, or the most
    // there can be.
    length.known = info.frames > 0 && info.frames < SF_COUNT_MAX && info.samplerate > 0;
    // Frames count moments, not single values: one second of stereo at 44100 Hz is 44100.
    length.frames = length.known ? static_cast<size_t>(info.frames) : 0;
    length.rate = info.samplerate;
    sf_close(decoder);
    return length;
}

// Reads blocks of 4096 frames and averages the channels of each into one sample. Any result but ok
// leaves the samples empty, though rate, channels and format stay set once the file has opened.
// `error` is written only for notRecognised and notDecodable, `*frame` only for notFinite and
// tooLong.
DecodeResult decodeSound(const std::vector<uint8_t> &file, Sound &sound, std::string &error,
                         double longestSeconds, size_t *frame)
{
    const ByteSource source = heldSource(file);
    MemoryFile memory = {&source, 0};
    SF_INFO info;
    SNDFILE *decoder = openInMemory(memory, info);
    if (decoder == nullptr) {
        // No decoder exists after a failed open, so the null handle is what fetches the reason.
        error = sf_strerror(nullptr);
        return sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT ? DecodeResult::notRecognised
                                                                : DecodeResult::notDecodable;
    }
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.format = formatName(info.format & SF_FORMAT_TYPEMASK) + ", " +
                   formatName(info.format & SF_FORMAT_SUBMASK);
    // The frames past which the sound is certainly too long: decoding stops
    // there, whatever the header claims (or leaves unknown).
    const double longest = std::ceil(longestSeconds * std::max(1, info.samplerate));
    // 2.5 seconds at 44100 Hz allow 110250 frames. A huge, infinite or NaN limit fails the
    // comparison and becomes SIZE_MAX, as it has no integer value to convert to.
    const size_t mostFrames = longest < 1e18 ? static_cast<size_t>(longest) : SIZE_MAX;
    DecodeResult result = DecodeResult::ok;
    try {
        const sf_count_t block = 4096;
        const size_t channels = static_cast<size_t>(std::max(1, info.channels));
        std::vector<float> frames(static_cast<size_t>(block) * channels);
        sound.samples.clear();
        sf_count_t got;
        while (result == DecodeResult::ok &&
               (got = sf_readf_float(decoder, frames.data(), block)) > 0) {
            for (sf_count_t f = 0; f < got; ++f) {
                double sum = 0;
                for (size_t c = 0; c < channels; ++c)
                    sum += frames[static_cast<size_t>(f) * channels + c];
                // Testing the sum covers every channel, since a NaN or infinity in one of them
                // carries through the addition.
                if (!std::isfinite(sum)) {
                    if (frame != nullptr)
                        *frame = sound.samples.size();
                    result = DecodeResult::notFinite;
                    break;
                }
                // Stereo values 0.5 and -0.25 become 0.125.
                sound.samples.push_back(static_cast<float>(sum / static_cast<double>(channels)));
            }
            // Tested once per block, so the count can pass the limit by part of a block: with
            // 110250 allowed and full blocks, decoding stops at 110592.
            if (result == DecodeResult::ok && sound.samples.size() > mostFrames) {
                if (frame != nullptr)
                    *frame = sound.samples.size();
                result = DecodeResult::tooLong;
            }
        }
        // A read of 0 frames ends the loop both at the end of the sound and on a decoding error;
        // only the decoder's error state tells them apart.
        if (result == DecodeResult::ok && sf_error(decoder) != SF_ERR_NO_ERROR) {
            error = sf_strerror(decoder);
            result = DecodeResult::notDecodable;
        }
    } catch (const std::bad_alloc &) {
        // Caught here so that the decoder is still closed below.
        result = DecodeResult::noMemory;
    }
    // Assigning a new vector releases the memory, which clear() would keep.
    if (result != DecodeResult::ok)
        sound.samples = std::vector<float>();
    sf_close(decoder);
    return result;
}

// The answer depends on the libsndfile in use, as MP3 support is optional there.
bool readsMp3()
{
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    return sf_format_check(&info) != 0;
}

// The mask 0xE6 keeps the last three sync bits and the two layer bits and ignores version and
// protection: 0xFB gives 0xE2 and matches, while 0xFD (layer II) gives 0xE4 and does not.
bool looksLikeMp3(const std::vector<uint8_t> &file)
{
    if (file.size() >= 3 && file[0] == 'I' && file[1] == 'D' && file[2] == '3')
        return true;
    // Eleven set bits of frame sync, then MPEG version and layer III.
    return file.size() >= 2 && file[0] == 0xFF && (file[1] & 0xE6) == 0xE2;
}

// The comparison is exact, so the extension must come in lower case and without its dot. The fixed
// list is accepted whatever the library supports; the library's own formats are then added.
bool isSoundExtension(const std::string &extension)
{
    for (const char *common : {"wav", "wave", "aif", "aiff", "aifc", "flac", "ogg", "oga", "opus",
                               "mp3", "mp2", "caf", "au", "snd", "w64", "rf64"})
        if (extension == common)
            return true;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info;
        // This field carries the index in and the format code out, so the test for raw data must
        // follow the call.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
            info.extension != nullptr && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW &&
            extension == info.extension)
            return true;
    }
    return false;
}

// Telling WAVE or AIFF from other RIFF and FORM files takes 12 bytes; with a shorter head those
// marks do not match.
bool beginsAsSound(const uint8_t *head, size_t length)
{
    const auto at = [&](size_t offset, const char *mark) {
        const size_t size = std::strlen(mark);
        return offset + size <= length && std::memcmp(head + offset, mark, size) == 0;
    };
    return (at(0, "RIFF") && at(8, "WAVE")) || at(0, "RF64") || at(0, "riff") ||
           (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) || at(0, "fLaC") ||
           at(0, "OggS") || at(0, "ID3") || at(0, "caff") || at(0, ".snd");
}

// The codecs of a container that this build has, as " (A, B)".
static std::string codecsOf(int container, const std::vector<std::pair<int, const char *>> &codecs)
{
    std::string names;
    for (const auto &codec : codecs) {
        SF_INFO info = {};
        // Opus takes 48000 Hz but not 44100, so this rate suits both Ogg codecs.
        info.samplerate = 48000;
        info.channels = 1;
        info.format = container | codec.first;
        if (sf_format_check(&info))
            names += (names.empty() ? "" : ", ") + std::string(codec.second);
    }
    return names.empty() ? names : " (" + names + ")";
}

std::string readableFormats()
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info;
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 ||
            info.name == nullptr || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW)
            continue; // headerless data says nothing of its rate or depth
        // "WAV (Microsoft)" is WAV; "MPEG-1/2 Audio" keeps its whole name.
        std::string name = info.name;
        const size_t bracket = name.find(" (");
        if (bracket != std::string::npos)
            name.resize(bracket);
        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
            name += codecsOf(SF_FORMAT_OGG, {{SF_FORMAT_VORBIS, "Vorbis"}, {SF_FORMAT_OPUS, "Opus"}});
        else if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
            name += codecsOf(SF_FORMAT_MPEG, {{SF_FORMAT_MPEG_LAYER_III, "MP3"}});
        // Names cut at the bracket can coincide; the first is kept, in the library's order.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    std::string joined;
    for (const std::string &name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// The rate is tested first so that the division never sees zero.
bool resamplerTakes(double fromRate, double toRate)
{
    return fromRate > 0 && src_is_valid_ratio(toRate / fromRate) != 0;
}

bool resampleTo(const Sound &sound, double rate, std::vector<float> &resampled,
                std::string &error, Resampler resampler)
{
    const double ratio = rate / sound.rate;
    if (src_is_valid_ratio(ratio) == 0) {
        error = "the ratio of the rates is beyond what the resampler takes";
        return false;
    }
    const double frames = std::ceil(static_cast<double>(sound.samples.size()) * ratio);
    // Sixteen spare frames leave room for rounding: 1000 samples at ratio 0.5 get a buffer of 516,
    // later trimmed to the number produced.
    resampled.assign(static_cast<size_t>(frames) + 16, 0.0f);
    SRC_DATA data;
    std::memset(&data, 0, sizeof data);
    data.data_in = sound.samples.data();
    data.input_frames = static_cast<long>(sound.samples.size());
    data.data_out = resampled.data();
    data.output_frames = static_cast<long>(resampled.size());
    data.src_ratio = ratio;
    data.end_of_input = 1;
    const int converter =
        resampler == Resampler::sincBest ? SRC_SINC_BEST_QUALITY : SRC_SINC_MEDIUM_QUALITY;
    // The final 1 is the channel count, matching the mono mix of decodeSound.
    const int status = src_simple(&data, converter, 1);
    if (status != 0) {
        error = src_strerror(status);
        return false;
    }
    resampled.resize(static_cast<size_t>(data.output_frames_gen));
    return true;
}

std::vector<uint8_t> previewWav(const std::vector<int16_t> &samples, int rate)
{
    std::vector<uint8_t> wav;
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    putText(wav, "RIFF");
    // Counts all that follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // header, then the data. Three samples give 42 in a file of 50 bytes.
    put32(wav, 36 + dataSize);
    putText(wav, "WAVE");
    putText(wav, "fmt ");
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 1); // mono
    put32(wav, static_cast<uint32_t>(rate));
    // Bytes per second: one channel of two bytes per sample.
    put32(wav, static_cast<uint32_t>(rate) * 2);
    put16(wav, 2);
    put16(wav, 16);
    putText(wav, "data");
    put32(wav, dataSize);
    for (int16_t value : samples)
        put16(wav, static_cast<uint16_t>(value));
    return wav;
}
