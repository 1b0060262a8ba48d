// The parts of the disk boundary that are the same on every platform: built
// from standard C and from each platform's steps of a safe write.
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <new>

#include "output_steps.h"

bool readExactly(FILE *stream, void *destination, size_t count)
{
    return count == 0 || std::fread(destination, 1, count, stream) == count;
}

void closeInputFile(FILE *stream)
{
    std::fclose(stream);
}

ReadResult readWholeFile(const char *path, std::vector<uint8_t> &bytes, uint64_t largest)
{
    ReadResult result;
    FILE *file = openInputFile(path);
    if (file == nullptr) {
        result.status = ReadStatus::cannotOpen;
        result.systemError = lastSystemError();
        return result;
    }
    const uint64_t size = getFileSize(file);
    result.status = size > largest || size > SIZE_MAX / 2 ? ReadStatus::tooLarge
                                                          : ReadStatus::cannotRead;
    if (result.status == ReadStatus::cannotRead) {
        try {
            bytes.resize(static_cast<size_t>(size));
            if (readExactly(file, bytes.data(), bytes.size()))
                result.status = ReadStatus::ok;
            else if (std::ferror(file))
                result.systemError = lastSystemError();
        } catch (const std::bad_alloc &) {
            result.status = ReadStatus::noMemory;
        }
    }
    closeInputFile(file);
    return result;
}

namespace {

Refusal inputRefusalWords(const char *path, std::string otherwise, unsigned long systemError)
{
    const std::string kind = nonFileKind(path);
    if (kind.empty())
        return Refusal(std::move(otherwise), systemError);
    return Refusal("\nError, " + std::string(path) + " is " + kind + ", not a file.\n\n");
}

} // namespace

Refusal inputRefusal(const char *path, std::string otherwise, unsigned long systemError)
{
    return ofKind(Refusal::Kind::inputUnreadable,
                  inputRefusalWords(path, std::move(otherwise), systemError));
}

std::string becauseOf(unsigned long code)
{
    return code == 0 ? std::string() : ": " + describeSystemError(code);
}

std::string lastFailure()
{
    const std::string words = describeSystemError(lastSystemError());
    return words.empty() ? "an error the system did not name" : words;
}

std::vector<std::string> missingFolders(const char *path)
{
    std::string text = path;
    while (text.size() > 1 && isPathSeparator(text.back()))
        text.pop_back();
    std::vector<std::string> missing;
    for (size_t end = 1; end <= text.size(); ++end) {
        const bool endsPart = end == text.size() ||
                              (isPathSeparator(text[end]) && !isPathSeparator(text[end - 1]));
        if (!endsPart)
            continue;
        const std::string folder = text.substr(0, end);
        if (folder.back() != ':' && !pathExists(folder.c_str())) // not a drive such as C:
            missing.push_back(folder);
    }
    return missing;
}

namespace {

// Every name a run makes beside its outputs carries ".kexo-PID-TAG", so that
// a later run knows it as the project's: ".NAME.kexo-PID-TAG.new" (the new
// bytes), ".NAME.kexo-PID-TAG.old" (the old ones, until the run is done) and
// ".kexo-PID-TAG.moves" (the record). Whether its run is still going is told
// by the locks the run holds until it ends (".NAME.kexo-lock" beside each of
// its files), never by the process id, which another PID namespace or a
// restart gives to another process.
const char kMark[] = ".kexo-";
const char kNewEnd[] = ".new";
const char kOldEnd[] = ".old";
const char kRecordEnd[] = ".moves";
const char kRecordHeading[] = "kexo-tools moves\n";

std::string programName = "a program";

enum class Phase { idle, staging, placing, done };

// What the run has made so far, for an interrupt to clear: read and changed
// only under the run's lock.
struct RunWrites {
    Phase phase = Phase::idle;
    std::vector<PendingOutput> *outputs = nullptr;
    std::vector<std::string> made;    // folders
    std::vector<std::string> records; // copies of the record
    std::vector<std::shared_ptr<OutputFolder>> recordFolders; // the folder each is in
    bool unrestored = false;          // an undo failed: files are not all as they were
};
RunWrites runWrites;
// Set by an interrupt as it waits for the lock: the run then goes no further
// than the end of the step it is in.
std::atomic<bool> stopping(false);

const char kLockEnd[] = ".kexo-lock";
std::vector<std::string> claimedLocks;
// The folders the run made to claim its files in, the outermost first.
std::vector<std::string> claimedFolders;

bool ownsLock(const std::string &path)
{
    return std::find(claimedLocks.begin(), claimedLocks.end(), path) != claimedLocks.end();
}

// Set while the calling thread holds the run's lock.
thread_local bool holdingOutputs = false;

bool endsWith(const std::string &text, const char *end)
{
    const size_t length = std::strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

std::string folderPart(const std::string &path)
{
    size_t end = path.size();
    while (end > 0 && !isPathSeparator(path[end - 1]))
        --end;
    if (end == 0)
        return ".";
    return end == 1 ? path.substr(0, 1) : path.substr(0, end - 1);
}

std::string namePart(const std::string &path)
{
    size_t end = path.size();
    while (end > 0 && !isPathSeparator(path[end - 1]))
        --end;
    return path.substr(end);
}

// Whether a name is one the project made (".kexo-PID-TAG" and one of the
// given ends).
bool isMarked(const std::string &name, const char *end)
{
    if (name.empty() || name[0] != '.' || !endsWith(name, end))
        return false;
    const size_t mark = name.rfind(kMark);
    if (mark == std::string::npos)
        return false;
    size_t i = mark + std::strlen(kMark);
    const size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    return i > digits && i < name.size() && name[i] == '-';
}

bool isLockName(const std::string &name)
{
    return name.size() > std::strlen(kLockEnd) && name[0] == '.' && endsWith(name, kLockEnd);
}

// The locks taken to look at what a stopped run left: while they are held,
// no run can claim its files; let go of (their files removed) once the look
// is over, but for those this run claimed for its own files.
class LocksTaken {
public:
    LocksTaken() = default;
    LocksTaken(const LocksTaken &) = delete;
    LocksTaken &operator=(const LocksTaken &) = delete;
    ~LocksTaken()
    {
        const std::lock_guard<OutputsLock> guard(outputsLock);
        for (const std::string &path : taken_)
            releaseLock(path);
    }

    // False when another run holds one of them: that run is still going.
    bool take(const std::vector<std::string> &paths)
    {
        const std::lock_guard<OutputsLock> guard(outputsLock);
        for (const std::string &path : paths) {
            bool held = false;
            if (ownsLock(path))
                continue;
            if (takeLock(path, held))
                taken_.push_back(path);
            else if (held)
                return false;
        }
        return true;
    }

private:
    std::vector<std::string> taken_;
};

std::string makeTag()
{
    static unsigned counter = 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const unsigned long long stamp =
        static_cast<unsigned long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count()) ^
        (static_cast<unsigned long long>(++counter) << 40);
    char tag[64];
    std::snprintf(tag, sizeof tag, "%lu-%llx", currentProcessId(), stamp & 0xFFFFFFFFFFFULL);
    return tag;
}

// A path in the record: its length, a colon and its bytes, so that any name
// (blanks, line breaks) reads back exactly.
std::string field(const std::string &text)
{
    return std::to_string(text.size()) + ":" + text;
}

// The tests' stop at a named step, asked for with KEXO_DEBUG_STOP=STEP:HOW,
// HOW being kill, interrupt, pause or nomemory (the step runs out of memory).
void checkpoint(const std::string &step)
{
    const char *asked = std::getenv("KEXO_DEBUG_STOP");
    if (asked == nullptr)
        return;
    const std::string text = asked;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.substr(0, colon) != step)
        return;
    const std::string how = text.substr(colon + 1);
    // Until the files are put in place an interrupt ends the run at once;
    // from then on it waits for the step to end, so the run goes on.
    const bool beforePlacing = step == "record" || step.compare(0, 7, "staged-") == 0;
    if (how == "nomemory")
        throw std::bad_alloc();
    if (how == "pause") {
        // Holds the run here for three seconds, as a slow disk would.
        for (int i = 0; i < 3000; ++i)
            pauseForAMoment();
        return;
    }
    if (how != "kill" && how != "interrupt")
        return;
    stopForTests(how == "kill", beforePlacing);
    // The interrupt is taken on another thread: the run goes on only once
    // it waits for the lock, as a signal that came in this step would.
    while (!stopping)
        pauseForAMoment();
}

void removeRecords()
{
    for (size_t i = 0; i < runWrites.records.size(); ++i)
        removeFile(runWrites.records[i], runWrites.recordFolders[i].get());
    runWrites.records.clear();
    runWrites.recordFolders.clear();
}

// Removes the folders the run made for its claims (once its lock files are
// gone) where they are empty; called under the run's lock.
void removeClaimedFolders()
{
    for (size_t i = claimedFolders.size(); i-- > 0;)
        removePath(claimedFolders[i].c_str());
    claimedFolders.clear();
}

// Removes what the run staged and the folders it made; called under the lock.
void discardStaged(std::vector<PendingOutput> &outputs)
{
    for (PendingOutput &output : outputs) {
        if (!output.temporary.empty() && output.staged)
            removeFile(output.temporary, output.folder.get());
        output.staged = false;
    }
    removeRecords();
    for (size_t i = runWrites.made.size(); i-- > 0;)
        removePath(runWrites.made[i].c_str());
    runWrites.made.clear();
}

// Undoes every step done for the outputs, the last first; called under the
// lock. The files that cannot be put back are named in `unrestored`, and
// then the record stays, for the next run to try again.
void undoAll(std::vector<PendingOutput> &outputs, std::vector<std::string> &unrestored)
{
    for (size_t i = outputs.size(); i-- > 0;) {
        PendingOutput &output = outputs[i];
        if (output.placed && !output.device) {
            if (output.keptOld) {
                if (replaceFile(output.backup, output.target, output.folder.get()))
                    output.keptOld = false;
                else
                    unrestored.push_back(output.path + " (" + lastFailure() + "; its old bytes are in " +
                                         output.backup + ")");
            } else if (!output.existed && !removeFile(output.target, output.folder.get())) {
                unrestored.push_back(output.path + " (" + lastFailure() + ": the run's new file stays)");
            }
            output.placed = false;
        }
        if (output.staged && removeFile(output.temporary, output.folder.get()))
            output.staged = false;
        if (output.keptOld && !output.placed && removeFile(output.backup, output.folder.get()))
            output.keptOld = false;
    }
    if (!unrestored.empty()) {
        runWrites.unrestored = true;
        return;
    }
    discardStaged(outputs);
}

struct Piece {
    const char *path;
    const unsigned char *data;
    size_t size;
    const ByteProducer *produce;
};

WriteStatus failWith(WriteStatus status, const std::string &path, WriteResult &failure)
{
    failure.status = status;
    failure.path = path;
    failure.systemError = lastSystemError();
    return status;
}

// The record of a run's moves: its copies, the folders it made, and for each
// file whether one was there before, the file and its two names beside it.
std::string recordText(const std::vector<PendingOutput> &outputs)
{
    std::string text = kRecordHeading;
    text += "program " + programName + "\n";
    text += "pid " + std::to_string(currentProcessId()) + "\n";
    for (const std::string &record : runWrites.records)
        text += "copy " + field(record) + "\n";
    for (const std::string &folder : runWrites.made)
        text += "folder " + field(folder) + "\n";
    for (const std::string &lock : claimedLocks)
        text += "lock " + field(lock) + "\n";
    for (const PendingOutput &output : outputs)
        if (!output.device)
            text += std::string("file ") + (output.existed ? "1 " : "0 ") + field(output.target) +
                    " " + field(output.temporary) + " " + field(output.backup) + "\n";
    return text + "end\n";
}

bool appendToRecords(const char *line)
{
    for (size_t i = 0; i < runWrites.records.size(); ++i)
        if (!writeDurably(runWrites.records[i], line, false, runWrites.recordFolders[i].get()))
            return false;
    return true;
}

// A replaced file's other names (hard links) still name the old file: the
// new one is a file of its own, as every safe write makes it. Said, so that
// nobody takes the other name for the new bytes.
std::string otherNamesNotes(const std::vector<PendingOutput> &outputs)
{
    std::string notes;
    for (const PendingOutput &output : outputs) {
        if (output.device || output.links <= 1)
            continue;
        const unsigned long others = output.links - 1;
        if (others == 1)
            notes += "\nNote: " + output.path +
                     " is a new file; its other name (a hard link) keeps the old bytes.\n";
        else
            notes += "\nNote: " + output.path + " is a new file; its " + std::to_string(others) +
                     " other names (hard links) keep the old bytes.\n";
    }
    return notes;
}

WriteResult writeRun(const std::vector<std::string> &folders, const std::vector<Piece> &pieces)
{
    WriteResult failure;
    std::vector<PendingOutput> outputs(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        outputs[i].data = pieces[i].data;
        outputs[i].size = pieces[i].size;
        outputs[i].produce = pieces[i].produce;
        if (resolveOutput(pieces[i].path, outputs[i]) != WriteStatus::ok) {
            failWith(WriteStatus::createFailed, pieces[i].path, failure);
            return failure;
        }
    }
    // One file without new folders is put in place by one rename, which is
    // whole or not done: it needs neither a backup nor a record.
    const bool recorded = pieces.size() > 1 || !folders.empty();
    const std::string tag = makeTag();
    std::vector<std::string> recordFolders;
    std::vector<std::string> recordFolderKeys; // one record to a folder, however it is spelled
    std::vector<size_t> firstInFolder; // the output a record's failure is told as
    for (size_t i = 0; i < outputs.size(); ++i) {
        PendingOutput &output = outputs[i];
        if (output.device)
            continue;
        const std::string folder = folderPart(output.target);
        const std::string stem = pathInFolder(folder, "." + namePart(output.target) + kMark + tag);
        output.temporary = stem + kNewEnd;
        if (recorded && output.existed)
            output.backup = stem + kOldEnd;
        const std::string key = fileKey(folder.c_str());
        if (std::find(recordFolderKeys.begin(), recordFolderKeys.end(), key) ==
            recordFolderKeys.end()) {
            recordFolderKeys.push_back(key);
            recordFolders.push_back(folder);
            firstInFolder.push_back(i);
        }
    }

    // However the write ends, an interrupt afterwards finds none of its
    // files to clear; a write cut short by running out of memory is undone
    // first (what cannot be put back keeps its record, for the next run).
    struct Forget {
        std::vector<PendingOutput> &outputs;
        const int unwinding = std::uncaught_exceptions();
        ~Forget()
        {
            const std::lock_guard<OutputsLock> guard(outputsLock);
            if (std::uncaught_exceptions() > unwinding && runWrites.phase != Phase::done) {
                try {
                    std::vector<std::string> unrestored;
                    undoAll(outputs, unrestored);
                } catch (const std::bad_alloc &) {
                }
            }
            runWrites.outputs = nullptr;
            if (runWrites.phase != Phase::done)
                runWrites.phase = Phase::idle;
        }
    };
    {
        const std::lock_guard<OutputsLock> guard(outputsLock);
        runWrites = RunWrites();
        runWrites.phase = Phase::staging;
        runWrites.outputs = &outputs;
    }
    const Forget forget{outputs};

    WriteStatus result = WriteStatus::ok;
    std::vector<std::string> unrestored;
    auto fail = [&](WriteStatus why, const std::string &path) {
        result = failWith(why, path, failure);
        undoAll(outputs, unrestored);
    };
    for (const std::string &folder : folders) {
        const std::lock_guard<OutputsLock> guard(outputsLock);
        // A folder of the list may have come into being as a step of an
        // earlier one ("a/../b" once "a" is made), or been made to claim the
        // run's files in: then it is the run's own all the same.
        if (pathExists(folder.c_str())) {
            if (std::find(claimedFolders.begin(), claimedFolders.end(), folder) !=
                claimedFolders.end())
                runWrites.made.push_back(folder);
            continue;
        }
        if (!makeFolder(folder.c_str())) {
            fail(WriteStatus::createFailed, folder);
            break;
        }
        runWrites.made.push_back(folder);
    }
    // From here on every file of an output's folder is made, checked, put
    // in place and removed relative to the folder held open.
    // One handle for each folder, however many of the run's files are in it.
    std::map<std::string, std::shared_ptr<OutputFolder>> heldFolders;
    for (size_t i = 0; result == WriteStatus::ok && i < outputs.size(); ++i) {
        if (outputs[i].device)
            continue;
        std::shared_ptr<OutputFolder> &held = heldFolders[folderPart(outputs[i].target)];
        const std::lock_guard<OutputsLock> guard(outputsLock);
        if (!holdFolder(outputs[i], held))
            fail(WriteStatus::createFailed, outputs[i].path);
        held = outputs[i].folder;
    }
    if (result == WriteStatus::ok && recorded) {
        {
            const std::lock_guard<OutputsLock> guard(outputsLock);
            for (const std::string &folder : recordFolders)
                runWrites.records.push_back(pathInFolder(folder, kMark + tag + kRecordEnd));
            const std::string text = recordText(outputs);
            std::vector<std::string> copies = runWrites.records;
            runWrites.records.clear();
            for (size_t i = 0; i < copies.size(); ++i) {
                const std::string &record = copies[i];
                const PendingOutput &owner = outputs[firstInFolder[i]];
                if (!writeDurably(record, text, true, owner.folder.get())) {
                    // The folder cannot take the output either.
                    fail(WriteStatus::createFailed, owner.path);
                    break;
                }
                runWrites.records.push_back(record);
                runWrites.recordFolders.push_back(owner.folder);
            }
        }
        if (result == WriteStatus::ok)
            checkpoint("record");
    }
    for (size_t i = 0; result == WriteStatus::ok && i < outputs.size(); ++i) {
        if (outputs[i].device)
            continue;
        {
            HeldOutputs held(outputsLock);
            const WriteStatus staged = writeStaged(outputs[i], held);
            if (staged != WriteStatus::ok)
                fail(staged, outputs[i].path);
        }
        if (result == WriteStatus::ok)
            checkpoint("staged-" + std::to_string(i + 1));
    }
    if (result != WriteStatus::ok) {
        failure.unrestored = unrestored;
        return failure;
    }

    {
        // Put in place under the lock: an interrupt waits until this is done.
        HeldOutputs held(outputsLock);
        if (recorded && !appendToRecords("placing\n"))
            fail(WriteStatus::writeFailed, runWrites.records.front());
        runWrites.phase = Phase::placing;
        for (size_t i = 0; result == WriteStatus::ok && i < outputs.size(); ++i) {
            PendingOutput &output = outputs[i];
            if (output.device) {
                const WriteStatus written = writeDevice(output, held);
                if (written != WriteStatus::ok)
                    fail(written, output.path);
            } else if (!output.backup.empty() && !keepOldBytes(output)) {
                fail(WriteStatus::writeFailed, output.path);
            } else {
                output.keptOld = !output.backup.empty();
                if (!replaceFile(output.temporary, output.target, output.folder.get())) {
                    fail(WriteStatus::writeFailed, output.path);
                } else {
                    output.staged = false;
                    output.placed = true;
                }
            }
            if (result == WriteStatus::ok)
                checkpoint("placed-" + std::to_string(i + 1));
        }
        // Once the record says "done", a stopped run is finished, not undone.
        if (result == WriteStatus::ok && recorded && !appendToRecords("done\n"))
            fail(WriteStatus::writeFailed, runWrites.records.front());
        if (result == WriteStatus::ok) {
            runWrites.phase = Phase::done;
            checkpoint("done");
            for (PendingOutput &output : outputs)
                if (output.keptOld && removeFile(output.backup, output.folder.get()))
                    output.keptOld = false;
            removeRecords();
            // The folders it made hold its files now (those of a write that
            // made none, such as a refused kit's report, go as the run ends).
            for (const std::string &folder : runWrites.made)
                claimedFolders.erase(std::remove(claimedFolders.begin(), claimedFolders.end(), folder),
                                     claimedFolders.end());
            runWrites.made.clear();
            failure.notes = otherNamesNotes(outputs);
        } else {
            failure.unrestored = unrestored;
        }
    }
    if (stopping)
        waitToBeStopped();
    return failure;
}

// Reads a record: its fields, and how far its run had got.
struct Record {
    bool whole = false;
    std::string program;
    unsigned long process = 0;
    std::vector<std::string> copies;
    std::vector<std::string> folders;
    std::vector<std::string> locks;
    std::vector<PendingOutput> files;
    Phase phase = Phase::staging;
};

bool readField(const std::string &text, size_t &at, std::string &value)
{
    size_t length = 0;
    size_t i = at;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && length < (1u << 20))
        length = length * 10 + static_cast<size_t>(text[i++] - '0');
    if (i == at || i >= text.size() || text[i] != ':' || text.size() - i - 1 < length)
        return false;
    value = text.substr(i + 1, length);
    at = i + 1 + length;
    return true;
}

Record readRecord(const std::string &path)
{
    Record record;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path.c_str(), bytes).ok())
        return record;
    const std::string text(bytes.begin(), bytes.end());
    const size_t headingLength = std::strlen(kRecordHeading);
    if (text.compare(0, headingLength, kRecordHeading) != 0)
        return record;
    size_t at = headingLength;
    while (at < text.size()) {
        const size_t blank = text.find_first_of(" \n", at);
        if (blank == std::string::npos)
            break;
        const std::string key = text.substr(at, blank - at);
        at = blank + (text[blank] == ' ' ? 1 : 0);
        std::string value;
        bool ok = true;
        if (key == "program" || key == "pid") {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos)
                break;
            value = text.substr(at, end - at);
            at = end;
            if (key == "program")
                record.program = value;
            else
                record.process = std::strtoul(value.c_str(), nullptr, 10);
        } else if (key == "copy" || key == "folder" || key == "lock") {
            ok = readField(text, at, value);
            (key == "copy" ? record.copies : key == "folder" ? record.folders : record.locks)
                .push_back(value);
        } else if (key == "file") {
            PendingOutput file;
            ok = at + 2 <= text.size() && (text[at] == '0' || text[at] == '1');
            if (ok) {
                file.existed = text[at] == '1';
                at += 2;
                ok = readField(text, at, file.target) && at < text.size() && text[at++] == ' ' &&
                     readField(text, at, file.temporary) && at < text.size() &&
                     text[at++] == ' ' && readField(text, at, file.backup);
            }
            file.path = file.target;
            record.files.push_back(file);
        } else if (key == "end") {
            record.whole = true;
        } else if (key == "placing" && record.whole) {
            record.phase = Phase::placing;
        } else if (key == "done" && record.whole) {
            record.phase = Phase::done;
        } else {
            ok = false;
        }
        if (!ok || at >= text.size() || text[at] != '\n')
            break;
        ++at;
    }
    return record;
}

// Finishes or undoes the run of one record, as far as its copies say it got;
// its run's locks are held meanwhile (LocksTaken).
std::string recoverRecord(const std::string &folder, const std::string &path, Record record)
{
    if (!record.whole) {
        // Stopped while writing its record, before it made any other file.
        removeFile(path);
        return "\nNote: removed " + path +
               ", left by a run that was stopped before it wrote anything.\n\n";
    }
    for (const std::string &copy : record.copies) {
        const Record other = copy == path ? record : readRecord(copy);
        if (other.whole && other.phase > record.phase)
            record.phase = other.phase;
    }
    std::vector<std::string> unrestored;
    for (size_t i = record.files.size(); i-- > 0;) {
        PendingOutput &file = record.files[i];
        const bool staged = pathExists(file.temporary.c_str());
        const bool keptOld = !file.backup.empty() && pathExists(file.backup.c_str());
        if (record.phase == Phase::done) {
            if (keptOld)
                removeFile(file.backup);
            continue;
        }
        if (staged) {
            // Not put in place: the target still holds its old bytes.
            removeFile(file.temporary);
            if (keptOld)
                removeFile(file.backup);
        } else if (record.phase == Phase::placing) {
            // Put in place: the old bytes come back, or a new file goes.
            if (file.existed) {
                if (!keptOld)
                    unrestored.push_back(file.target + " (its old bytes are gone)");
                else if (!replaceFile(file.backup, file.target))
                    unrestored.push_back(file.target + " (" + lastFailure() +
                                         "; its old bytes are in " + file.backup + ")");
            } else if (pathExists(file.target.c_str()) && !removeFile(file.target)) {
                unrestored.push_back(file.target + " (" + lastFailure() + ")");
            }
        }
    }
    const std::string &program = record.program;
    const std::string run = "a run of " + program + " (process " +
                            std::to_string(record.process) + ")";
    if (!unrestored.empty()) {
        std::string said = "\nError, " + run + " was stopped while it put its files in place in " +
                           folder + ", and undoing it failed: could not restore";
        for (size_t i = 0; i < unrestored.size(); ++i)
            said += (i == 0 ? " " : ", ") + unrestored[i];
        return said + ". Its record " + path + " is kept, and the next run tries again.\n\n";
    }
    for (const std::string &copy : record.copies)
        removeFile(copy);
    removeFile(path);
    // Once the stopped run's lock files are gone (LocksTaken), its folders
    // are removed where they are empty.
    for (size_t i = record.folders.size(); i-- > 0;)
        removePath(record.folders[i].c_str());
    if (record.phase == Phase::done)
        return "\nNote: " + run + " was stopped after it had put its files in place in " + folder +
               ": it is finished, and its files stay as it wrote them.\n\n";
    return "\nNote: " + run + " was stopped before it had put all its files in place in " +
           folder + ": it is undone, and every file it was writing is as it was before it.\n\n";
}

} // namespace

bool sameFile(const char *a, const char *b)
{
    return fileKey(a) == fileKey(b);
}

bool linksDisabledForTests()
{
    return std::getenv("KEXO_DEBUG_NO_LINKS") != nullptr;
}

void nameRunningProgram(const char *argument)
{
    std::string name = namePart(argument == nullptr ? "" : argument);
    if (name.size() > 4 && (endsWith(name, ".exe") || endsWith(name, ".EXE")))
        name.resize(name.size() - 4);
    if (!name.empty() && name.find('\n') == std::string::npos)
        programName = name;
}

WriteResult writeAllOrNothing(const std::vector<std::string> &folders,
                              const std::vector<OutputFile> &files)
{
    std::vector<Piece> pieces;
    pieces.reserve(files.size());
    for (const OutputFile &file : files)
        pieces.push_back({file.path.c_str(), file.bytes.data(), file.bytes.size(),
                          file.produce ? &file.produce : nullptr});
    return writeRun(folders, pieces);
}

namespace {

// Where the lock of an output is: beside it, in its folder, which the claim
// makes first when the run is to make it (so that two runs into one new
// folder take the same lock). Empty when the folder is not there: the write
// itself says why.
std::string lockPathFor(const PendingOutput &output)
{
    const std::string folder = folderPart(output.target);
    if (!pathExists(folder.c_str()))
        return std::string();
    return pathInFolder(folder, "." + namePart(output.target) + kLockEnd);
}

} // namespace

std::string besideAs(const std::string &path, const char *ending)
{
    std::string name = fileNameOf(path.c_str());
    const std::string folder = path.substr(0, path.size() - name.size());
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return folder + name + ending;
}

Refusal claimOutputs(const std::vector<std::string> &folders,
                     const std::vector<std::string> &paths)
{
    // Under the run's lock, so that an interrupt removes every folder made
    // and lets go of every lock file made, none half taken.
    for (const std::string &folder : folders) {
        const std::lock_guard<OutputsLock> guard(outputsLock);
        if (pathExists(folder.c_str()))
            continue;
        if (!makeFolder(folder.c_str()))
            break; // the write itself says why
        claimedFolders.push_back(folder);
    }
    for (const std::string &path : paths) {
        PendingOutput output;
        if (resolveOutput(path.c_str(), output) != WriteStatus::ok || output.device)
            continue; // the write itself says what is wrong with it
        const std::string lock = lockPathFor(output);
        bool held = false;
        if (lock.empty())
            continue;
        bool taken = false;
        {
            const std::lock_guard<OutputsLock> guard(outputsLock);
            taken = takeLock(lock, held);
        }
        if (taken) {
            claimedLocks.push_back(lock);
        } else if (held) {
            letGoOfOutputs();
            return Refusal(Refusal::Kind::outputUnwritable,
                           "\nError, another run is writing " + path +
                           ": run one at a time into the same files.\n\n");
        }
    }
    return Refusal();
}

void letGoOfOutputs()
{
    // Under the run's lock: an interrupt lets go of them too.
    const std::lock_guard<OutputsLock> guard(outputsLock);
    releaseLocks();
    claimedLocks.clear();
    removeClaimedFolders();
}

std::string recoverStoppedRuns(const std::vector<std::string> &paths)
{
    std::string said;
    // Each folder is looked at once in a run, however many of its files the
    // run names.
    static std::vector<std::string> seen;
    std::vector<std::string> folders;
    for (const std::string &path : paths) {
        const std::string folder = folderPart(path);
        if (std::find(seen.begin(), seen.end(), folder) == seen.end()) {
            seen.push_back(folder);
            folders.push_back(folder);
        }
    }
    for (const std::string &folder : folders) {
        std::vector<std::string> names = namesInFolder(folder);
        std::sort(names.begin(), names.end());
        std::vector<std::string> locks; // every lock file of the folder
        for (const std::string &name : names)
            if (isLockName(name))
                locks.push_back(pathInFolder(folder, name));
        bool recovered = false;
        for (const std::string &name : names) {
            if (!isMarked(name, kRecordEnd))
                continue;
            const std::string path = pathInFolder(folder, name);
            const Record record = readRecord(path);
            // A run holds the locks its record lists until it ends, the
            // system lets go of them when it ends in any way: a record whose
            // locks can be taken is a stopped run's. One cut short lists
            // none, and its run held a lock of this folder.
            LocksTaken taken;
            if (taken.take(record.whole && !record.locks.empty() ? record.locks : locks)) {
                said += recoverRecord(folder, path, record);
                recovered = true;
            }
        }
        if (recovered)
            names = namesInFolder(folder);
        // A lock file no running process holds is a stopped run's: taken
        // and let go of, which removes it. One this run holds already stays.
        for (const std::string &name : names)
            if (isLockName(name))
                LocksTaken().take({pathInFolder(folder, name)});
        // What is left without a record is a single file's new bytes, which
        // never replaced anything, stopped when its run no longer holds the
        // lock of the file (".NAME.kexo-lock" for ".NAME.kexo-PID-TAG.new").
        // A backup without its record is kept: it may hold the only copy of a
        // file's old bytes.
        for (const std::string &name : names) {
            if (!isMarked(name, kNewEnd))
                continue;
            const size_t mark = name.rfind(kMark);
            if (mark < 2)
                continue; // not a file's: ".kexo-PID-TAG.new" names no file
            const std::string path = pathInFolder(folder, name);
            const std::string output = name.substr(1, mark - 1);
            LocksTaken taken;
            if (taken.take({pathInFolder(folder, "." + output + kLockEnd)}) && removeFile(path))
                said += "\nNote: removed " + path +
                        ", the unfinished file of a run that was stopped.\n\n";
        }
    }
    return said;
}

void OutputsLock::lock()
{
    lockRunMutex();
    holdingOutputs = true;
}

void OutputsLock::unlock()
{
    holdingOutputs = false;
    unlockRunMutex();
}

bool OutputsLock::heldHere() const
{
    return holdingOutputs;
}

OutputsLock outputsLock;

Refusal stopRun(const char *cause)
{
    stopping = true;
    // Kept: the process ends before anything else is written. The thread
    // that holds it already (an interrupt taken on the run's own thread)
    // does not wait for itself.
    if (!outputsLock.heldHere())
        outputsLock.lock();
    std::string message;
    if (runWrites.phase == Phase::done) {
        message = formatMessage("\nStopped by %s once every file of the run was written.\n\n",
                                cause);
    } else if (runWrites.unrestored) {
        message = formatMessage("\nStopped by %s.\n\n", cause);
    } else {
        std::vector<PendingOutput> none;
        discardStaged(runWrites.outputs != nullptr ? *runWrites.outputs : none);
        message = formatMessage("\nStopped by %s: nothing was written, every file is as it was "
                                "before the run.\n\n",
                                cause);
    }
    releaseLocks();
    if (runWrites.phase != Phase::done && !runWrites.unrestored)
        removeClaimedFolders();
    return Refusal(Refusal::Kind::interrupted, message);
}

