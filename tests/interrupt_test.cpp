// A kit run of WAV2DMC stopped at each step of its write, by an interrupt
// (a real SIGINT, or Ctrl-C's handler on Windows) or as SIGKILL would stop it,
// asked for with KEXO_DEBUG_STOP=STEP:HOW; and at random moments by real
// signals. Afterwards every file of the kit is whole, old or new; an
// interrupt leaves nothing else, and the next run of any of the three
// programs undoes or finishes a killed run, says which, and leaves nothing
// else either.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

extern char **environ;

namespace {

// A 16-bit mono WAV file at 44100 Hz of a sine.
Bytes wavOf(double seconds, double frequency)
{
    std::vector<double> values;
    for (size_t f = 0; f < static_cast<size_t>(seconds * 44100); ++f)
        values.push_back(0.6 * std::sin(2 * M_PI * frequency * static_cast<double>(f) / 44100.0));
    return monoWav(values);
}

const char kStopped[] =
    "\nStopped by SIGINT (Ctrl-C): nothing was written, every file is as it was before the "
    "run.\n\n";
const char kStoppedWindows[] =
    "\nStopped by Ctrl-C: nothing was written, every file is as it was before the run.\n\n";
const char kStoppedAfter[] = "\nStopped by SIGINT (Ctrl-C) once every file of the run was written.\n\n";
const char kStoppedAfterWindows[] = "\nStopped by Ctrl-C once every file of the run was written.\n\n";
const char kUndone[] = "was stopped before it had put all its files in place";
const char kFinished[] = "was stopped after it had put its files in place";

// The files of a kit, by name, with their bytes (absent: empty name list).
using Kit = std::vector<std::pair<std::string, Bytes>>;

class KitInterrupts : public ::testing::Test {
protected:
    const std::vector<std::string> targets = {"kit/a.dmc", "kit/b.dmc", "kit/c.dmc", "kit.txt"};

    void SetUp() override
    {
        dir.write("a.wav", wavOf(0.05, 300));
        dir.write("b.wav", wavOf(0.04, 900));
        dir.write("c.wav", wavOf(0.03, 2000));
        dir.write("kexo.nes", makeRom(kExampleRomSize));
        dir.write("ROZEZUZ.BIN", makeTemplate());
        dir.write("song.sav", makeSave());
        // The new kit, made once in a folder of its own: what every file
        // becomes when a run is not stopped.
        TempDir clean;
        for (const char *sound : {"a.wav", "b.wav", "c.wav"})
            clean.write(sound, dir.read(sound));
        const RunResult result = kitRun(clean.path(), {});
        ASSERT_EQ(0, result.exitStatus) << result.out;
        for (const std::string &target : targets)
            fresh.push_back({target, clean.read(target)});
    }

    RunResult kitRun(const std::string &folder, const std::vector<std::string> &environment)
    {
        RunOptions options;
        options.environment = environment;
        return run(Program::encoder,
                   {"--out-dir", "kit", "--list", "kit.txt", "--rate", "10", "a.wav", "b.wav",
                    "c.wav"},
                   folder, options);
    }

    // An older kit: a.dmc and b.dmc and the list are there, c.dmc is not.
    void writeOldKit()
    {
        ASSERT_EQ(0, mkdir(dir.file("kit").c_str(), 0755));
        dir.write("kit/a.dmc", patternBytes(128, 1));
        dir.write("kit/b.dmc", patternBytes(64, 2));
        dir.writeText("kit.txt", "kit/a.dmc\nkit/b.dmc\n");
        old = {{"kit/a.dmc", dir.read("kit/a.dmc")}, {"kit/b.dmc", dir.read("kit/b.dmc")},
               {"kit/c.dmc", Bytes()}, {"kit.txt", dir.read("kit.txt")}};
        oldEntries = entries();
    }

    // Every entry of the folder and of kit/, as "name" and "kit/name".
    // The old kit's entries and `added`, sorted as entries() gives them.
    std::vector<std::string> oldEntriesAnd(const std::vector<std::string> &added) const
    {
        std::vector<std::string> expected = oldEntries;
        expected.insert(expected.end(), added.begin(), added.end());
        std::sort(expected.begin(), expected.end());
        return expected;
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names = dir.entries();
        if (dir.exists("kit"))
            for (const std::string &name : folderEntries(dir.file("kit")))
                names.push_back("kit/" + name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Whether every file of the kit is old, or every one new (`asNew`).
    bool kitIs(bool asNew) const
    {
        const Kit &expected = asNew ? fresh : old;
        for (const auto &file : expected) {
            const bool there = dir.exists(file.first);
            if (!asNew && file.second.empty() ? there : !there || dir.read(file.first) != file.second)
                return false;
        }
        return true;
    }

    // Each file whole, old or new, whatever the mix.
    bool eachFileWhole() const
    {
        for (size_t i = 0; i < targets.size(); ++i) {
            const bool there = dir.exists(targets[i]);
            const bool isOld = old[i].second.empty() ? !there : there && dir.read(targets[i]) == old[i].second;
            const bool isNew = there && dir.read(targets[i]) == fresh[i].second;
            if (!isOld && !isNew)
                return false;
        }
        return true;
    }

    TempDir dir;
    Kit fresh;
    Kit old;
    std::vector<std::string> oldEntries;
};

// Waits, looking every `step`, until `folder` holds a name containing
// `part`, as a run held at a step leaves it there; false when it does not
// within a minute (a run beside a loaded machine's other tests may take
// seconds to get there).
bool nameAppears(const std::string &folder, const std::string &part,
                 std::chrono::milliseconds step = std::chrono::milliseconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(step);
        for (const std::string &name : folderEntries(folder))
            if (name.find(part) != std::string::npos)
                return true;
    }
    return false;
}

// Starts the command `words` in `folder` without waiting for it, with
// `environment` added, its standard output going to `stdoutPath` (and its
// standard error to `stderrPath`, unless that is empty).
pid_t spawnWords(std::vector<std::string> words, const std::string &folder,
                 const std::vector<std::string> &environment, const std::string &stdoutPath,
                 const std::string &stderrPath = "")
{
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char **variable = environ; *variable != nullptr; ++variable)
        variables.push_back(*variable);
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY, 0);
    char *previous = getcwd(nullptr, 0);
    pid_t child = -1;
    if (chdir(folder.c_str()) != 0 ||
        posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child = -1;
    if (previous != nullptr && chdir(previous) != 0)
        child = -1;
    free(previous);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Starts a program of the build under test in `folder` without waiting for
// it, its standard output thrown away, with `environment` added.
pid_t spawnTarget(Program program, const std::vector<std::string> &args, const std::string &folder,
                  const std::vector<std::string> &environment = {},
                  const std::string &stdoutPath = "/dev/null")
{
    const Target &target = testTarget();
    std::vector<std::string> words;
    if (!target.launcher.empty())
        words.push_back(target.launcher);
    words.push_back(program == Program::encoder   ? target.encoder
                    : program == Program::patcher ? target.patcher
                                                  : target.converter);
    words.insert(words.end(), args.begin(), args.end());
    return spawnWords(std::move(words), folder, environment, stdoutPath);
}

int killedStatus(const RunResult &result)
{
    // SIGKILL on POSIX; TerminateProcess with 137 under wine.
    return result.signal == SIGKILL ? 137 : result.exitStatus;
}

// The next run of each program repairs what a killed run left: here
// DCM2KEXO (which reads the kit), KEXO2NSF and WAV2DMC itself, in turn.
RunResult nextRun(int which, const std::string &folder)
{
    switch (which % 3) {
    case 0:
        return run(Program::patcher, {"kit.txt", "new.nes"}, folder);
    case 1:
        return run(Program::converter, {"song.sav", "new.nsf", "n", "c", "r"}, folder);
    default:
        return run(Program::encoder, {"a.wav", "new.dmc"}, folder);
    }
}

TEST_F(KitInterrupts, EachStepStoppedLeavesTheKitWholeAndTheNextRunRepairsIt)
{
    const struct {
        const char *step;
        bool placing; // the files were being put in place: an interrupt waits
        bool done;    // every file was in place
    } steps[] = {
        {"record", false, false},   {"staged-1", false, false}, {"staged-4", false, false},
        {"placed-1", true, false},  {"placed-2", true, false},  {"placed-3", true, false},
        {"placed-4", true, false},  {"done", true, true},
    };
    const bool windows = testTarget().windows;
    int cases = 0;
    for (const bool noLinks : {false, true}) {
        for (const auto &step : steps) {
            for (const char *how : {"interrupt", "kill"}) {
                SCOPED_TRACE(std::string(step.step) + ":" + how + (noLinks ? " without links" : ""));
                dir.clear();
                SetUp();
                writeOldKit();
                std::vector<std::string> environment = {std::string("KEXO_DEBUG_STOP=") +
                                                        step.step + ":" + how};
                if (noLinks)
                    environment.push_back("KEXO_DEBUG_NO_LINKS=1");
                const RunResult result = kitRun(dir.path(), environment);
                EXPECT_TRUE(eachFileWhole()) << "a file is neither old nor new";
                if (std::string(how) == "interrupt") {
                    EXPECT_EQ(130, result.exitStatus);
                    const std::string said = step.placing ? (windows ? kStoppedAfterWindows : kStoppedAfter)
                                                          : (windows ? kStoppedWindows : kStopped);
                    ASSERT_GE(result.out.size(), said.size()) << result.out;
                    EXPECT_EQ(said, result.out.substr(result.out.size() - said.size()));
                    EXPECT_TRUE(kitIs(step.placing)) << "an interrupt waits for the files' placing";
                    std::vector<std::string> expected = oldEntries;
                    if (step.placing)
                        expected.push_back("kit/c.dmc");
                    std::sort(expected.begin(), expected.end());
                    EXPECT_EQ(expected, entries()) << "no file of the run is left";
                    continue;
                }
                EXPECT_EQ(137, killedStatus(result));
                // Killed while putting files in place (or after): every
                // output is still there, old or new, never missing.
                for (size_t i = 0; i < targets.size(); ++i) {
                    if (i != 2 && step.placing) {
                        EXPECT_TRUE(dir.exists(targets[i])) << targets[i];
                    }
                }
                const RunResult next = nextRun(cases++, dir.path());
                EXPECT_NE(std::string::npos, next.out.find("\nNote: a run of WAV2DMC (process "))
                    << next.out;
                EXPECT_NE(std::string::npos, next.out.find(step.done ? kFinished : kUndone))
                    << next.out;
                EXPECT_TRUE(kitIs(step.done)) << (step.done ? "finished" : "undone");
                std::vector<std::string> expected = oldEntries;
                if (step.done)
                    expected.push_back("kit/c.dmc");
                for (const char *made : {"new.nes", "new.nsf", "new.dmc"})
                    if (dir.exists(made))
                        expected.push_back(made);
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(expected, entries()) << "the repair leaves no file of the stopped run";
            }
        }
    }
}

TEST_F(KitInterrupts, AnUndoThatCannotRestoreSaysSoAndKeepsItsRecord)
{
    writeOldKit();
    const RunResult result = kitRun(dir.path(), {"KEXO_DEBUG_STOP=placed-2:kill"});
    EXPECT_EQ(137, killedStatus(result));
    // The old bytes of kit/a.dmc, kept beside it, are lost.
    for (const std::string &name : folderEntries(dir.file("kit"))) {
        if (name.size() > 4 && name.compare(0, 7, ".a.dmc.") == 0 &&
            name.compare(name.size() - 4, 4, ".old") == 0) {
            ASSERT_EQ(0, unlink(dir.file("kit/" + name).c_str()));
        }
    }
    const RunResult next = run(Program::patcher, {"kit.txt", "new.nes"}, dir.path());
    EXPECT_NE(std::string::npos, next.out.find("and undoing it failed: could not restore "))
        << next.out;
    EXPECT_EQ(std::string::npos, next.out.find("Note:")) << next.out;
    EXPECT_NE(std::string::npos, next.out.find("a.dmc (its old bytes are gone)")) << next.out;
    EXPECT_TRUE(dir.read("kit/b.dmc") == old[1].second) << "the other files are restored";
    EXPECT_FALSE(dir.exists("kit/c.dmc"));
}

// The disk is remounted read-only while the kit's files are put in place:
// the run cannot put the first ones back and says so, file by file, never
// that nothing was written; its record stays, and once the disk can be
// written again the next run undoes it.
TEST_F(KitInterrupts, AnUndoOnADiskRemountedReadOnlySaysWhatItCouldNotRestore)
{
    SKIP_UNLESS_POSIX_BUILD("mount");
    if (geteuid() != 0 || mount("none", dir.path().c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "a tmpfs can be mounted by root only";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir.path()};
    SetUp(); // the inputs again, on the new file system
    writeOldKit();
    TempDir report;
    const pid_t child = spawnTarget(Program::encoder,
                                    {"--out-dir", "kit", "--list", "kit.txt", "--rate", "10",
                                     "a.wav", "b.wav", "c.wav"},
                                    dir.path(), {"KEXO_DEBUG_STOP=placed-2:pause"},
                                    report.file("out"));
    ASSERT_GT(child, 0);
    bool placed = false;
    for (int i = 0; i < 400 && !placed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Bytes now;
        placed = readBytes(dir.file("kit/b.dmc"), now) && now == fresh[1].second;
    }
    ASSERT_TRUE(placed) << "the run did not get to put its second file in place";
    ASSERT_EQ(0, mount("none", dir.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    const Bytes printed = report.read("out");
    const std::string out(printed.begin(), printed.end());
    EXPECT_NE(std::string::npos, out.find("\nError, could not write output file, " +
                                          inFolder("kit", "c.dmc") +
                                          ": Read-only file system\nCould not restore " +
                                          inFolder("kit", "b.dmc") + " (Read-only file system;"))
        << out;
    EXPECT_NE(std::string::npos, out.find(", " + inFolder("kit", "a.dmc") + " (Read-only file system;"))
        << out;
    EXPECT_EQ(std::string::npos, out.find("Nothing was written")) << out;

    ASSERT_EQ(0, mount("none", dir.path().c_str(), "tmpfs", MS_REMOUNT, nullptr));
    const RunResult next = run(Program::patcher, {"kit.txt", "new.nes"}, dir.path());
    EXPECT_NE(std::string::npos, next.out.find(kUndone)) << next.out;
    EXPECT_TRUE(kitIs(false)) << "the old kit is back";
    EXPECT_EQ(oldEntriesAnd({"new.nes"}), entries());
}

// Real signals sent at random moments of a kit run, from its start to its
// end; each stopped run is repaired by the next.
TEST_F(KitInterrupts, RandomSignalsLeaveEveryKitWhole)
{
    SKIP_UNLESS_POSIX_BUILD("signals sent from outside");
    std::mt19937 random(38);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
    int stopped = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        dir.clear();
        SetUp();
        writeOldKit();
        const pid_t child = spawnTarget(Program::encoder,
                                        {"--out-dir", "kit", "--list", "kit.txt", "--rate", "10",
                                         "a.wav", "b.wav", "c.wav"},
                                        dir.path());
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        const int signal = signals[random() % 4];
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(eachFileWhole());
        // A caught signal waits for the files to be put in place; SIGKILL
        // there may leave a mix, which the next run repairs.
        if (signal != SIGKILL) {
            EXPECT_TRUE(kitIs(false) || kitIs(true)) << "the kit is one run's, not a mix";
        }
        if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
            ++stopped;
        // DCM2KEXO reads the kit, and so looks in both of its folders.
        nextRun(0, dir.path());
        EXPECT_TRUE(kitIs(false) || kitIs(true));
        for (const std::string &name : entries())
            EXPECT_EQ(std::string::npos, name.find(".kexo-")) << name << " is left";
    }
    EXPECT_GT(stopped, 0) << "no signal came before the run's end";
}

// The kit's folder is swapped for a link to another folder while the run
// is held once its record is written (and a single file's folder once its
// new bytes are staged): every file still lands in the folder that was
// checked, now under its new name, and nothing in the folder the link
// points to.
TEST_F(KitInterrupts, AFolderSwappedForALinkDuringTheRunGetsNoFile)
{
    SKIP_UNLESS_POSIX_BUILD("the folder is held open on POSIX only");
    for (const bool noLinks : {false, true}) {
        SCOPED_TRACE(noLinks ? "without links" : "with links");
        dir.clear();
        SetUp();
        writeOldKit();
        ASSERT_EQ(0, mkdir(dir.file("elsewhere").c_str(), 0755));
        std::vector<std::string> environment = {"KEXO_DEBUG_STOP=record:pause"};
        if (noLinks)
            environment.push_back("KEXO_DEBUG_NO_LINKS=1");
        const pid_t child = spawnTarget(Program::encoder,
                                        {"--out-dir", "kit", "--list", "kit.txt", "--rate", "10",
                                         "a.wav", "b.wav", "c.wav"},
                                        dir.path(), environment);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(nameAppears(dir.file("kit"), ".moves"))
            << "the run did not get to write its record";
        ASSERT_EQ(0, rename(dir.file("kit").c_str(), dir.file("checked").c_str()));
        ASSERT_EQ(0, symlink("elsewhere", dir.file("kit").c_str()));
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(std::vector<std::string>(), folderEntries(dir.file("elsewhere")));
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(dir.read("checked/" + targets[i].substr(4)) == fresh[i].second)
                << targets[i];
        }
        EXPECT_TRUE(dir.read("kit.txt") == fresh[3].second);
        for (const std::string &name : folderEntries(dir.file("checked")))
            EXPECT_TRUE(name.find(".new") == std::string::npos &&
                        name.find(".old") == std::string::npos &&
                        name.find(".moves") == std::string::npos)
                << name << " is left";
    }

    // One file, without a record: held once its new bytes are staged.
    dir.clear();
    SetUp();
    ASSERT_EQ(0, mkdir(dir.file("out").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.file("elsewhere").c_str(), 0755));
    dir.write("out/song.nsf", patternBytes(300, 5));
    const pid_t child = spawnTarget(Program::converter, {"song.sav", "out/song.nsf", "n", "c", "r"},
                                    dir.path(), {"KEXO_DEBUG_STOP=staged-1:pause"});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(nameAppears(dir.file("out"), ".new")) << "the run did not get to stage its file";
    ASSERT_EQ(0, rename(dir.file("out").c_str(), dir.file("checked").c_str()));
    ASSERT_EQ(0, symlink("elsewhere", dir.file("out").c_str()));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::vector<std::string>(), folderEntries(dir.file("elsewhere")));
    EXPECT_TRUE(dir.read("checked/song.nsf") ==
                expectedNsf(makeTemplate(), makeSave(), {"n", "c", "r"},
                            dir.read("kexo.nes")));
    // Its lock stays in the folder that was moved away (the next run there
    // takes it over), and nothing else of the run.
    std::vector<std::string> left;
    for (const std::string &name : folderEntries(dir.file("checked")))
        if (name != ".song.nsf.kexo-lock")
            left.push_back(name);
    EXPECT_EQ(std::vector<std::string>{"song.nsf"}, left);
}

// Two runs into one kit at once: the second refuses at once, naming the
// file; a run that writes another file of the folder goes ahead; and the
// lock of a killed run is taken over and removed.
TEST_F(KitInterrupts, OneRunAtATimeWritesAFile)
{
    writeOldKit();
    const std::vector<std::string> kit = {"--out-dir", "kit", "--list", "kit.txt", "--rate", "10",
                                          "a.wav", "b.wav", "c.wav"};
    const pid_t first = spawnTarget(Program::encoder, kit, dir.path(), {"KEXO_DEBUG_STOP=staged-1:pause"});
    ASSERT_GT(first, 0);
    // The first run is held once its first file is staged.
    ASSERT_TRUE(nameAppears(dir.file("kit"), ".new", std::chrono::milliseconds(50)))
        << "the first run did not get to its write";
    const RunResult second = run(Program::encoder, kit, dir.path());
    EXPECT_EQ("\nError, another run is writing " + inFolder("kit", "a.dmc") +
                  ": run one at a time into the same files.\n\n",
              second.out);
    EXPECT_EQ(1, second.exitStatus);
    const RunResult other = run(Program::encoder, {"b.wav", "kit/other.dmc"}, dir.path());
    EXPECT_EQ(0, other.exitStatus) << other.out;
    int status = 0;
    EXPECT_EQ(0, waitpid(first, &status, WNOHANG)) << "the other file did not wait for the first run";
    ASSERT_EQ(first, waitpid(first, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(kitIs(true)) << "the kit is the first run's";
    dir.write("kit/other.dmc", Bytes());
    ASSERT_EQ(0, unlink(dir.file("kit/other.dmc").c_str()));

    // A lock file no run holds (its run was killed) is taken over.
    if (!testTarget().windows)
        dir.write("kit/.a.dmc.kexo-lock", Bytes());
    const RunResult again = run(Program::encoder, kit, dir.path());
    EXPECT_EQ(0, again.exitStatus) << again.out;
    EXPECT_EQ(oldEntriesAnd({"kit/c.dmc"}), entries()) << "no lock file is left";
}

// Two runs into one kit folder that does not exist yet: the first is held
// once its first file is staged, the second, with another rate, starts
// meanwhile. Both take the same lock (the folder is made before its files
// are claimed), so the second refuses at once and the kit is the first
// run's alone, never a mix.
TEST_F(KitInterrupts, TwoRunsIntoOneNewKitFolderTakeTheSameLock)
{
    auto kitAt = [](const char *rate) {
        return std::vector<std::string>{"--out-dir", "kit", "--rate", rate, "a.wav", "b.wav", "c.wav"};
    };
    const pid_t first = spawnTarget(Program::encoder, kitAt("10"), dir.path(),
                                    {"KEXO_DEBUG_STOP=staged-1:pause"});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(nameAppears(dir.path(), "kit", std::chrono::milliseconds(50)))
        << "the first run did not make its folder";
    ASSERT_TRUE(nameAppears(dir.file("kit"), ".new", std::chrono::milliseconds(50)))
        << "the first run did not get to its write";
    const RunResult second = run(Program::encoder, kitAt("5"), dir.path());
    EXPECT_EQ("\nError, another run is writing " + inFolder("kit", "a.dmc") +
                  ": run one at a time into the same files.\n\n",
              second.out);
    EXPECT_EQ(1, second.exitStatus);
    int status = 0;
    ASSERT_EQ(first, waitpid(first, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(dir.read(targets[i]) == fresh[i].second) << targets[i] << " is not the first run's";
    }
    EXPECT_EQ((std::vector<std::string>{"a.dmc", "b.dmc", "c.dmc"}), folderEntries(dir.file("kit")));
}

// A kit run in a PID namespace of its own (as in a container that shares
// the folder): its process id means another process here, or none. Whether
// it is still going is told by its locks alone. Held at its record while no
// process here has its id, it is left alone by a run that reads the kit
// meanwhile, and ends as it would; killed while its id is one a process here
// has (the namespace's second process, as the system's second is here), the
// next run undoes it.
TEST_F(KitInterrupts, ARunInAnotherPidNamespaceIsJudgedByItsLocksAlone)
{
    SKIP_UNLESS_POSIX_BUILD("PID namespaces");
    // The namespace gets its own /proc, as a container has: the sanitizers'
    // leak check finds the program's threads there.
    if (geteuid() != 0 || std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "a PID namespace is made by root with unshare only";
    const Target &target = testTarget();
    // Runs the kit in a new PID namespace as its process `id` (its first
    // processes are spent on /bin/true until the next is `id`).
    auto spawnKitAs = [&](long id, const std::string &stop) {
        const std::string script = "p=1; while [ \"$p\" -lt $(($0 - 1)) ]; do /bin/true & p=$!; "
                                   "wait $p; done; \"$@\"; exit $?";
        std::vector<std::string> words = {"unshare", "--pid", "--fork", "--mount-proc", "sh", "-c",
                                          script, std::to_string(id), target.encoder,
                                          "--out-dir", "kit", "--list", "kit.txt", "--rate", "10",
                                          "a.wav", "b.wav", "c.wav"};
        // The shell's "Killed" goes nowhere.
        return spawnWords(std::move(words), dir.path(), {"KEXO_DEBUG_STOP=" + stop}, "/dev/null",
                          "/dev/null");
    };
    auto aliveHere = [](long id) { return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM; };

    // Held, with an id no process here has.
    writeOldKit();
    long unused = 100;
    while (aliveHere(unused))
        ++unused;
    const pid_t held = spawnKitAs(unused, "record:pause");
    ASSERT_GT(held, 0);
    ASSERT_TRUE(nameAppears(dir.file("kit"), ".kexo-" + std::to_string(unused) + "-"))
        << "the held run did not get to write its record";
    const RunResult reader = run(Program::patcher, {"kit.txt", "new.nes"}, dir.path());
    EXPECT_EQ(0, reader.exitStatus) << reader.out;
    EXPECT_EQ(std::string::npos, reader.out.find("Note:")) << reader.out;
    int status = 0;
    ASSERT_EQ(held, waitpid(held, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the held run was undone";
    EXPECT_TRUE(kitIs(true)) << "the held run's kit is whole";

    // Killed, with the id of a process here.
    dir.clear();
    SetUp();
    writeOldKit();
    const long second = 2;
    if (!aliveHere(second))
        std::fprintf(stdout, "no process here has id %ld: the case is weaker\n", second);
    const pid_t killed = spawnKitAs(second, "placed-2:kill");
    ASSERT_GT(killed, 0);
    ASSERT_EQ(killed, waitpid(killed, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 137);
    EXPECT_FALSE(kitIs(false) || kitIs(true)) << "the killed run left a mix";
    const RunResult next = run(Program::patcher, {"kit.txt", "new.nes"}, dir.path());
    EXPECT_NE(std::string::npos, next.out.find("\nNote: a run of WAV2DMC (process 2) " +
                                               std::string(kUndone)))
        << next.out;
    EXPECT_TRUE(kitIs(false)) << "the killed run is undone";
    EXPECT_EQ(oldEntriesAnd({"new.nes"}), entries());
}

// A kit run that runs out of memory while its files are put in place (the
// run's lock held) says so, undoes its files and ends, without waiting for
// a lock it holds itself; nothing of it is left.
TEST_F(KitInterrupts, RunningOutOfMemoryUnderTheLockUndoesTheRun)
{
    writeOldKit();
    RunOptions options;
    options.environment = {"KEXO_DEBUG_STOP=placed-2:nomemory"};
    options.timeoutSeconds = 60;
    const RunResult result =
        run(Program::encoder,
            {"--out-dir", "kit", "--list", "kit.txt", "--rate", "10", "a.wav", "b.wav", "c.wav"},
            dir.path(), options);
    EXPECT_EQ(1, result.exitStatus) << result.out;
    EXPECT_EQ("\nError, could not finish: there is not enough memory for this run. Nothing was "
              "written.\n\n",
              result.out);
    EXPECT_TRUE(kitIs(false)) << "every file is as it was";
    EXPECT_EQ(oldEntries, entries()) << "nothing of the run is left";
}

} // namespace
