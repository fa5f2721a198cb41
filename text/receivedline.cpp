/*
 * Writes the socket tag of a shown line and reads the socket number back from a received or sent
 * one.
 */
#include "receivedline.h"

#include "format.h"

#include <climits>

namespace text {

std::string LineTag(int socket)
{
    return Format("%4d : ", socket);
}

int SocketOfLine(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    const size_t start = i;
    if (i < line.size() && line[i] == '-')
        ++i;
    long long n = 0;
    // Stopping once n passes INT_MAX keeps n from overflowing, and such a number gets -1 below.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && n <= INT_MAX; ++i)
        n = n * 10 + (line[i] - '0');
    const size_t digits = i - start - (line.substr(start, 1) == "-" ? 1 : 0);
    // A sent line's tag has ">" where a received line's has ":".
    if (digits == 0 || n > INT_MAX || (line.substr(i, 3) != " : " && line.substr(i, 4) != " > ["))
        return -1;
    return int(line[start] == '-' ? -n : n);
}

}  // namespace text
