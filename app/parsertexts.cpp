#include "parsertexts.h"

#include "translations.h"

#include <QtGlobal>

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

}  // namespace

QString TranslateParserHelp(QString help, const QString &name)
{
    const QString usage = QStringLiteral("Usage: %1 [options]").arg(name);
    if (help.startsWith(usage))
        help.replace(0, usage.size(),
                     app::translate("QCommandLineParser", "Usage: %1")
                         .arg(name + QLatin1Char(' ') + app::translate("QCommandLineParser", "[options]")));
    const QString heading = app::translate("QCommandLineParser", "Options:");
    help.replace(QStringLiteral("\nOptions:\n"), QLatin1Char('\n') + heading + QLatin1Char('\n'));
    for (const char *text : optionTexts)
        help.replace(QLatin1String(text), app::translate(context, text));
    return help;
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
