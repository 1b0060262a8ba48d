// The natural gestures that could lose a file: two sounds given to WAV2DMC
// (two files dropped on it), a kit made from a pattern that also matches the
// previews WAV2DMC wrote, a program's output named as one of its own inputs,
// and a standard stream named as the output. Each runs the built programs in
// a fresh folder; every input must keep every byte.
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Files = std::map<std::string, Bytes>;

// Every file under a folder, by its path relative to it.
Files filesIn(const TempDir &dir, const std::string &under = "")
{
    Files files;
    for (const std::string &name : folderEntries(under.empty() ? dir.path() : dir.file(under))) {
        const std::string path = under.empty() ? name : under + "/" + name;
        struct stat status;
        if (lstat(dir.file(path).c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            const Files inner = filesIn(dir, path);
            files.insert(inner.begin(), inner.end());
            files[path + "/"] = Bytes();
        } else if (S_ISLNK(status.st_mode)) {
            char link[4096];
            const ssize_t length = readlink(dir.file(path).c_str(), link, sizeof link);
            files[path + " ->"] = Bytes(link, link + (length > 0 ? length : 0));
        } else {
            files[path] = dir.read(path);
        }
    }
    return files;
}

// The folder every gesture starts in: KEXO2NSF's and DCM2KEXO's inputs, a
// list of two samples, and three recordings, one of them in a folder whose
// name holds a blank, as a user's music folder does.
void writeInputs(const TempDir &dir)
{
    dir.write("ROZEZUZ.BIN", makeTemplate());
    dir.write("song.sav", makeSave());
    dir.write("kexo.nes", makeRom(kExampleRomSize));
    dir.write("kick.dmc", toneSample(192));
    dir.write("snare.dmc", quietSample(64));
    dir.writeText("samples.txt", listText({"kick.dmc", "snare.dmc"}));
    dir.write("kick.wav", drumWav(Drum::kick));
    dir.write("hat.wav", drumWav(Drum::hat));
    ASSERT_EQ(0, mkdir(dir.file("My Music").c_str(), 0755));
    dir.write("My Music/snare.wav", drumWav(Drum::snare));
    dir.write("My Music/tom.wav", drumWav(Drum::tom));
}

// A path of the fresh folder as the build under test takes it (backslashes
// on Windows, as Explorer gives a dropped file's path).
std::string native(std::string path)
{
    if (testTarget().windows)
        for (char &c : path)
            if (c == '/')
                c = '\\';
    return path;
}

enum class Where { both, posix, windows };

struct Gesture {
    const char *what;
    Where where;
    Program program;
    std::vector<std::string> args; // "{dir}" stands for the fresh folder
    std::string out;               // the whole of standard output, "{dir}" likewise
    void (*prepare)(const TempDir &dir) = nullptr;
    std::vector<std::string> environment = {};
};

const char kNotInput[] =
    "\nError, the output %1 and %2 are the same file: writing it would destroy %3. Name another "
    "file as the output.\n\n";

// The refusal of an output that is an input, in the programs' words.
std::string notInput(const std::string &output, const std::string &role, const std::string &input)
{
    std::string text = kNotInput;
    text.replace(text.find("%1"), 2, output);
    text.replace(text.find("%2"), 2, role + " " + input);
    text.replace(text.find("%3"), 2, role);
    return text;
}

const char kChecking[] = "\nJust checking that your samples will all fit!\n\n";

std::string soundAsOutput(const std::string &output, const std::string &kit,
                          const std::string &sound, const std::string &sample)
{
    return "\nError, the output " + output + " is a sound file, but WAV2DMC writes a DPCM sample "
           "there, never a sound: nothing was written. To make a kit of both sounds: WAV2DMC "
           "--out-dir kit " + kit + " (a sample for each in the folder kit). To make the sample "
           "of " + sound + " alone: WAV2DMC " + sample + "\n\n";
}

const std::vector<Gesture> &refusedGestures()
{
    static const std::string dropped = native("{dir}/My Music/");
    static const std::vector<Gesture> gestures = {
        {"two sounds given to WAV2DMC", Where::both, Program::encoder, {"kick.wav", "hat.wav"},
         soundAsOutput("hat.wav", "kick.wav hat.wav", "kick.wav", "kick.wav kick.dmc")},
        {"two sounds dropped on WAV2DMC", Where::both, Program::encoder,
         {dropped + "snare.wav", dropped + "tom.wav"},
         soundAsOutput(dropped + "tom.wav",
                       "\"" + dropped + "snare.wav\" \"" + dropped + "tom.wav\"",
                       dropped + "snare.wav",
                       "\"" + dropped + "snare.wav\" \"" + dropped + "snare.dmc\"")},
        {"a recording without an extension as the output", Where::both, Program::encoder,
         {"kick.wav", "hat"},
         soundAsOutput("hat", "kick.wav hat", "kick.wav", "kick.wav kick.dmc"),
         [](const TempDir &dir) { dir.write("hat", drumWav(Drum::hat)); }},
        {"a new sound file's name as the output", Where::both, Program::encoder,
         {"kick.wav", "kick.WAV.flac"},
         "\nError, the output kick.WAV.flac is named as a sound file, but WAV2DMC writes a DPCM "
         "sample there, never a sound: nothing was written. Name the sample NAME.dmc: WAV2DMC "
         "kick.wav kick.dmc\n\n"},
        {"three sounds given to WAV2DMC", Where::both, Program::encoder,
         {"kick.wav", "hat.wav", "kick.wav"},
         "\nError, one input and one output only: what is kick.wav? To make a kit of the sounds: "
         "WAV2DMC --out-dir kit kick.wav hat.wav kick.wav (a sample for each in the folder "
         "kit).\n\n"},
        {"a kit of previews and references only", Where::both, Program::encoder,
         {"--out-dir", "kit", "kick-preview.wav", "HAT-Reference.WAV"},
         "\nError, every sound given is a preview or a reference that WAV2DMC wrote "
         "(NAME-preview.wav, NAME-reference.wav): give the recordings themselves.\n\n",
         [](const TempDir &dir) {
             dir.write("kick-preview.wav", drumWav(Drum::kick));
             dir.write("HAT-Reference.WAV", drumWav(Drum::hat));
         }},
        {"KEXO2NSF onto its save", Where::both, Program::converter,
         {"song.sav", "song.sav", "n", "c", "r"}, notInput("song.sav", "the save file", "song.sav")},
        {"KEXO2NSF onto its save by another path", Where::both, Program::converter,
         {"song.sav", native("./My Music/../song.sav"), "n", "c", "r"},
         notInput(native("./My Music/../song.sav"), "the save file", "song.sav")},
        {"KEXO2NSF onto its save in another case", Where::windows, Program::converter,
         {"song.sav", "SONG.Sav", "n", "c", "r"}, notInput("SONG.Sav", "the save file", "song.sav")},
        {"KEXO2NSF onto a hard link to its save", Where::posix, Program::converter,
         {"song.sav", "linked.sav", "n", "c", "r"},
         notInput("linked.sav", "the save file", "song.sav"),
         [](const TempDir &dir) {
             ASSERT_EQ(0, link(dir.file("song.sav").c_str(), dir.file("linked.sav").c_str()));
         }},
        {"KEXO2NSF onto a symbolic link to its save", Where::posix, Program::converter,
         {"song.sav", "out.nsf", "n", "c", "r"}, notInput("out.nsf", "the save file", "song.sav"),
         [](const TempDir &dir) {
             ASSERT_EQ(0, symlink("song.sav", dir.file("out.nsf").c_str()));
         }},
        {"KEXO2NSF onto the template", Where::both, Program::converter,
         {"song.sav", "ROZEZUZ.BIN", "n", "c", "r"},
         notInput("ROZEZUZ.BIN", "the NSF template", "ROZEZUZ.BIN")},
        {"KEXO2NSF onto the template in another case", Where::windows, Program::converter,
         {"song.sav", "rozezuz.bin", "n", "c", "r"},
         notInput("rozezuz.bin", "the NSF template", "ROZEZUZ.BIN")},
        {"KEXO2NSF onto the template of the per-user place", Where::posix, Program::converter,
         {"song.sav", "data/kexo-tools/ROZEZUZ.BIN", "n", "c", "r"},
         notInput("data/kexo-tools/ROZEZUZ.BIN", "the NSF template",
                  "{dir}/data/kexo-tools/ROZEZUZ.BIN"),
         [](const TempDir &dir) {
             ASSERT_EQ(0, mkdir(dir.file("data").c_str(), 0755));
             ASSERT_EQ(0, mkdir(dir.file("data/kexo-tools").c_str(), 0755));
             ASSERT_EQ(0, rename(dir.file("ROZEZUZ.BIN").c_str(),
                                 dir.file("data/kexo-tools/ROZEZUZ.BIN").c_str()));
         },
         {"XDG_DATA_HOME={dir}/data"}},
        {"KEXO2NSF onto kexo.nes", Where::both, Program::converter,
         {"song.sav", "kexo.nes", "n", "c", "r"}, notInput("kexo.nes", "the tracker ROM", "kexo.nes")},
        {"KEXO2NSF onto kexo.nes in another case", Where::windows, Program::converter,
         {"song.sav", "KEXO.NES", "n", "c", "r"}, notInput("KEXO.NES", "the tracker ROM", "kexo.nes")},
        {"DCM2KEXO onto its list", Where::both, Program::patcher, {"samples.txt", "samples.txt"},
         notInput("samples.txt", "the sample list", "samples.txt")},
        {"DCM2KEXO onto its list in another case", Where::windows, Program::patcher,
         {"samples.txt", "Samples.TXT"}, notInput("Samples.TXT", "the sample list", "samples.txt")},
        {"DCM2KEXO onto a listed sample", Where::both, Program::patcher,
         {"samples.txt", "snare.dmc"},
         std::string(kChecking) + "kick.dmc : addr:0 size=192\n" +
             notInput("snare.dmc", "the sample", "snare.dmc")},
        {"DCM2KEXO onto a listed sample by another path", Where::both, Program::patcher,
         {"samples.txt", native("./kick.dmc")},
         std::string(kChecking) + notInput(native("./kick.dmc"), "the sample", "kick.dmc")},
        {"DCM2KEXO onto a hard link to a listed sample", Where::posix, Program::patcher,
         {"samples.txt", "kexo-new.nes"},
         std::string(kChecking) + "kick.dmc : addr:0 size=192\n" +
             notInput("kexo-new.nes", "the sample", "snare.dmc"),
         [](const TempDir &dir) {
             ASSERT_EQ(0, link(dir.file("snare.dmc").c_str(), dir.file("kexo-new.nes").c_str()));
         }},
    };
    return gestures;
}

std::string withDir(std::string text, const std::string &dir)
{
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at))
        text.replace(at, 5, dir);
    return text;
}

bool appliesHere(Where where)
{
    return where == Where::both || (where == Where::windows) == testTarget().windows;
}

// Each gesture is refused, with a message that names the file and says what
// to do, before anything is written: every file of the folder keeps every
// byte, and nothing is added.
TEST(Gestures, ThoseThatWouldLoseAFileAreRefusedAndChangeNothing)
{
    size_t ran = 0;
    for (const Gesture &gesture : refusedGestures()) {
        if (!appliesHere(gesture.where))
            continue;
        SCOPED_TRACE(gesture.what);
        TempDir dir;
        writeInputs(dir);
        if (gesture.prepare != nullptr)
            gesture.prepare(dir);
        const Files before = filesIn(dir);
        std::vector<std::string> args;
        for (const std::string &arg : gesture.args)
            args.push_back(withDir(arg, testTarget().windows ? native(dir.path()) : dir.path()));
        RunOptions options;
        for (const std::string &setting : gesture.environment)
            options.environment.push_back(withDir(setting, dir.path()));
        const RunResult result = run(gesture.program, args, dir.path(), options);
        EXPECT_EQ(withDir(gesture.out, testTarget().windows ? native(dir.path()) : dir.path()),
                  result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(1, result.exitStatus) << result.out;
        EXPECT_TRUE(filesIn(dir) == before) << "a file changed, came or went";
        ++ran;
    }
    EXPECT_GE(ran, 16u);
}

// The sounds a shell (or, on Windows, WAV2DMC itself) takes for a pattern.
std::vector<std::string> expanded(const TempDir &dir, const std::string &pattern)
{
    if (testTarget().windows)
        return {pattern};
    glob_t found;
    std::vector<std::string> names;
    if (glob(dir.file(pattern).c_str(), 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            names.push_back(std::string(found.gl_pathv[i]).substr(dir.path().size() + 1));
    globfree(&found);
    return names;
}

// After a sound was dropped on WAV2DMC, its preview lies beside the
// recordings: a kit of *.wav leaves it out, and a reference too, says so,
// and is exactly the kit of the recordings alone.
TEST(Gestures, AKitOfAPatternLeavesOutThePreviewsAndReferencesWav2DmcWrote)
{
    TempDir dir;
    TempDir recordings;
    for (const TempDir *folder : {&dir, &recordings}) {
        folder->write("kick.wav", drumWav(Drum::kick));
        folder->write("snare.wav", drumWav(Drum::snare));
    }
    const RunResult drop = run(Program::encoder, {"snare.wav"}, dir.path());
    ASSERT_EQ(0, drop.exitStatus) << drop.out;
    ASSERT_TRUE(dir.exists("snare-preview.wav"));
    dir.write("Kick-REFERENCE.wav", drumWav(Drum::hat));
    const Files before = filesIn(dir);

    std::vector<std::string> args = {"--out-dir", "kit", "--list", "kit.txt"};
    const std::vector<std::string> sounds = expanded(dir, "*.wav");
    args.insert(args.end(), sounds.begin(), sounds.end());
    const RunResult kit = run(Program::encoder, args, dir.path());
    const RunResult alone = run(Program::encoder,
                                {"--out-dir", "kit", "--list", "kit.txt", "kick.wav", "snare.wav"},
                                recordings.path());
    ASSERT_EQ(0, alone.exitStatus) << alone.out;
    EXPECT_EQ(0, kit.exitStatus) << kit.out;
    EXPECT_EQ("", kit.err);

    std::string want = unwrapped(alone.out);
    const size_t at = want.find("Trimming saved");
    ASSERT_NE(std::string::npos, at) << alone.out;
    want.insert(at, "Left out: Kick-REFERENCE.wav, snare-preview.wav, which WAV2DMC wrote beside "
                    "its samples (NAME-preview.wav, NAME-reference.wav), not recordings (rename "
                    "one to take it into the kit)\n");
    EXPECT_EQ(want, unwrapped(kit.out));

    Files made = filesIn(dir);
    for (const auto &file : before) {
        EXPECT_TRUE(made[file.first] == file.second) << file.first << " changed";
        made.erase(file.first);
    }
    Files wanted = filesIn(recordings);
    wanted.erase("kick.wav");
    wanted.erase("snare.wav");
    EXPECT_TRUE(made == wanted) << "the kit is not that of the recordings alone";
}

// A standard stream named as the output is written as the stream: a log
// the run appends to keeps what it held, and gets the bytes where the run's
// report puts them. (POSIX: /dev/stdout and the like are no names on
// Windows.)
TEST(Gestures, AStandardStreamAsTheOutputIsAppendedToNeverTruncated)
{
    SKIP_UNLESS_POSIX_BUILD("/dev/stdout, /dev/stderr and /dev/fd/N");
    TempDir dir;
    writeInputs(dir);
    const Bytes nsf = expectedNsf(makeTemplate(), makeSave(), {"n", "c", "r"},
                                  makeRom(kExampleRomSize));
    const std::string held = "what the log held\n";
    struct Stream {
        const char *output;
        const char *redirect; // the shell's, appending to run.log
        bool report;          // the run's report goes to run.log too
    };
    for (const Stream &stream : {Stream{"/dev/stdout", ">>run.log", true},
                                 Stream{"/dev/stderr", "2>>run.log", false},
                                 Stream{"/dev/fd/3", "3>>run.log", false},
                                 Stream{"/dev/../dev/./fd//3", "3>>run.log", false}}) {
        SCOPED_TRACE(stream.output);
        dir.writeText("run.log", held);
        const Files before = filesIn(dir);
        const RunResult result = runProgram(
            "/bin/sh",
            {"-c", std::string("exec \"$0\" \"$@\" ") + stream.redirect, nativeTarget().converter,
             "song.sav", stream.output, "n", "c", "r"},
            dir.path());
        EXPECT_EQ(0, result.exitStatus) << result.out;
        const std::string report = "\nSuccessfully written NSF file, " +
                                   std::string(stream.output) + "\n\n";
        Bytes log(held.begin(), held.end());
        log.insert(log.end(), nsf.begin(), nsf.end());
        if (stream.report)
            log.insert(log.end(), report.begin(), report.end());
        else
            EXPECT_EQ(report, result.out);
        EXPECT_TRUE(dir.read("run.log") == log) << "the log is not what it held and the NSF";
        Files after = filesIn(dir);
        after["run.log"] = before.at("run.log");
        EXPECT_TRUE(after == before) << "another file changed, came or went";
    }
    // DCM2KEXO reports before it writes: the log gets the report, then the
    // ROM it writes to a file.
    TempDir copy;
    writeInputs(copy);
    const RunResult patched = run(Program::patcher, {"samples.txt", "patched.nes"}, copy.path());
    ASSERT_EQ(0, patched.exitStatus) << patched.out;
    dir.writeText("run.log", held);
    const RunResult streamed = runProgram(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" >>run.log", nativeTarget().patcher, "samples.txt",
                    "/dev/stdout"},
        dir.path());
    EXPECT_EQ(0, streamed.exitStatus) << streamed.out;
    Bytes log(held.begin(), held.end());
    log.insert(log.end(), patched.out.begin(), patched.out.end());
    const Bytes rom = copy.read("patched.nes");
    log.insert(log.end(), rom.begin(), rom.end());
    EXPECT_TRUE(dir.read("run.log") == log) << "the log is not what it held, the report and the ROM";

    // A stream the run was not given open for writing is refused.
    const RunResult closed = run(Program::converter, {"song.sav", "/dev/fd/7", "n", "c", "r"},
                                 dir.path());
    EXPECT_EQ("\nError, /dev/fd/7 names the stream 7, which this run was not given open for "
              "writing: open it for the run (such as 7>>FILE in the shell).\n\n",
              closed.out);
    EXPECT_EQ(1, closed.exitStatus);
}

} // namespace
