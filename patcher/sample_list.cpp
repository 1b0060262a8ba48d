#include "sample_list.h"

#include <cstring>

static const char kByteOrderMark[] = "\xEF\xBB\xBF";

size_t readListPiece(FILE *list, char (&piece)[kListPieceLength + 1], bool firstPiece)
{
    size_t length = 0;
    int c;
    while (length < kListPieceLength && (c = std::getc(list)) != EOF) {
        piece[length++] = static_cast<char>(c);
        if (firstPiece && length == 3 && std::memcmp(piece, kByteOrderMark, 3) == 0) {
            length = 0;
            firstPiece = false;
            continue;
        }
        if (c == '\n')
            break;
    }
    piece[length] = '\0';
    return length;
}
