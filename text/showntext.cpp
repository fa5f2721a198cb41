#include "showntext.h"

#include "localtext.h"

namespace text {

QString ShownText(std::string_view bytes)
{
    QString shown = Decoded(bytes);
    for (QChar &c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t')
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (u == 0x2028 || u == 0x2029)
            c = QChar(char16_t(0x2424));
    }
    return shown;
}

size_t BytesShownBefore(std::string_view bytes, qsizetype column)
{
    if (column <= 0)
        return 0;
    // What a prefix shows only grows with it (a character cut short shows
    // as U+FFFD until it is whole): the shortest prefix that shows as much.
    size_t low = 0, high = bytes.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (Decoded(bytes.substr(0, middle)).size() >= column)
            high = middle;
        else
            low = middle + 1;
    }
    // A character cut short shows as one unit already: the whole of it.
    while (low < bytes.size() && Decoded(bytes.substr(0, low + 1)).size() == Decoded(bytes.substr(0, low)).size())
        ++low;
    return low;
}

}  // namespace text
