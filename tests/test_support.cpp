#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kexo-test-XXXXXX").string();
    if (mkdtemp(&pattern[0]) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Folders a test made read-only must become writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            chmod(it->path().c_str(), 0700);
    }
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string &name, const Bytes &bytes) const
{
    ASSERT_TRUE(writeBytes(file(name), bytes)) << name;
}

void TempDir::writeText(const std::string &name, const std::string &text) const
{
    write(name, Bytes(text.begin(), text.end()));
}

Bytes TempDir::read(const std::string &name) const
{
    Bytes bytes;
    EXPECT_TRUE(readBytes(file(name), bytes)) << "cannot read " << name;
    return bytes;
}

bool TempDir::exists(const std::string &name) const
{
    struct stat status;
    return lstat(file(name).c_str(), &status) == 0;
}

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempDir::entries() const
{
    return folderEntries(path_);
}

void TempDir::clear() const
{
    for (const auto &entry : std::filesystem::directory_iterator(path_))
        std::filesystem::remove_all(entry.path());
}

static std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (count < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return text;
}

RunOptions checkedBySystemPermissions()
{
    RunOptions options;
    if (geteuid() == 0)
        options.uid = kOtherUser;
    return options;
}

static RunResult runProgramAsIs(const std::string &program, const std::vector<std::string> &args,
                                const std::string &workingDir, const RunOptions &options,
                                const std::vector<std::string> &environmentChanges);

namespace {

// The last program run of the test under way, so that a failing assertion
// shows what the program printed (once, however many assertions fail).
struct RecordedRun {
    std::string command;
    RunResult result;
    bool shown = false;
};
std::mutex recordedRunLock; // some tests run programs from several threads
std::optional<RecordedRun> lastRun;

std::string describe(const RecordedRun &run)
{
    std::ostringstream text;
    text << "The last program run before this failure: " << run.command << "\n";
    if (run.result.signal != 0)
        text << "  ended by signal " << run.result.signal << "\n";
    else
        text << "  exit status " << run.result.exitStatus << "\n";
    // Long outputs keep their start and their end, where refusals are.
    const auto clipped = [](const std::string &out) {
        const size_t keep = 3000;
        if (out.size() <= 2 * keep)
            return out;
        return out.substr(0, keep) + "\n[... " + std::to_string(out.size() - 2 * keep) +
               " bytes ...]\n" + out.substr(out.size() - keep);
    };
    text << "  standard output (" << run.result.out.size() << " bytes):\n"
         << clipped(run.result.out) << "\n";
    if (!run.result.err.empty())
        text << "  standard error (" << run.result.err.size() << " bytes):\n"
             << clipped(run.result.err) << "\n";
    // Our programs never end with 1 and no word; wine does when its server
    // ends the program (its cause, if any, is in the server's own log).
    if (testTarget().windows && run.result.exitStatus == 1 && run.result.out.empty() &&
        run.result.err.empty()) {
        const std::string log = std::string(std::getenv("WINEPREFIX")) + "-server.log";
        std::string said;
        if (FILE *file = std::fopen(log.c_str(), "rb")) {
            char buffer[4096];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                said.append(buffer, got);
            std::fclose(file);
        }
        text << "  exit status 1 with no word is wine's, not the program's; its server's log ("
             << log << ") says:\n"
             << (said.empty() ? std::string("  (nothing)") : clipped(said)) << "\n";
    }
    return text.str();
}

class ShowRunOnFailure : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override
    {
        const std::lock_guard<std::mutex> guard(recordedRunLock);
        lastRun.reset();
    }
    void OnTestPartResult(const testing::TestPartResult &part) override
    {
        const std::lock_guard<std::mutex> guard(recordedRunLock);
        if (!part.failed() || !lastRun || lastRun->shown)
            return;
        lastRun->shown = true;
        std::fputs(describe(*lastRun).c_str(), stdout);
        std::fflush(stdout);
    }
};

// Registered before the tests run, after the default printer that says
// what failed.
const bool showRunOnFailureRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ShowRunOnFailure);
    return true;
}();

// A folder that every user may read, for what a run as another user needs
// from places that user may not reach (the clone's folder may be its
// owner's alone, as `mktemp -d` makes it); removed when the tests end.
class SharedFolder {
public:
    const std::string &path()
    {
        if (path_.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "kexo-shared-XXXXXX").string();
            if (mkdtemp(&pattern[0]) != nullptr && chmod(pattern.c_str(), 0755) == 0)
                path_ = pattern;
            else
                ADD_FAILURE() << "cannot make a folder every user may read";
        }
        return path_;
    }
    ~SharedFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }

private:
    std::string path_;
};
SharedFolder sharedFolder;

// A sanitizer's options (ASAN_OPTIONS and the like, "name=value" pairs
// separated by ':') with each suppressions file copied into the shared
// folder, readable by every user; "" when they name none.
std::string copyingSuppressions(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr)
        return std::string();
    const std::string key = "suppressions=";
    std::string options = value;
    bool changed = false;
    for (size_t at = options.find(key); at != std::string::npos;
         at = options.find(key, at + key.size())) {
        if (at != 0 && options[at - 1] != ':')
            continue;
        const size_t start = at + key.size();
        const size_t end = std::min(options.find(':', start), options.size());
        const std::string file = options.substr(start, end - start);
        const std::string copy =
            sharedFolder.path() + "/" + name + "-" + std::filesystem::path(file).filename().string();
        std::error_code error;
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (error || chmod(copy.c_str(), 0644) != 0) {
            ADD_FAILURE() << "cannot copy " << file << " where another user may read it";
            return std::string();
        }
        options.replace(start, end - start, copy);
        changed = true;
    }
    return changed ? std::string(name) + "=" + options : std::string();
}

// The same, with the files copied once for the whole test process (whose
// tests may run programs from several threads).
std::string withReadableSuppressions(const char *name)
{
    static std::mutex lock;
    static std::map<std::string, std::string> copied;
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = copied.find(name);
    if (found != copied.end())
        return found->second;
    return copied.emplace(name, copyingSuppressions(name)).first->second;
}

} // namespace

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &workingDir, const RunOptions &options)
{
    std::vector<std::string> environmentChanges = options.environment;
    if (options.uid >= 0) {
        for (const char *sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            const std::string readable = withReadableSuppressions(sanitizer);
            if (!readable.empty())
                environmentChanges.push_back(readable);
        }
    }
    std::string command = program;
    for (const std::string &arg : args)
        command += " '" + arg + "'";
    RunResult result = runProgramAsIs(program, args, workingDir, options, environmentChanges);
    {
        const std::lock_guard<std::mutex> guard(recordedRunLock);
        lastRun = RecordedRun{command, result, false};
    }
    // No program ever writes to standard error; a sanitizer would.
    EXPECT_EQ("", result.err) << program;
    return result;
}

static RunResult runProgramAsIs(const std::string &program, const std::vector<std::string> &args,
                                const std::string &workingDir, const RunOptions &options,
                                const std::vector<std::string> &environmentChanges)
{
    int outPipe[2];
    int errPipe[2];
    RunResult result;
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    std::vector<std::string> argvStrings;
    argvStrings.push_back(program);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &arg : argvStrings)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (options.stdoutPath.empty()) {
            dup2(outPipe[1], 1);
        } else {
            const int out = open(options.stdoutPath.c_str(), O_WRONLY);
            if (out < 0)
                _exit(124);
            dup2(out, 1);
            close(out);
        }
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        if (chdir(workingDir.c_str()) != 0)
            _exit(126);
        if (options.fileSizeLimit >= 0) {
            const struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                         static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, options.ignoreXfsz ? SIG_IGN : SIG_DFL);
        }
        for (const std::string &change : environmentChanges) {
            const size_t equals = change.find('=');
            if (equals == std::string::npos)
                unsetenv(change.c_str());
            else
                setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
        }
        if (options.uid >= 0 &&
            (setgid(static_cast<gid_t>(options.uid)) != 0 || setuid(static_cast<uid_t>(options.uid)) != 0))
            _exit(125);
        if (options.timeoutSeconds > 0)
            alarm(options.timeoutSeconds); // kept across exec: a run that blocks is ended
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    result.out = drain(outPipe[0]);
    result.err = drain(errPipe[0]);
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    result.peakKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

static std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

const Target &nativeTarget()
{
    static const Target native{false, "", KEXO2NSF_PATH, DCM2KEXO_PATH, WAV2DMC_PATH, NSF2WAV_PATH};
    return native;
}

#ifndef KEXO_WINE
#define KEXO_WINE "wine"
#endif

const Target &testTarget()
{
    static const Target target = [] {
        const std::string programs = environment("KEXO_WINDOWS_PROGRAMS");
        if (programs.empty())
            return nativeTarget();
        // The programs' own wine prefix, quiet, with UTF-8 command lines.
        setenv("WINEPREFIX", (programs + "/wineprefix").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        return Target{true, KEXO_WINE, programs + "/KEXO2NSF.exe", programs + "/DCM2KEXO.exe",
                      programs + "/WAV2DMC.exe", programs + "/NSF2WAV.exe"};
    }();
    return target;
}

std::string holdFileHelper()
{
    return environment("KEXO_WINDOWS_PROGRAMS") + "/hold-file.exe";
}

// Text-mode output back to "\n" line ends; fails the test for a "\n" that
// came without its "\r".
static std::string fromTextMode(const std::string &raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n') {
            if (out.empty() || out.back() != '\r') {
                ADD_FAILURE() << "a newline without its carriage return at byte " << i;
            } else {
                out.back() = '\n';
                continue;
            }
        }
        out += raw[i];
    }
    return out;
}

// Status 1 with nothing said on either stream is how wine's server ends a
// program it has given up on; none of ours ends so (each refusal is printed,
// which the native suite checks on the same cases). Seen rarely, on a loaded
// machine, before the program's first step: such a run is made once more,
// and written down in WINEPREFIX-reruns.log, which the test stage prints, so
// that how often it happens stays in sight.
static bool endedByWine(const RunResult &result, const RunOptions &options)
{
    return result.signal == 0 && result.exitStatus == 1 && result.out.empty() &&
           result.err.empty() && options.stdoutPath.empty();
}

static void noteWineRerun(const std::string &program, const std::vector<std::string> &args)
{
    const std::string log = environment("WINEPREFIX") + "-reruns.log";
    std::string line = program;
    for (const std::string &arg : args)
        line += " '" + arg + "'";
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr)
        line = std::string(test->test_suite_name()) + "." + test->name() + ": " + line;
    if (FILE *file = std::fopen(log.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
    std::printf("wine ended this run with status 1 and no word; it is made again: %s\n",
                line.c_str());
}

RunResult runTarget(const Target &target, Program program, const std::vector<std::string> &args,
                    const std::string &workingDir, const RunOptions &options)
{
    const std::string &path = program == Program::converter ? target.converter
                              : program == Program::patcher ? target.patcher
                              : program == Program::player  ? target.player
                                                            : target.encoder;
    if (target.launcher.empty())
        return runProgram(path, args, workingDir, options);
    std::vector<std::string> launched{path};
    launched.insert(launched.end(), args.begin(), args.end());
    RunResult result = runProgram(target.launcher, launched, workingDir, options);
    if (target.windows && endedByWine(result, options)) {
        noteWineRerun(path, args);
        result = runProgram(target.launcher, launched, workingDir, options);
    }
    if (target.windows)
        result.out = fromTextMode(result.out);
    return result;
}

RunResult run(Program program, const std::vector<std::string> &args, const std::string &workingDir,
              const RunOptions &options)
{
    return runTarget(testTarget(), program, args, workingDir, options);
}

std::string inFolder(const std::string &folder, const std::string &name)
{
    if (!testTarget().windows)
        return folder + "/" + name;
    std::string path = folder;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\" + name;
}

std::string listText(const std::vector<std::string> &names)
{
    const bool windows = testTarget().windows;
    std::string text;
    bool ascii = true;
    for (const std::string &name : names) {
        text += name + (windows ? "\r\n" : "\n");
        for (unsigned char c : name)
            ascii = ascii && c < 0x80;
    }
    return windows && !ascii ? "\xEF\xBB\xBF" + text : text;
}

std::string unwrapped(const std::string &report)
{
    std::string joined;
    size_t indent = 0; // the blanks the line being joined began with
    for (size_t start = 0; start < report.size();) {
        size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        const size_t lead = line.find_first_not_of(' ');
        const bool continues = !joined.empty() && joined.back() == '\n' && lead != std::string::npos &&
                               lead == indent + 2;
        if (continues) {
            joined.back() = ' ';
            joined += line.substr(lead);
        } else {
            joined += line;
            indent = lead == std::string::npos ? 0 : lead;
        }
        if (end < report.size())
            joined += '\n';
        start = end + 1;
    }
    return joined;
}

std::string notAFile(const std::string &path, const std::string &kind)
{
    return "\nError, " + path + " is " + kind + ", not a file.\n\n";
}

std::string because(Cause cause)
{
    // The C library's words (glibc's, in the C locale), and Windows' English
    // messages without their final full stop.
    const bool windows = testTarget().windows;
    switch (cause) {
    case Cause::noSuchFile:
        return windows ? ": The system cannot find the file specified" : ": No such file or directory";
    case Cause::noSuchFolder:
        return windows ? ": The system cannot find the path specified" : ": No such file or directory";
    case Cause::folderInTheWay:
        return windows ? ": Access is denied" : ": Is a directory";
    case Cause::fileTooLarge:
        // Under wine, where the Windows build is tested, a file-size limit
        // reaches the program as the system's general failure.
        return windows ? ": General failure" : ": File too large";
    case Cause::noSpace:
        return windows ? ": There is not enough space on the disk" : ": No space left on device";
    case Cause::denied:
        return windows ? ": Access is denied" : ": Permission denied";
    }
    return std::string();
}

Bytes expectedNsf(const Bytes &templ, const Bytes &save, const std::vector<std::string> &texts,
                  const Bytes &rom)
{
    Bytes nsf = templ;
    const size_t fields[3] = {14, 46, 78};
    for (int i = 0; i < 3; ++i) {
        std::fill(nsf.begin() + fields[i], nsf.begin() + fields[i] + 32, 0);
        const std::string text = texts[i].substr(0, 31);
        std::copy(text.begin(), text.end(), nsf.begin() + fields[i]);
    }
    std::copy(save.begin(), save.end(), nsf.begin() + 8320);
    for (size_t i = 0; i < 14063 && 117008 + i < rom.size(); ++i)
        nsf[18816 + i] = rom[117008 + i];
    return nsf;
}
