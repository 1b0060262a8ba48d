// Plays what KEXO2NSF writes in a real NSF player (Game_Music_Emu): the file
// loads, shows the texts it was given, and plays the ROM's sample set.
#include <cmath>
#include <string>
#include <vector>

#include <gme/gme.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const int kRate = 44100;

struct Player {
    explicit Player(const Bytes &nsf)
    {
        error = gme_open_data(nsf.data(), static_cast<long>(nsf.size()), &emu, kRate);
    }
    ~Player() { gme_delete(emu); }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    Music_Emu *emu = nullptr;
    gme_err_t error = nullptr;
};

// One second of `track` (stereo, interleaved).
std::vector<short> render(const Bytes &nsf, int track = 1)
{
    Player player(nsf);
    EXPECT_EQ(nullptr, player.error);
    std::vector<short> samples(kRate * 2);
    if (player.error != nullptr)
        return samples;
    EXPECT_EQ(nullptr, gme_start_track(player.emu, track - 1));
    EXPECT_EQ(nullptr, gme_play(player.emu, static_cast<int>(samples.size()), samples.data()));
    return samples;
}

// Root mean square of the output after its first 100 ms, where the DMC's
// level is still settling.
double rms(const std::vector<short> &samples)
{
    double sum = 0;
    const size_t skip = kRate * 2 / 10;
    for (size_t i = skip; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(samples.size() - skip));
}

class NsfPlayback : public ::testing::Test {
protected:
    // Converts with `rom` as kexo.nes; returns the NSF and checks it against
    // the bytes it must hold.
    Bytes convert(const Bytes &rom, const std::vector<std::string> &texts = {"n", "c", "r"})
    {
        dir.write("ROZEZUZ.BIN", templ);
        dir.write("song.sav", save);
        dir.write("kexo.nes", rom);
        const RunResult result = run(Program::converter, {"song.sav", "out.nsf", texts[0],
                                            texts[1], texts[2]}, dir.path());
        EXPECT_EQ(0, result.exitStatus) << result.out;
        return dir.read("out.nsf");
    }

    static Bytes romWith(const std::vector<Bytes> &samples)
    {
        Bytes rom = makeRom(kExampleRomSize);
        placeSampleSet(rom, kConverterRomArea, samples);
        return rom;
    }

    TempDir dir;
    Bytes templ = makeTemplate();
    Bytes save = makeSave();
};

TEST_F(NsfPlayback, LoadsWithEightTracksAndTheGivenTexts)
{
    const std::string name31 = "Thirty-one characters, exactly.";
    ASSERT_EQ(31u, name31.size());
    const std::string composer40 = "A composer whose name runs to forty char";
    ASSERT_EQ(40u, composer40.size());
    const Bytes nsf = convert(romWith({toneSample(1024)}), {name31, composer40, "(c) 2026"});

    Player player(nsf);
    ASSERT_EQ(nullptr, player.error);
    EXPECT_EQ(8, gme_track_count(player.emu));
    gme_info_t *info = nullptr;
    ASSERT_EQ(nullptr, gme_track_info(player.emu, &info, 0));
    EXPECT_EQ(name31, info->game);
    EXPECT_EQ(composer40.substr(0, 31), info->author);
    EXPECT_EQ("(c) 2026", std::string(info->copyright));
    gme_free_info(info);
}

TEST_F(NsfPlayback, PlaysTheRomsFirstSample)
{
    const Bytes loudRom = romWith({toneSample(1024), quietSample(256)});
    const Bytes quietRom = romWith({quietSample(1024), toneSample(256)});
    const Bytes loudNsf = convert(loudRom);
    const std::vector<short> loud = render(loudNsf);
    const std::vector<short> quiet = render(convert(quietRom));

    const double loudRms = rms(loud);
    const double quietRms = rms(quiet);
    RecordProperty("loud_rms", std::to_string(loudRms));
    RecordProperty("quiet_rms", std::to_string(quietRms));
    std::printf("RMS after 100 ms: audible ROM %.1f, near-silent ROM %.1f\n", loudRms, quietRms);
    EXPECT_GT(loudRms, 1000.0);
    EXPECT_GT(loudRms, 10 * quietRms);

    // The player hears exactly the bytes that belong there: the same sound
    // as the image built independently from the inputs.
    EXPECT_TRUE(loud == render(expectedNsf(templ, save, {"n", "c", "r"}, loudRom)));
}

TEST_F(NsfPlayback, RomWithoutTheRegionPlaysTheTemplatesOwnSamples)
{
    for (size_t romSize : {size_t(40000), size_t(kConverterRomArea)}) {
        SCOPED_TRACE(romSize);
        const std::vector<short> played = render(convert(makeRom(romSize)));
        const std::vector<short> templateItself = render(templ);
        EXPECT_TRUE(played == templateItself);
        const double playedRms = rms(played);
        std::printf("RMS of the template's own sample: %.1f\n", playedRms);
        EXPECT_GT(playedRms, 100.0) << "the template's sample is audible, not silence";
        EXPECT_FALSE(played == render(convert(romWith({toneSample(1024)}))));
    }
}

} // namespace
