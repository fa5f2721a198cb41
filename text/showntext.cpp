#include "showntext.h"

#include "localtext.h"

namespace text {

QString ShownText(std::string_view bytes, std::vector<qsizetype> *undecoded)
{
    QString shown = Decoded(bytes, undecoded);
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
    const QString whole = Decoded(bytes);
    if (column <= 0)
        return 0;
    if (column >= whole.size())
        return bytes.size();
    // Between two characters: decoded apart, the two halves make the whole.
    QString before;
    const auto between = [&](size_t p) {
        before = Decoded(bytes.substr(0, p));
        return before + Decoded(bytes.substr(p)) == whole;
    };
    // What a prefix shows grows with it but inside a character (cut short,
    // its bytes may show as more than it): the search lands a few
    // characters from the place at most.
    size_t low = 0, high = bytes.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (Decoded(bytes.substr(0, middle)).size() >= column)
            high = middle;
        else
            low = middle + 1;
    }
    constexpr size_t fewCharacters = 16;
    for (size_t p = low > fewCharacters ? low - fewCharacters : 0; p < bytes.size(); ++p)
        if (between(p) && before.size() >= column)
            return p;
    return bytes.size();
}

}  // namespace text
