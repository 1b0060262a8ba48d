// WAV2DMC as Explorer starts it when a sound is dropped on it: the sound's
// full path as the only argument, the working folder anywhere. And what a
// new user meets first: --version and a usage that fits the console.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

std::string text(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The folder part of a path as the build under test writes it.
std::string nativeFolder(std::string folder)
{
    if (testTarget().windows)
        for (char &c : folder)
            if (c == '/')
                c = '\\';
    return folder;
}

TEST(Wav2DmcAlone, ASoundGivenAloneGetsItsSampleAndPreviewBesideIt)
{
    TempDir elsewhere;  // where Explorer starts the program
    TempDir reference;  // the same sound, its outputs named in full
    TempDir music;
    const std::string folder = "Drums \xC3\xA9t\xC3\xA9";
    ASSERT_EQ(0, runProgram("/bin/mkdir", {music.file(folder)}, music.path()).exitStatus);
    const Bytes sound = drumWav(Drum::snare);
    music.write(folder + "/Snare 2.wav", sound);
    reference.write("snare.wav", sound);

    const std::string given = nativeFolder(music.file(folder) + "/") + "Snare 2.wav";
    const RunResult alone = run(Program::encoder, {given}, elsewhere.path());
    ASSERT_EQ(0, alone.exitStatus) << alone.out;
    const RunResult named = run(Program::encoder,
                                {"snare.wav", "snare.dmc", "--preview", "snare-preview.wav"},
                                reference.path());
    ASSERT_EQ(0, named.exitStatus) << named.out;

    EXPECT_EQ((std::vector<std::string>{"Snare 2-preview.wav", "Snare 2.dmc", "Snare 2.wav"}),
              folderEntries(music.file(folder)));
    EXPECT_TRUE(elsewhere.entries().empty());
    EXPECT_EQ(reference.read("snare.dmc"), music.read(folder + "/Snare 2.dmc"));
    EXPECT_EQ(reference.read("snare-preview.wav"), music.read(folder + "/Snare 2-preview.wav"));
    // It says what it made, where.
    const std::string made = nativeFolder(music.file(folder) + "/") + "Snare 2";
    EXPECT_NE(std::string::npos, alone.out.find("Written: " + made + ".dmc: ")) << alone.out;
    EXPECT_NE(std::string::npos, alone.out.find("Preview: " + made + "-preview.wav ("))
        << alone.out;
}

TEST(Wav2DmcAlone, ARelativeSoundAndOneWithoutAnExtensionAreNamedTheSameWay)
{
    TempDir dir;
    ASSERT_EQ(0, runProgram("/bin/mkdir", {dir.file("sounds")}, dir.path()).exitStatus);
    dir.write("sounds/kick.wav", drumWav(Drum::kick));
    dir.write("tom", drumWav(Drum::tom));
    for (const char *sound : {"sounds/kick.wav", "tom"}) {
        const RunResult result = run(Program::encoder, {sound}, dir.path());
        EXPECT_EQ(0, result.exitStatus) << result.out;
    }
    EXPECT_TRUE(dir.exists("sounds/kick.dmc"));
    EXPECT_TRUE(dir.exists("sounds/kick-preview.wav"));
    EXPECT_TRUE(dir.exists("tom.dmc"));
    EXPECT_TRUE(dir.exists("tom-preview.wav"));
}

TEST(Wav2DmcAlone, VersionNamesTheProgramAndTheToolsVersion)
{
    TempDir dir;
    const RunResult result = run(Program::encoder, {"--version"}, dir.path());
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(std::string("WAV2DMC ") + KEXO_VERSION + " (KEXO tools)\n", result.out);
    EXPECT_TRUE(dir.entries().empty());
}

// The usage is read on an 80-column console: no line reaches its last
// column, where it would break a word, and it names this platform's ways to
// ask for it.
TEST(Wav2DmcAlone, UsageFitsTheConsoleAndNamesEveryWayToAskForIt)
{
    TempDir dir;
    const RunResult result = run(Program::encoder, {"--help"}, dir.path());
    ASSERT_EQ(0, result.exitStatus);
    size_t start = 0;
    int lines = 0;
    while (start < result.out.size()) {
        size_t end = result.out.find('\n', start);
        if (end == std::string::npos)
            end = result.out.size();
        size_t columns = 0;
        for (size_t i = start; i < end; ++i)
            columns += (static_cast<unsigned char>(result.out[i]) & 0xC0) != 0x80;
        EXPECT_LE(columns, 79u) << result.out.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    EXPECT_GT(lines, 30);
    for (const char *named : {"--help", "-h", "--version", "WAV2DMC <input>\n"})
        EXPECT_NE(std::string::npos, result.out.find(named)) << named;
    EXPECT_EQ(testTarget().windows, result.out.find("/?") != std::string::npos);
    EXPECT_EQ(std::string::npos, result.out.find("shell"));
}

// A kit's list is a text file of the platform it was made on: on Windows
// CRLF, with the UTF-8 mark when a name needs it, so that Notepad shows
// "Snare é" and not "Snare Ã©"; DCM2KEXO reads it on every platform.
TEST(Wav2DmcAlone, AKitListIsAPlatformTextFileThatDcm2KexoReads)
{
    const std::string snare = "Snare \xC3\xA9";
    const struct {
        std::vector<std::string> sounds;
        std::vector<std::string> names;
    } kits[] = {
        {{"kick.wav", "hat.wav"}, {"kick", "hat"}},
        {{"kick.wav", snare + ".wav"}, {"kick", snare}},
    };
    for (const auto &kit : kits) {
        SCOPED_TRACE(kit.names.back());
        TempDir dir;
        dir.write("kick.wav", drumWav(Drum::kick));
        dir.write("hat.wav", drumWav(Drum::hat));
        dir.write(snare + ".wav", drumWav(Drum::snare));
        dir.write("kexo.nes", makeRom(kExampleRomSize));
        std::vector<std::string> args = {"--out-dir", "kit", "--list", "kit.txt", "--fit"};
        args.insert(args.end(), kit.sounds.begin(), kit.sounds.end());
        const RunResult made = run(Program::encoder, args, dir.path());
        ASSERT_EQ(0, made.exitStatus) << made.out;
        std::vector<std::string> lines;
        for (const std::string &name : kit.names)
            lines.push_back(inFolder("kit", name + ".dmc"));
        EXPECT_EQ(listText(lines), text(dir.read("kit.txt")));

        const RunResult patched = run(Program::patcher, {"kit.txt", "new.nes"}, dir.path());
        EXPECT_EQ(0, patched.exitStatus) << patched.out;
        for (const std::string &line : lines)
            EXPECT_NE(std::string::npos, patched.out.find("\n" + line + " : addr:"))
                << patched.out;
    }
}

} // namespace
