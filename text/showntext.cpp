/*
 * Decodes first, then replaces characters one for one, keeping the decoded length.
 */
#include "showntext.h"

#include "localtext.h"

namespace text {

QString ShownText(std::string_view bytes)
{
    QString shown = Decoded(bytes);
    for (QChar &c : shown) {
        const char16_t u = c.unicode();
        // The code is the offset: 0x0A becomes U+240A.
        if (u < 0x20 && u != u'\t')
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (u == 0x2028 || u == 0x2029)
            c = QChar(char16_t(0x2424));
    }
    return shown;
}

}  // namespace text
