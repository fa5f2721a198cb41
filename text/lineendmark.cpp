/*
 * A switch picks the mark for an end, and a separate backward scan replaces trailing blanks in
 * place.
 */
#include "lineendmark.h"

namespace text {

QString LineEndMark(LineEnd end)
{
    switch (end) {
    case LineEnd::none:
        break;
    case LineEnd::lf:
        return QStringLiteral(u"\u240A");
    case LineEnd::crlf:
        return QStringLiteral(u"\u240D\u240A");
    case LineEnd::cr:
        return QStringLiteral(u"\u240D");
    case LineEnd::delimiter:
        return QStringLiteral(u"\u00A4");
    case LineEnd::cut:
        return QStringLiteral(u"\u2702");
    case LineEnd::unended:
        return QStringLiteral(u"\u2205");
    }
    return {};
}

void ShowTrailingBlanks(QString &shown)
{
    // Stops at the first other character, so inner blanks stay: in "a b \t" only the last two
    // change. An empty text starts at -1 and is left alone.
    for (qsizetype i = shown.size() - 1; i >= 0; --i) {
        if (shown[i] == u' ')
            shown[i] = QChar(u'\u2423');
        else if (shown[i] == u'\t')
            shown[i] = QChar(u'\u21E5');
        else
            break;
    }
}

}  // namespace text
