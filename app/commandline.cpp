#include "commandline.h"

#include "parsertexts.h"
#include "record.h"
#include "rulesfile.h"
#include "translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// An option with a value: what it means, whether a value will do ("" if
// so, else what is wrong with it), and where the value goes.
struct ValueOption {
    QCommandLineOption option;
    std::function<QString(const QString &value)> check;
    std::function<void(Options &, const QString &value)> store;
};

QString checkPort(const QString &value)
{
    bool number = false;
    const int port = value.toInt(&number);
    const bool digits = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); });
    return digits && number && port >= 1 && port <= 65535
               ? QString()
               : app::translate("CommandLine", "'%1' is not a port number (1 to 65535)").arg(value);
}

QString checkRecordFile(const QString &value)
{
    if (value.isEmpty())
        return app::translate("CommandLine", "no file named");
    return QString::fromLocal8Bit(record::CheckRecordable(QFile::encodeName(value).toStdString()));
}

// Read now, so that a wrong file ends the program before any window; put in
// force once the window is up, where the status log can say so.
QString checkRepliesFile(const QString &value)
{
    replies::Parsed parsed;
    if (replies::ReadRulesFile(value, parsed))
        return {};
    return replies::FileErrorsText(value, parsed.errors);
}

std::vector<ValueOption> valueOptions()
{
    const QString port = app::translate("CommandLine", "The port to listen on (1 to 65535), in the port field.");
    const QString record = app::translate("CommandLine", "Append every received line, with its arrival time, to FILE.");
    const QString replies = app::translate("CommandLine", "Answer received lines by the rules in FILE.");
    return {
        {QCommandLineOption("port", port, "N"), checkPort,
         [](Options &options, const QString &value) { options.port = value.toInt(); }},
        {QCommandLineOption("record", record, "FILE"), checkRecordFile,
         [](Options &options, const QString &value) { options.record = value; }},
        {QCommandLineOption("replies", replies, "FILE"), checkRepliesFile,
         [](Options &options, const QString &value) { options.replies = value; }},
    };
}

// Qt's own options, which the application takes out of the arguments
// later: with a value, then without.
void letQtOptionsThrough(QCommandLineParser &parser)
{
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
                             "style", "stylesheet"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

CommandLine failure(const QString &why)
{
    const QString name = QCoreApplication::applicationName();
    return {{},
            2,
            QStringLiteral("%1: %2\n").arg(name, why) +
                app::translate("CommandLine", "Try '%1 --help' for the options.").arg(name) + QLatin1Char('\n')};
}

}  // namespace

CommandLine ReadCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // -platform, as Qt writes its own options, is one option, not eight.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        app::translate("CommandLine", "A TCP server for line-oriented text, operated from a window."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const std::vector<ValueOption> withValues = valueOptions();
    for (const ValueOption &value : withValues)
        parser.addOption(value.option);
    const QCommandLineOption listen(
        "listen", app::translate("CommandLine", "Start listening once the window is up, as the start button does."));
    parser.addOption(listen);
    letQtOptionsThrough(parser);

    if (!parser.parse(arguments))
        return failure(TranslateParserError(parser.errorText()));
    if (!parser.positionalArguments().isEmpty())
        return failure(
            app::translate("CommandLine", "unexpected argument '%1'").arg(parser.positionalArguments().first()));
    // --help-all comes with the help option; the program has no more to show.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        QString text = parser.helpText();
        // Without an application object the parser cannot know the name.
        text.replace(QStringLiteral("<executable_name>"), QCoreApplication::applicationName());
        return {{}, 0, TranslateParserHelp(text, QCoreApplication::applicationName())};
    }
    if (parser.isSet(version))
        return {{}, 0, QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion() + '\n'};

    CommandLine line;
    for (const ValueOption &value : withValues) {
        if (!parser.isSet(value.option))
            continue;
        // Not the last one silently: which one was meant is not known.
        if (parser.values(value.option).size() > 1)
            return failure(QStringLiteral("--%1: ").arg(value.option.names().first()) +
                           app::translate("CommandLine", "given more than once"));
        const QString given = parser.value(value.option);
        const QString wrong = value.check(given);
        if (!wrong.isEmpty())
            return failure(QStringLiteral("--%1: %2").arg(value.option.names().first(), wrong));
        value.store(line.options, given);
    }
    line.options.listen = parser.isSet(listen);
    return line;
}
