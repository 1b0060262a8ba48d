#include "sample_list.h"

size_t readListPiece(FILE *list, char (&piece)[kSampleNameSize])
{
    size_t length = 0;
    int c;
    while (length < kSampleNameSize - 1 && (c = getc_unlocked(list)) != EOF) {
        piece[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    piece[length] = '\0';
    return length;
}
