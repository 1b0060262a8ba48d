// The parts of the disk boundary that standard C gives alike everywhere.
#include "platform.h"

bool readExactly(FILE *stream, void *destination, size_t count)
{
    return std::fread(destination, 1, count, stream) == count;
}

void closeInputFile(FILE *stream)
{
    std::fclose(stream);
}
