#include "parsertexts.h"

#include "translations.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace {

const char *const context = "QCommandLineParser";

// Qt's own words, in the context Qt's translations keep them in.
const char *const optionTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays version information."),
};

// Each with one argument, "%1".
const char *const errorTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unexpected value after '%1'."),
};

// The help is as wide as Qt makes the English one.
constexpr int helpColumns = 80;

// The columns a character takes in a terminal: two for the East Asian wide
// ones (CJK, kana, full-width forms), else one.
int columnsOf(QChar c)
{
    const char16_t u = c.unicode();
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                      (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                      (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

bool hasWide(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return columnsOf(c) == 2; });
}

// Whether a line may end between `before` and `after`: at a space, or
// beside a wide character unless a closing mark, a small kana or the long
// vowel mark would begin the next line, or an opening mark end this one.
bool breakableBetween(QChar before, QChar after)
{
    if (after == u' ')
        return true;
    if (columnsOf(before) == 1 && columnsOf(after) == 1)
        return false;
    const QStringView neverFirst = u"、。，．）」』】〉》〜・：；ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ!?),.:;]";
    const QStringView neverLast = u"（「『【〈《([";
    return !neverFirst.contains(after) && !neverLast.contains(before);
}

// `text` in lines of at most `width` columns.
QStringList wrapped(const QString &text, int width)
{
    QStringList lines;
    qsizetype from = 0;
    while (from < text.size()) {
        int columns = 0;
        qsizetype end = from;
        qsizetype lastBreak = -1;
        while (end < text.size() && columns + columnsOf(text[end]) <= width) {
            columns += columnsOf(text[end]);
            ++end;
            if (end < text.size() && breakableBetween(text[end - 1], text[end]))
                lastBreak = end;
        }
        if (end < text.size() && lastBreak > from)
            end = lastBreak;
        lines << text.mid(from, end - from).trimmed();
        from = end;
        while (from < text.size() && text[from] == u' ')
            ++from;
    }
    return lines;
}

QString squeezed(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Qt's parser wraps each option's description at a count of characters,
// breaking at spaces: Japanese, two columns a character and seldom spaced,
// runs past the terminal's edge. A description with wide characters, found
// among `descriptions` by its text less the breaks, is wrapped again by the
// columns it takes; the others are left as Qt wrote them.
QString rewrapWide(const QString &help, const QStringList &descriptions)
{
    const QRegularExpression optionLine(QStringLiteral("^(  -\\S.*?  +)(\\S.*)$"));
    const QStringList lines = help.split(u'\n');
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = optionLine.match(lines[i]);
        if (!m.hasMatch()) {
            out << lines[i];
            continue;
        }
        const QString indent(m.captured(1).size(), u' ');
        QString shown = m.captured(2);
        qsizetype next = i + 1;
        // Qt's continuation lines stand under the description.
        for (; next < lines.size() && lines[next].startsWith(indent) && lines[next].size() > indent.size() &&
               lines[next][indent.size()] != u' ';
             ++next)
            shown += lines[next].mid(indent.size());
        const auto given = std::find_if(descriptions.begin(), descriptions.end(),
                                        [&](const QString &d) { return squeezed(d) == squeezed(shown); });
        if (given == descriptions.end() || !hasWide(*given)) {
            for (qsizetype k = i; k < next; ++k)
                out << lines[k];
        } else {
            const QStringList parts = wrapped(*given, helpColumns - int(indent.size()));
            for (qsizetype k = 0; k < parts.size(); ++k)
                out << (k == 0 ? m.captured(1) : indent) + parts[k];
        }
        i = next - 1;
    }
    return out.join(u'\n');
}

}  // namespace

QString TranslateParserHelp(QString help, const QString &name, QStringList descriptions)
{
    const QString usage = QStringLiteral("Usage: %1 [options]").arg(name);
    if (help.startsWith(usage))
        help.replace(0, usage.size(),
                     app::translate("QCommandLineParser", "Usage: %1")
                         .arg(name + QLatin1Char(' ') + app::translate("QCommandLineParser", "[options]")));
    const QString heading = app::translate("QCommandLineParser", "Options:");
    help.replace(QStringLiteral("\nOptions:\n"), QLatin1Char('\n') + heading + QLatin1Char('\n'));
    for (const char *text : optionTexts) {
        help.replace(QLatin1String(text), app::translate(context, text));
        descriptions << app::translate(context, text);
    }
    return rewrapWide(help, descriptions);
}

QString TranslateParserError(const QString &error)
{
    for (const char *text : errorTexts) {
        const QString english = QString::fromLatin1(text);
        const qsizetype at = english.indexOf(QLatin1String("%1"));
        const QString before = english.left(at);
        const QString after = english.mid(at + 2);
        const qsizetype named = error.size() - before.size() - after.size();
        if (named >= 0 && error.startsWith(before) && error.endsWith(after))
            return app::translate(context, text).arg(error.mid(before.size(), named));
    }
    return error;
}
