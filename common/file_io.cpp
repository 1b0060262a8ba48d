// The parts of the disk boundary that standard C gives alike everywhere.
#include "platform.h"

#include <new>

bool readExactly(FILE *stream, void *destination, size_t count)
{
    return std::fread(destination, 1, count, stream) == count;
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
