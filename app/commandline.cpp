#include "commandline.h"

#include "commandsfile.h"
#include "charset.h"
#include "escapes.h"
#include "parsertexts.h"
#include "record.h"
#include "rulesfile.h"
#include "translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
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

QString checkNamed(const QString &value)
{
    return value.isEmpty() ? app::translate("CommandLine", "no file named") : QString();
}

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

// "lf", "cr", "any", or a delimiter's bytes written with escapes.
std::optional<net::LineEnds> lineEndsOf(const QString &value, QString *error = nullptr)
{
    using At = net::LineEnds::At;
    if (value == QLatin1String("lf"))
        return net::LineEnds{At::lf, {}};
    if (value == QLatin1String("cr"))
        return net::LineEnds{At::cr, {}};
    if (value == QLatin1String("any"))
        return net::LineEnds{At::any, {}};
    std::string why = "no bytes given";
    const auto bytes = text::Unescaped(value.toLocal8Bit().toStdString(), &why);
    if (bytes && !bytes->empty())
        return net::LineEnds{At::delimiter, *bytes};
    if (error)
        *error = app::translate("CommandLine", "'%1' is no line end (lf, cr, any, or a delimiter): %2")
                     .arg(value, QString::fromLocal8Bit(why));
    return std::nullopt;
}

QString checkLineEnd(const QString &value)
{
    QString error;
    lineEndsOf(value, &error);
    return error;
}

QString checkSendEnd(const QString &value)
{
    return net::SendEndNamed(value.toStdString())
               ? QString()
               : app::translate("CommandLine", "'%1' is no line end (crlf, lf, cr or none)").arg(value);
}

// An hour at most: no device pauses longer mid-line.
QString checkIdleFlush(const QString &value)
{
    bool number = false;
    const int ms = value.toInt(&number);
    const bool digits = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); });
    return digits && number && ms <= 3600000
               ? QString()
               : app::translate("CommandLine", "'%1' is no number of milliseconds (0 to 3600000)").arg(value);
}

QString checkExpect(const QString &value)
{
    const QRegularExpression regex(value);
    return regex.isValid() ? QString()
                           : app::translate("CommandLine", "'%1' is no regular expression: %2")
                                 .arg(value, regex.errorString());
}

// A day at most: a pipeline's step, not a service.
QString checkWithin(const QString &value)
{
    bool number = false;
    const double seconds = value.toDouble(&number);
    return number && seconds > 0 && seconds <= 86400
               ? QString()
               : app::translate("CommandLine", "'%1' is no number of seconds (more than 0, up to 86400)").arg(value);
}

// Read now, as the rules file is; loaded into the window once it is up.
QString checkCommandsFile(const QString &value)
{
    commands::Parsed parsed;
    if (commands::ReadCommandsFile(value, parsed))
        return {};
    return replies::FileErrorsText(value, parsed.errors);
}

QString checkTimes(const QString &value)
{
    text::TimesShown times;
    return text::TimesNamed(value.toStdString(), times)
               ? QString()
               : app::translate("CommandLine", "'%1' is none of off, arrival, before, sent").arg(value);
}

QString checkCharset(const QString &value)
{
    std::string why;
    return text::CharsetUsable(value.toStdString(), &why) ? QString() : QString::fromStdString(why);
}

std::vector<ValueOption> valueOptions()
{
    return {
        {QCommandLineOption("port",
                            app::translate("CommandLine", "The port to listen on (1 to 65535), in the port field."),
                            "N"),
         checkPort, [](Options &options, const QString &value) { options.port = value.toInt(); }},
        {QCommandLineOption("record",
                            app::translate("CommandLine",
                                           "Append every received line, with its arrival time, to FILE."),
                            "FILE"),
         checkRecordFile, [](Options &options, const QString &value) { options.record = value; }},
        {QCommandLineOption("replies", app::translate("CommandLine", "Answer received lines by the rules in FILE."),
                            "FILE"),
         checkRepliesFile, [](Options &options, const QString &value) { options.replies = value; }},
        {QCommandLineOption("commands",
                            app::translate("CommandLine",
                                           "Offer the commands in FILE, the first nine on Ctrl+1 to Ctrl+9; with "
                                           "--headless, run them with 'run N NAME' on standard input."),
                            "FILE"),
         checkCommandsFile, [](Options &options, const QString &value) { options.commands = value; }},
        {QCommandLineOption("line-end",
                            app::translate("CommandLine",
                                           "Where received lines end, for this run: lf (LF, less a CR before it; the "
                                           "default), cr, any (LF, CR or CR LF), or a delimiter's bytes, written with "
                                           "\\r \\n \\t \\0 \\\\ \\xHH."),
                            "WHERE"),
         checkLineEnd, [](Options &options, const QString &value) { options.lineEnds = lineEndsOf(value); }},
        {QCommandLineOption("idle-flush",
                            app::translate("CommandLine",
                                           "For this run, show what has come of a line, marked as not ended, once MS "
                                           "milliseconds pass without a byte more or its client closes (0: never, the "
                                           "default)."),
                            "MS"),
         checkIdleFlush, [](Options &options, const QString &value) { options.idleFlushMs = value.toInt(); }},
        {QCommandLineOption("send-end",
                            app::translate("CommandLine",
                                           "What every line sent to a client ends with, for this run: crlf (CR LF, the "
                                           "default), lf, cr or none."),
                            "END"),
         checkSendEnd,
         [](Options &options, const QString &value) { options.sendEnd = net::SendEndNamed(value.toStdString()); }},
        {QCommandLineOption("expect",
                            app::translate("CommandLine",
                                           "With --headless: end with status 0 once a received line matching REGEX "
                                           "whole has been written."),
                            "REGEX"),
         checkExpect, [](Options &options, const QString &value) { options.expect = value; }},
        {QCommandLineOption("within",
                            app::translate("CommandLine",
                                           "With --headless: end after SECONDS, with status 1 if --expect saw no line "
                                           "by then, else 0."),
                            "SECONDS"),
         checkWithin,
         [](Options &options, const QString &value) { options.withinMs = int(std::ceil(value.toDouble() * 1000)); }},
        {QCommandLineOption("cert",
                            app::translate("CommandLine",
                                           "The certificate (PEM) that TLS listeners show, with --key; without them, a "
                                           "self-signed one, made once and kept in the program's data folder."),
                            "FILE"),
         checkNamed, [](Options &options, const QString &value) { options.tls.credentials.certificate = FileName(value); }},
        {QCommandLineOption("key", app::translate("CommandLine", "The private key (PEM) of the --cert certificate."),
                            "FILE"),
         checkNamed, [](Options &options, const QString &value) { options.tls.credentials.key = FileName(value); }},
        {QCommandLineOption("tls-ca",
                            app::translate("CommandLine",
                                           "Ask every TLS client for its certificate, and take only those signed by a "
                                           "certificate (PEM) in FILE."),
                            "FILE"),
         checkNamed, [](Options &options, const QString &value) { options.tls.credentials.clientCa = FileName(value); }},
        {QCommandLineOption("times",
                            app::translate("CommandLine",
                                           "For this run, the time the received-text log shows before each line: "
                                           "off, arrival, before (since the line before) or sent (since the last "
                                           "line sent to its connection)."),
                            "MODE"),
         checkTimes, [](Options &options, const QString &value) {
             text::TimesShown times;
             text::TimesNamed(value.toStdString(), times);
             options.times = times;
         }},
        {QCommandLineOption("charset",
                            app::translate("CommandLine",
                                           "For this run, decode received lines with the character set NAME, and "
                                           "encode the send box's text and the replies in it: any name iconv knows "
                                           "(UTF-8, Shift_JIS, EUC-JP, ISO-8859-1, CP932...; iconv -l lists them). "
                                           "Default: the locale's."),
                            "NAME"),
         checkCharset, [](Options &options, const QString &value) { options.charset = value; }},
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
    const QCommandLineOption escapes(
        "escapes", app::translate("CommandLine", "For this run, read \\r \\n \\t \\0 \\\\ \\xHH in the send box "
                                                 "as the bytes they stand for."));
    parser.addOption(escapes);
    const QCommandLineOption hexInput(
        "hex-input",
        app::translate("CommandLine", "For this run, read the send box's line as bytes in hex (41 54 0D 0A)."));
    parser.addOption(hexInput);
    const QCommandLineOption showSent(
        "show-sent", app::translate("CommandLine", "For this run, show the lines sent to clients in the "
                                                   "received-text log, as View > Sent Lines does."));
    parser.addOption(showSent);
    const QCommandLineOption headless(
        "headless", app::translate("CommandLine",
                                   "No window: listen on --port at once, received lines on standard output, the "
                                   "status log on standard error, commands from standard input."));
    parser.addOption(headless);
    const QCommandLineOption json("json",
                                  app::translate("CommandLine", "With --headless: received lines as JSON Lines."));
    parser.addOption(json);
    const QCommandLineOption tls("tls", app::translate("CommandLine",
                                                       "Listen in TLS (1.2 or 1.3), as File > TLS chosen: the start "
                                                       "button's listening sockets speak TLS from the start."));
    parser.addOption(tls);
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
        QStringList descriptions;
        for (const ValueOption &value : withValues)
            descriptions << value.option.description();
        for (const QCommandLineOption *flag : {&listen, &escapes, &hexInput, &showSent, &headless, &json, &tls})
            descriptions << flag->description();
        return {{}, 0, TranslateParserHelp(text, QCoreApplication::applicationName(), descriptions)};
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
    line.options.escapes = parser.isSet(escapes);
    line.options.hexInput = parser.isSet(hexInput);
    line.options.showSent = parser.isSet(showSent);
    line.options.headless = parser.isSet(headless);
    line.options.json = parser.isSet(json);
    if (line.options.headless && !line.options.port)
        return failure(QStringLiteral("--headless: ") + app::translate("CommandLine", "no --port given"));
    if (!line.options.headless)
        for (const QString &name : {QStringLiteral("json"), QStringLiteral("expect"), QStringLiteral("within")})
            if (parser.isSet(name))
                return failure(QStringLiteral("--%1: ").arg(name) +
                               app::translate("CommandLine", "only with --headless"));
    line.options.tls.on = parser.isSet(tls);
    if (const QString wrong = LoadTlsOptions(line.options.tls); !wrong.isEmpty())
        return failure(wrong);
    return line;
}
