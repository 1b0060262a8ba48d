// WAV2DMC's whole output for a few small sounds, every byte and the report,
// against the files kept in tests/golden/wav2dmc: one folder for each case,
// holding what the run writes at the same paths and its standard output in
// stdout.txt. The sounds are made here from whole numbers, so that they are
// the same on every machine.
//
// The files change only on purpose: after a change meant to change a valid
// run's bytes, `KEXO_UPDATE_GOLDEN=1 ctest --preset release -R Wav2DmcGolden`
// writes them anew from the native build, to be read in `git diff` and
// committed with the change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sndfile.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Interleaved frames as 32-bit values (full scale 2^31), in `format`.
bool writeInts(const std::string &path, int format, int channels, int rate,
               const std::vector<int> &frames)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const sf_count_t count = static_cast<sf_count_t>(frames.size());
    const bool written = sf_write_int(file, frames.data(), count) == count;
    return sf_close(file) == 0 && written;
}

// A pseudo-random number from -32768 to 32767, the same on every machine.
int noise(uint32_t &state)
{
    state = state * 1103515245u + 12345u;
    return static_cast<int>(state >> 16) - 32768;
}

// 16-bit samples, rounded, as 32-bit values.
int sample16(double value)
{
    return static_cast<int>(std::lround(value)) * 65536;
}

// 60 ms of 440 Hz at 22050 Hz, 5 ms of silence before it, fading out over its
// last half into faint noise.
void writeTone(const TempDir &dir)
{
    std::vector<int> frames(110, 0);
    uint32_t state = 1;
    for (int i = 0; i < 1213; ++i) {
        const double fade = i < 600 ? 1.0 : (1213.0 - i) / 613.0;
        frames.push_back(sample16(20000 * fade * std::sin(2 * M_PI * 440 * i / 22050.0) +
                                  noise(state) / 2048.0));
    }
    ASSERT_TRUE(writeInts(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050,
                          frames));
}

// 80 ms of two tones at 11025 Hz in 24-bit stereo, one in each channel.
void writeChord(const TempDir &dir)
{
    std::vector<int> frames;
    for (int i = 0; i < 882; ++i) {
        frames.push_back(static_cast<int>(std::lround(5e8 * std::sin(2 * M_PI * 220 * i / 11025.0))) &
                         ~0xFF);
        frames.push_back(static_cast<int>(std::lround(3e8 * std::sin(2 * M_PI * 330 * i / 11025.0))) &
                         ~0xFF);
    }
    ASSERT_TRUE(writeInts(dir.file("chord.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 11025,
                          frames));
}

// A kick (a falling tone) and a hat (decaying noise), 50 ms each.
void writeDrums(const TempDir &dir)
{
    std::vector<int> kick;
    double phase = 0;
    for (int i = 0; i < 1102; ++i) {
        phase += 2 * M_PI * (120 - 70 * i / 1102.0) / 22050.0;
        kick.push_back(sample16(24000 * (1102 - i) / 1102.0 * std::sin(phase)));
    }
    ASSERT_TRUE(writeInts(dir.file("kick.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, kick));
    std::vector<int> hat;
    uint32_t state = 99;
    for (int i = 0; i < 1102; ++i)
        hat.push_back(sample16(0.6 * noise(state) * (1102 - i) * (1102 - i) / (1102.0 * 1102.0)));
    ASSERT_TRUE(writeInts(dir.file("hat.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, hat));
}

struct GoldenCase {
    const char *name;
    std::function<void(const TempDir &)> writeSounds;
    std::vector<std::string> args;
};

// Every regular file under `folder`, by its path relative to it, with "/".
std::vector<std::string> filesUnder(const std::string &folder)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(folder).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// A golden text as the build under test writes it: on Windows the kit's
// folder is named with "\".
std::string asTheBuildWrites(std::string text)
{
    if (!testTarget().windows)
        return text;
    for (size_t at = 0; (at = text.find("drums/", at)) != std::string::npos; at += 6)
        text[at + 5] = '\\';
    return text;
}

// A kept kit list, one name a line, as the build under test writes it (on
// Windows a text file of its own: see listText).
std::string asTheBuildsList(const std::string &list)
{
    std::vector<std::string> names;
    for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
        names.push_back(asTheBuildWrites(list.substr(at, end - at)));
    return listText(names);
}

std::string asText(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

bool updating()
{
    const char *update = std::getenv("KEXO_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

// Runs the case in a fresh folder and compares everything it writes with
// the kept files, or keeps them anew.
void expectTheKeptOutput(const GoldenCase &c)
{
    if (updating() && testTarget().windows) {
        GTEST_SKIP() << "the kept files are written from the native build only";
    }
    const std::string golden = std::string(KEXO_GOLDEN_DIR) + "/" + c.name;
    TempDir dir;
    c.writeSounds(dir);
    const std::vector<std::string> sounds = filesUnder(dir.path());
    const RunResult result = run(Program::encoder, c.args, dir.path());
    ASSERT_EQ(0, result.exitStatus) << result.out;
    std::vector<std::string> written;
    for (const std::string &file : filesUnder(dir.path()))
        if (std::find(sounds.begin(), sounds.end(), file) == sounds.end())
            written.push_back(file);

    if (updating()) {
        std::filesystem::remove_all(golden);
        std::filesystem::create_directories(golden);
        for (const std::string &file : written) {
            std::filesystem::create_directories(std::filesystem::path(golden + "/" + file).parent_path());
            ASSERT_TRUE(writeBytes(golden + "/" + file, dir.read(file))) << file;
        }
        ASSERT_TRUE(writeBytes(golden + "/stdout.txt", Bytes(result.out.begin(), result.out.end())));
        std::printf("wrote %s\n", golden.c_str());
        return;
    }

    ASSERT_TRUE(std::filesystem::is_directory(golden)) << golden;
    Bytes report;
    ASSERT_TRUE(readBytes(golden + "/stdout.txt", report));
    std::vector<std::string> kept = filesUnder(golden);
    kept.erase(std::remove(kept.begin(), kept.end(), "stdout.txt"), kept.end());
    EXPECT_EQ(kept, written) << "the run writes other files than the kept ones";
    EXPECT_EQ(asTheBuildWrites(asText(report)), result.out);
    for (const std::string &file : kept) {
        SCOPED_TRACE(file);
        Bytes expected;
        ASSERT_TRUE(readBytes(golden + "/" + file, expected));
        if (file.size() > 4 && file.substr(file.size() - 4) == ".txt") {
            const std::string text = asTheBuildsList(asText(expected));
            expected = Bytes(text.begin(), text.end());
        }
        if (dir.exists(file)) {
            EXPECT_TRUE(dir.read(file) == expected) << "differs from the kept " << file;
        }
    }
}

TEST(Wav2DmcGolden, OneSoundWithItsPreview)
{
    expectTheKeptOutput({"tone", writeTone, {"tone.wav", "tone.dmc", "--preview", "tone-preview.wav"}});
}

TEST(Wav2DmcGolden, OptionsWithAReference)
{
    expectTheKeptOutput({"options", writeChord,
                         {"chord.aiff", "chord.dmc", "--rate", "4", "--gain", "-3", "--start", "40",
                          "--end", "52", "--no-trim", "--reference", "chord-reference.wav"}});
}

TEST(Wav2DmcGolden, AKitWithItsList)
{
    expectTheKeptOutput({"kit", writeDrums,
                         {"--out-dir", "drums", "--list", "kit.txt", "--rate", "9", "--gain-of",
                          "hat.flac", "-4", "kick.wav", "hat.flac"}});
}

} // namespace
