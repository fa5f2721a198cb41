/*
 * Writes a font's first family, point size, slant and weight as name:value pairs.
 */
#include "fontattributes.h"

#include <QFont>
#include <QStringList>

QString FontAttributes(const QFont &font)
{
    QString family = font.families().value(0);
    // The backslash goes first: any later, it would double those just put before other characters.
    for (const QChar special : {u'\\', u':', u',', u'=', u';', u'"'})
        family.replace(special, QStringLiteral("\\") + special);
    QString out;
    if (!family.isEmpty())
        out += QStringLiteral("font-family:\"%1\";").arg(family);
    // A font sized in pixels has point size -1, and then no size is written.
    if (font.pointSize() > 0)
        out += QStringLiteral("font-size:%1pt;").arg(font.pointSize());
    out += QStringLiteral("font-style:%1;").arg(font.italic() ? "italic" : "normal");
    out += QStringLiteral("font-weight:%1;").arg(font.weight() > QFont::Normal ? "bold" : "normal");
    return out;
}
