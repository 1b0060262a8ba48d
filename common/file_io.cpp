// The parts of the disk boundary that are the same on every platform: built
// from standard C and from each platform's steps of a safe write.
#include "platform.h"

#include <cstring>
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

ReadResult readWholeFile(const char *path, std::vector<uint8_t> &bytes)
{
    FILE *file = openInputFile(path);
    if (file == nullptr)
        return ReadResult::cannotOpen;
    const uint64_t size = getFileSize(file);
    ReadResult result = ReadResult::cannotRead;
    if (size <= SIZE_MAX / 2) {
        try {
            bytes.resize(static_cast<size_t>(size));
            if (readExactly(file, bytes.data(), bytes.size()))
                result = ReadResult::ok;
        } catch (const std::bad_alloc &) {
            result = ReadResult::noMemory;
        }
    }
    closeInputFile(file);
    return result;
}

WriteResult writeOutputFile(const char *path, const void *data, size_t size)
{
    PendingOutput pending;
    WriteResult result = stageOutput(path, data, size, pending);
    if (result == WriteResult::ok)
        result = placeOutput(pending, false);
    if (result != WriteResult::ok)
        undoOutput(pending);
    return result;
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

WriteResult writeAllOrNothing(const std::vector<std::string> &folders,
                              const std::vector<OutputFile> &files, std::string &failedPath)
{
    std::vector<std::string> made;
    std::vector<PendingOutput> pending(files.size());
    size_t staged = 0;
    size_t placed = 0;
    WriteResult result = WriteResult::ok;
    for (const std::string &folder : folders) {
        // A folder of the list may have come into being as a step of an
        // earlier one ("a/../b" once "a" is made).
        if (pathExists(folder.c_str()))
            continue;
        if (!makeFolder(folder.c_str())) {
            failedPath = folder;
            result = WriteResult::createFailed;
            break;
        }
        made.push_back(folder);
    }
    for (; result == WriteResult::ok && staged < files.size(); ++staged) {
        const OutputFile &file = files[staged];
        result = stageOutput(file.path.c_str(), file.bytes.data(), file.bytes.size(),
                             pending[staged]);
        if (result != WriteResult::ok)
            failedPath = file.path;
    }
    for (; result == WriteResult::ok && placed < files.size(); ++placed) {
        result = placeOutput(pending[placed], true);
        if (result != WriteResult::ok)
            failedPath = files[placed].path;
    }
    if (result == WriteResult::ok) {
        for (PendingOutput &output : pending)
            finishOutput(output);
        return result;
    }
    // Undone in the opposite order, so that the folders are empty again
    // when their turn comes.
    for (size_t i = files.size(); i-- > 0;)
        undoOutput(pending[i]);
    for (size_t i = made.size(); i-- > 0;)
        removePath(made[i].c_str());
    return result;
}
