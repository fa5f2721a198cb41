// The command line: the real program run as a child for what it prints and
// its exit status, and the options carried out on a real window with real
// clients on 127.0.0.1.

#include "charset.h"
#include "commandline.h"
#include "display.h"
#include "fixtures.h"
#include "formwindow.h"
#include "lineends.h"
#include "net.h"
#include "nettesting.h"
#include "recording.h"
#include "replies.h"
#include "sendend.h"
#include "sendtools.h"
#include "sentlines.h"
#include "startoptions.h"
#include "support/child.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "translations.h"
#include "Unit1.h"
#include "viewtimes.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <numeric>

using namespace support;

namespace {

// The program run to its end, with a platform that does not exist: had it
// made its application (and so a window's connection), it would have said
// that no window can be opened. `environment`: the changes to ours
// ("NAME=value" sets, "NAME" removes).
struct ProgramRun {
    // The child runs to its end inside this constructor, so the fields are filled once it returns
    // and a test only reads them. A caller that gives its own `environment` replaces the default
    // one, the platform setting included, and has to name that again if it still wants it, as
    // japaneseWhereTheLocaleAsks does.
    explicit ProgramRun(const QStringList &arguments,
                        const std::vector<std::string> &environment = {"QT_QPA_PLATFORM=no-such-platform"})
    {
        // English, whatever the locale the tests run in, unless `environment` says.
        std::vector<std::string> changes{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG=C.UTF-8"};
        // The caller's changes go after the defaults, so that a LANG of its own follows
        // LANG=C.UTF-8 and takes its place. LANGUAGE, LC_ALL and LC_MESSAGES are removed because
        // they outrank LANG when the language of messages is chosen; one left over from the
        // tester's shell would decide instead.
        changes.insert(changes.end(), environment.begin(), environment.end());
        std::vector<std::string> all;
        for (const QString &a : arguments)
            all.push_back(a.toStdString());
        Child program(LINESERVER_PROGRAM, all, {changes, true});
        // The wait comes first, since there is no exit status to ask for before the end. An exit
        // code of -1 counts as not finished, the same as running past 20 seconds.
        finished = program.waitForEnd(20000) && program.exitCode() != -1;
        status = program.exitCode();
        // Decoded as this test process reads local 8-bit text, whatever LANG the child was given.
        // The Japanese rows compare equal only where that is UTF-8.
        out = QString::fromLocal8Bit(program.output());
        err = QString::fromLocal8Bit(program.errors());
    }
    // To be checked before the rest: while it is false, `status` and the two texts do not describe
    // a complete run. The tests show `err` when this check fails.
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

using Window = ShownForm;

// The options that --help lists, each as its names and value are written
// there ("-h, --help", "--port N").
QStringList helpOptions(const QString &help)
{
    QStringList options;
    // The lazy match stops at the first two spaces, or at the line's end where the description
    // starts on the next line. A single space stays inside the match, so "  --port <N>  ..." gives
    // "--port <N>", and without its angle brackets "--port N", as the manual page has it. Wrapped
    // description lines do not match, having no dash after exactly two spaces.
    const QRegularExpression line("^  (-\\S.*?)(  |$)", QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(help); match.hasNext();)
        options << match.next().captured(1).remove('<').remove('>');
    return options;
}

// The options of the manual page's OPTIONS section: the tag of each .TP,
// its words joined as roff sets them, without fonts or escapes.
QStringList pageOptions(const QString &page)
{
    QStringList options;
    const QStringList lines = page.split('\n');
    // The heading has to be this very line. Without it `from` is -1, the loop below does not run
    // and the list comes back empty.
    const qsizetype from = lines.indexOf(".SH OPTIONS");
    // The loop starts after the heading, which would otherwise end it at once, being a .SH line
    // itself. It stops one line before the last because a .TP is read together with the line that
    // follows it.
    for (qsizetype i = from + 1; from >= 0 && i + 1 < lines.size() && !lines[i].startsWith(".SH"); ++i) {
        if (lines[i] != ".TP")
            continue;
        // Takes a font macro of one or two letters and its arguments apart, such as .B, .BR or
        // .BI. A tag line that is no such macro is taken as it stands, by the branch below.
        const QRegularExpressionMatch macro = QRegularExpression("^\\.([BIR]{1,2}) (.*)$").match(lines[i + 1]);
        if (!macro.hasMatch()) {
            options << lines[i + 1];
            continue;
        }
        // .B and .I set their words as written; the alternating ones (.BR,
        // .BI, ...) set them one against the other, a quoted one with its spaces.
        const bool alternating = macro.captured(1).size() == 2;
        QString joined;
        // Splitting at the quotes puts what was inside them at the odd places and what was outside
        // at the even ones. With .BI "\-\-port " N the parts are an empty one, `\-\-port ` and `
        // N`: the quoted part keeps its space, the last loses its own, and they join to `\-\-port
        // N`.
        const QStringList parts = macro.captured(2).split('"');
        for (qsizetype k = 0; k < parts.size(); ++k)
            joined += alternating && k % 2 == 0 ? QString(parts[k]).remove(' ') : parts[k];
        // roff writes a plain hyphen as `\-`, and has font changes such as `\fB` and the
        // zero-width `\&` in its text. With these resolved the tag reads as the help prints it,
        // "--port N", and the two lists can be compared as strings.
        joined.replace("\\-", "-").remove(QRegularExpression("\\\\f[BIRP]|\\\\&"));
        options << joined.simplified();
    }
    return options;
}

}  // namespace

// The tests work in two ways. ProgramRun and Child start the built program and look at it from
// outside: its output, its exit status, its port. The others call ReadCommandLine and hand the
// options to StartAsAsked on a window in this process. Those share process-wide state, such as the
// line ends, the character set and the translation, so a test that changes it puts the default
// back for the tests after it.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // QTest runs these slots in the order they are declared. One whose name ends in _data is not a
    // test: it fills the table for the slot of the same name without that ending, which then runs
    // once for each row.
    void sentLinesAndTimesForOneRun_data();
    void sentLinesAndTimesForOneRun();
    void wrongArgumentsAreToldWithoutAWindow_data();
    void wrongArgumentsAreToldWithoutAWindow();
    void noWindowIsToldWithStatus2_data();
    void noWindowIsToldWithStatus2();
    void aFailedStartLeavesNoRecordFile_data();
    void aFailedStartLeavesNoRecordFile();
    void helpAndVersion_data();
    void helpAndVersion();
    void manualPageNamesEveryOption();
    void japaneseWhereTheLocaleAsks_data();
    void japaneseWhereTheLocaleAsks();
    void translationFollowsTheLocale_data();
    void translationFollowsTheLocale();
    void valuesAreRead_data();
    void valuesAreRead();
    void noArgumentsAskNothing();
    void portAndListenStartTheServer();
    void recordStartsBeforeListening();
    void theProgramListensAsAsked();
    void repliesFile();
    void lineEndsForThisRun_data();
    void lineEndsForThisRun();
    void theFirstClientsLinesAreCutAsAsked();
    void sendingForThisRun_data();
    void sendingForThisRun();
    void theFirstLineGoesAsAsked();
    void commandsFile();
    void charsetForThisRun_data();
    void charsetForThisRun();
    void theFirstClientsLinesAreDecodedAsAsked();
};

void TestCommandLine::wrongArgumentsAreToldWithoutAWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Only the part that differs from row to row. The test itself adds "lineserver: " before it
    // and the line pointing to --help after it.
    QTest::addColumn<QString>("message");
    QTest::newRow("port 0") << QStringList{"--port", "0"} << "--port: '0' is not a port number (1 to 65535)";
    // One above the highest port. With the row before it, this holds both ends of the range from
    // outside; valuesAreRead has 1 and 65535 from inside.
    QTest::newRow("port 65536") << QStringList{"--port", "65536"}
                                << "--port: '65536' is not a port number (1 to 65535)";
    QTest::newRow("port negative") << QStringList{"--port=-1"} << "--port: '-1' is not a port number (1 to 65535)";
    QTest::newRow("port not a number") << QStringList{"--port", "http"}
                                       << "--port: 'http' is not a port number (1 to 65535)";
    QTest::newRow("port with a tail") << QStringList{"--port", "5000x"}
                                      << "--port: '5000x' is not a port number (1 to 65535)";
    // These are the words of Qt's parser, which is why no "--port: " stands before them as in the
    // rows above. The same goes for the unknown option and for a value given to a switch.
    QTest::newRow("port without its value") << QStringList{"--port"} << "Missing value after '--port'.";
    QTest::newRow("unknown option") << QStringList{"--colour"} << "Unknown option 'colour'.";
    QTest::newRow("an argument") << QStringList{"5000"} << "unexpected argument '5000'";
    QTest::newRow("record into no folder") << QStringList{"--record", "/no/such/folder/file"}
                                           << "--record: /no/such/folder/file: No such file or directory";
    // The folder exists here, so the failure is of another kind than in the row before: the reason
    // after the path is the system's own for each.
    QTest::newRow("record into a folder") << QStringList{"--record", "/"} << "--record: /: Is a directory";
    QTest::newRow("port twice") << QStringList{"--port", "1", "--port", "2"} << "--port: given more than once";
    // Repeating an option is refused even where the values agree, and -port with a single dash
    // counts as the same option as --port.
    QTest::newRow("port twice, the same") << QStringList{"--port=5000", "-port", "5000"}
                                          << "--port: given more than once";
    // Neither folder exists, yet the message is about the repetition: that is looked for before
    // the paths are tried.
    QTest::newRow("record twice") << QStringList{"--record", "/no/such/a", "--record", "/no/such/b"}
                                  << "--record: given more than once";
    QTest::newRow("line end of no bytes") << QStringList{"--line-end", ""}
                                          << "--line-end: '' is no line end (lf, cr, any, or a delimiter): no bytes given";
    // In the C++ source the backslash is doubled; the program gets the two characters \e and
    // quotes them back as they were given.
    QTest::newRow("line end with an escape that is none")
        << QStringList{"--line-end", "\\e"}
        << "--line-end: '\\e' is no line end (lf, cr, any, or a delimiter): \\e is no escape (\\r \\n \\t \\0 \\\\ \\xHH)";
    QTest::newRow("line end with one hex digit")
        << QStringList{"--line-end=\\x3"}
        << "--line-end: '\\x3' is no line end (lf, cr, any, or a delimiter): \\x needs two hex digits";
    QTest::newRow("idle flush not a number") << QStringList{"--idle-flush", "soon"}
                                             << "--idle-flush: 'soon' is no number of milliseconds (0 to 3600000)";
    QTest::newRow("idle flush negative") << QStringList{"--idle-flush=-5"}
                                         << "--idle-flush: '-5' is no number of milliseconds (0 to 3600000)";
    // One more than the highest pause taken, 3600000 ms, which is 60 minutes of 60 seconds of 1000
    // ms.
    QTest::newRow("idle flush over an hour") << QStringList{"--idle-flush", "3600001"}
                                             << "--idle-flush: '3600001' is no number of milliseconds (0 to 3600000)";
    QTest::newRow("send end not a name") << QStringList{"--send-end", "crlf2"}
                                         << "--send-end: 'crlf2' is no line end (crlf, lf, cr or none)";
    QTest::newRow("send end in capitals") << QStringList{"--send-end=CRLF"}
                                          << "--send-end: 'CRLF' is no line end (crlf, lf, cr or none)";
    QTest::newRow("send end written as bytes") << QStringList{"--send-end", "\\r\\n"}
                                               << "--send-end: '\\r\\n' is no line end (crlf, lf, cr or none)";
    QTest::newRow("send end empty") << QStringList{"--send-end", ""}
                                    << "--send-end: '' is no line end (crlf, lf, cr or none)";
    QTest::newRow("send end without its value") << QStringList{"--send-end"} << "Missing value after '--send-end'.";
    QTest::newRow("escapes with a value") << QStringList{"--escapes=on"} << "Unexpected value after '--escapes'.";
    QTest::newRow("hex input with a value") << QStringList{"--hex-input=yes"}
                                            << "Unexpected value after '--hex-input'.";
    QTest::newRow("no character set") << QStringList{"--charset="} << "--charset: no character set named";
    QTest::newRow("an unknown character set") << QStringList{"--charset", "NO-SUCH-SET"}
                                              << "--charset: 'NO-SUCH-SET' is no character set that iconv knows";
    // iconv knows this set, so the row above does not cover it. In UTF-16 an ASCII character takes
    // two bytes, one of them zero, and a line end or a digit is no longer the single byte that it
    // is in ASCII.
    QTest::newRow("a set that is not ASCII's")
        << QStringList{"--charset", "UTF-16"}
        << "--charset: 'UTF-16' does not keep ASCII's digits, letters and line ends as they are";
    QTest::newRow("character set twice") << QStringList{"--charset", "UTF-8", "--charset", "EUC-JP"}
                                         << "--charset: given more than once";
    QTest::newRow("times of no such kind") << QStringList{"--times", "since"}
                                           << "--times: 'since' is none of off, arrival, before, sent";
    QTest::newRow("times in capitals") << QStringList{"--times=SENT"}
                                       << "--times: 'SENT' is none of off, arrival, before, sent";
    QTest::newRow("show sent with a value") << QStringList{"--show-sent=yes"}
                                            << "Unexpected value after '--show-sent'.";
}

void TestCommandLine::wrongArgumentsAreToldWithoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ProgramRun run(arguments);
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, 2);
    // The whole of standard error is compared, not just a part of it. A second message, such as
    // Qt's own about the platform that does not exist, would fail the row, and so would show a
    // program that went on after the wrong argument.
    QCOMPARE(run.err, "lineserver: " + message + "\nTry 'lineserver --help' for the options.\n");
    QCOMPARE(run.out, QString());
}

// Qt's own options, or the platform, such that no window can be opened:
// told as a wrong option is, after what Qt said of it.
void TestCommandLine::noWindowIsToldWithStatus2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");  // else none to connect to
    QTest::newRow("-platform bogus") << QStringList{"-platform", "bogus"} << true;
    QTest::newRow("no display") << QStringList{} << false;
}

void TestCommandLine::noWindowIsToldWithStatus2()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    // A name without a value removes the variable. ProgramRun's default is replaced here, so the
    // platform is the one in the arguments or, with none there, the one Qt picks by itself.
    std::vector<std::string> environment{"QT_QPA_PLATFORM"};
    // Without these two variables Qt is told of neither an X nor a Wayland display to connect to,
    // even when the tests run on a desktop.
    if (!display)
        environment.insert(environment.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
    const ProgramRun run(arguments, environment);
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, 2);
    // Only the end is compared, because Qt's words before it are not this program's to fix. The
    // newline at the start of the text means that something was printed first and that the
    // program's own message begins on a line of its own.
    QVERIFY2(run.err.endsWith("\nlineserver: cannot open the window (no display, or a -platform that does not "
                              "work)\n"),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

// The record file is made once the window is up: a start that fails before
// (or at) that leaves no file behind.
void TestCommandLine::aFailedStartLeavesNoRecordFile_data()
{
    QTest::addColumn<bool>("wrongRules");  // else no window can be opened
    QTest::newRow("a wrong rules file after it") << true;
    QTest::newRow("no window") << false;
}

void TestCommandLine::aFailedStartLeavesNoRecordFile()
{
    QFETCH(bool, wrongRules);
    QTemporaryDir dir;
    const QString record = dir.filePath("record.txt");
    QStringList arguments{"--record", record};
    // The rules are wrong because "reply" is no kind of rule, which repliesFile checks in detail.
    // In the other row the arguments are sound, and the start fails through the missing platform
    // that ProgramRun sets by default.
    if (wrongRules) {
        const QString rules = dir.filePath("rules.txt");
        QFile file(rules);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("reply X => Y\n");
        // Closing writes out what QFile still holds in its buffer. The child opens the file by its
        // name, so the text has to be there before it starts.
        file.close();
        arguments << "--replies" << rules;
    }
    const ProgramRun run(arguments);
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, 2);
    // The folder was made new for this row, so a file found here could only come from the child.
    // The path itself is a good one that could have been written.
    QVERIFY(!QFile::exists(record));
}

void TestCommandLine::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("-h") << "-h";
    QTest::newRow("--version") << "--version";
}

void TestCommandLine::helpAndVersion()
{
    QFETCH(QString, option);
    const ProgramRun run({option});
    QVERIFY2(run.finished, qPrintable(run.err));
    // Status 0 although the platform does not exist: help and version are answered before a window
    // is tried. The empty standard error below says the same.
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    if (option == "--version") {
        QCOMPARE(run.out, QString("lineserver 1.0\n"));
        return;
    }
    QVERIFY2(run.out.startsWith("Usage: lineserver [options]\n"), qPrintable(run.out));
    for (const char *listed : {"--port <N>", "--listen", "--record <FILE>", "--send-end <END>", "--escapes",
                               "--hex-input", "--help", "--version"})
        QVERIFY2(run.out.contains(listed), listed);
    // Qt's own options are let through, not offered.
    QVERIFY(!run.out.contains("platform"));
}

// Every option of --help has its entry in the manual page, and the page
// names no option that the program does not have.
void TestCommandLine::manualPageNamesEveryOption()
{
    const ProgramRun run({"--help"});
    QVERIFY2(run.finished && run.status == 0, qPrintable(run.err));
    QFile file(LINESERVER_MANPAGE);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList inHelp = helpOptions(run.out);
    const QStringList inPage = pageOptions(QString::fromUtf8(file.readAll()));
    // Guards the comparison itself. If the layout of the help changed and helpOptions found
    // nothing, the first loop would have nothing to go through and would pass without having
    // compared anything.
    QVERIFY(inHelp.contains("--port N"));
    for (const QString &option : inHelp)
        QVERIFY2(inPage.contains(option), qPrintable(option + ": in --help, not in the manual page's OPTIONS"));
    // The other direction, which the first loop cannot see: an entry left in the page after its
    // option was removed or renamed in the program.
    for (const QString &option : inPage)
        QVERIFY2(inHelp.contains(option), qPrintable(option + ": in the manual page, not in --help"));
}

// The help and the messages in the locale's language; Japanese needs no
// Japanese locale installed, only its name.
void TestCommandLine::japaneseWhereTheLocaleAsks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");  // the start of what it prints
    QTest::newRow("help") << QStringList{"--help"} << "ja_JP.UTF-8" << 0 << "使い方: lineserver [オプション]\n";
    QTest::newRow("a wrong port") << QStringList{"--port", "0"} << "ja_JP.UTF-8" << 2
                                  << "lineserver: --port: '0' はポート番号ではありません (1〜65535)\n"
                                     "オプションは 'lineserver --help' で確認できます。\n";
    // The sentence comes from Qt's parser, so this row and the next show that Qt's part is
    // translated too, and not only the program's own messages.
    QTest::newRow("an unknown option, Qt's words") << QStringList{"--colour"} << "ja_JP.UTF-8" << 2
                                                   << "lineserver: 'colour' は未知のオプションです。\n";
    QTest::newRow("a missing value, Qt's words") << QStringList{"--port"} << "ja_JP.UTF-8" << 2
                                                 << "lineserver: '--port' の後に値がありません。\n";
    QTest::newRow("given twice") << QStringList{"--port=1", "--port=2"} << "ja_JP.UTF-8" << 2
                                 << "lineserver: --port: 2 回以上指定されています\n";
    // A language without a translation gets the English text, not an error and not an empty one.
    QTest::newRow("German: English") << QStringList{"--help"} << "de_DE.UTF-8" << 0 << "Usage: lineserver [options]\n";
}

void TestCommandLine::japaneseWhereTheLocaleAsks()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, lang);
    QFETCH(int, status);
    QFETCH(QString, said);
    // LANG alone decides, since ProgramRun removes the variables that would outrank it. The
    // missing platform is named again because this list replaces the default one.
    const ProgramRun run(arguments, {"QT_QPA_PLATFORM=no-such-platform", ("LANG=" + lang).toStdString()});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, status);
    // Help goes to standard output, and a refused argument to standard error.
    const QString printed = status == 0 ? run.out : run.err;
    QVERIFY2(printed.startsWith(said), qPrintable(printed));
    if (arguments != QStringList{"--help"})
        return;
    // Every option's description, Qt's own included, is in the help's
    // language: an option added without its translation shows here.
    const QRegularExpression option("^  (-\\S.*?)  +(\\S.*)$", QRegularExpression::MultilineOption);
    int options = 0;
    for (auto match = option.globalMatch(printed); match.hasNext(); ++options) {
        const QRegularExpressionMatch m = match.next();
        const QString description = m.captured(2);
        // Kana and kanji lie above U+3000, so one such character is enough to call a description
        // Japanese. The comparison below works both ways: in the ja row a description without any
        // fails, and in the German row a description with one fails.
        const bool japanese = std::any_of(description.begin(), description.end(), [](QChar c) { return c.unicode() > 0x3000; });
        QVERIFY2(japanese == lang.startsWith("ja"), qPrintable(m.captured(1) + ": " + description));
    }
    // Without a lower bound, a change of layout that left the expression without a match would let
    // the loop above pass unseen.
    QVERIFY(options >= 7);
    // As wide as a terminal, each Japanese character taking two columns:
    // Qt's parser counts it as one and breaks only at spaces.
    for (const QString &line : printed.split('\n')) {
        // Characters from U+2E80 on, where the East Asian blocks begin, count as two columns and
        // the rest as one. "使い方: " is three wide characters, a colon and a space, so 3 * 2 + 2 = 8
        // columns, where its length is 5.
        const int columns = std::accumulate(line.begin(), line.end(), 0,
                                            [](int n, QChar c) { return n + (c.unicode() >= 0x2E80 ? 2 : 1); });
        QVERIFY2(columns <= 80, qPrintable(QString("%1 columns: %2").arg(columns).arg(line)));
    }
}

void TestCommandLine::translationFollowsTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("japanese");
    QTest::newRow("ja_JP") << "ja_JP" << true;
    QTest::newRow("ja") << "ja" << true;
    QTest::newRow("en_US") << "en_US" << false;
    QTest::newRow("de_DE: none kept") << "de_DE" << false;
    QTest::newRow("C") << "C" << false;
}

void TestCommandLine::translationFollowsTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, japanese);
    // The result says whether a translation was found for the locale. The two lookups below then
    // show that it is also in use, for a text in the QObject context and for one of the command
    // line's own messages.
    QCOMPARE(LoadTranslations(QLocale(locale)), japanese);
    QCOMPARE(QCoreApplication::translate("QObject", "&File"), japanese ? QString("ファイル(&F)") : QString("&File"));
    QCOMPARE(app::translate("CommandLine", "no file named"),
             japanese ? QString("ファイル名がありません") : QString("no file named"));
    // A locale without a translation has to take the earlier one away again, not just add nothing.
    // Later tests in this process depend on it too: charsetForThisRun compares menu items with
    // their English texts.
    LoadTranslations(QLocale::c());
    QCOMPARE(QCoreApplication::translate("QObject", "&File"), QString("&File"));
}

void TestCommandLine::valuesAreRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 0 can stand for "none" because it is no port the option takes; the test turns an unset port
    // into 0 with value_or.
    QTest::addColumn<int>("port");  // 0: none
    QTest::addColumn<bool>("listen");
    QTest::newRow("lowest port") << QStringList{"--port", "1"} << 1 << false;
    QTest::newRow("highest port, =") << QStringList{"--port=65535"} << 65535 << false;
    QTest::newRow("single dash, listen") << QStringList{"-port", "5000", "-listen"} << 5000 << true;
    // "offscreen" and "fusion" are the values of Qt's options. They must be passed over together
    // with them, or they would be refused as unexpected arguments, as a bare 5000 is.
    QTest::newRow("Qt's own options between")
        << QStringList{"-platform", "offscreen", "--listen", "-style", "fusion", "-reverse"} << 0 << true;
}

void TestCommandLine::valuesAreRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    QFETCH(bool, listen);
    // The list begins with the program's name, as argv does, and the arguments proper come after
    // it.
    const CommandLine line = ReadCommandLine(QStringList{"lineserver"} + arguments);
    // An unset exitStatus means that the program should go on and open its window. When it is set,
    // `output` holds the text to print, so it is shown here as the reason for the failure.
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    QCOMPARE(line.options.port.value_or(0), port);
    QCOMPARE(line.options.listen, listen);
    QVERIFY(line.options.record.isEmpty());
}

void TestCommandLine::noArgumentsAskNothing()
{
    const CommandLine line = ReadCommandLine({"lineserver"});
    QVERIFY(!line.exitStatus);
    QVERIFY(!line.options.port && !line.options.listen && line.options.record.isEmpty());
    Window w;
    // With nothing asked, StartAsAsked must leave the window as it was: the port field with its
    // usual 50001 and the status memo without a line.
    StartAsAsked(w.form, line.options);
    QCOMPARE(w.form.Edit1->text(), QString("50001"));
    QCOMPARE(w.form.Memo3->lineCount(), 0);
}

void TestCommandLine::sentLinesAndTimesForOneRun_data()
{
    QTest::addColumn<QString>("times");
    QTest::addColumn<int>("mode");  // text::TimesShown
    QTest::newRow("off") << "off" << int(text::TimesShown::off);
    QTest::newRow("arrival") << "arrival" << int(text::TimesShown::arrival);
    QTest::newRow("before") << "before" << int(text::TimesShown::sinceBefore);
    QTest::newRow("sent") << "sent" << int(text::TimesShown::sinceSent);
}

// --show-sent and --times put their choices in force, checked in the View
// menu, and remember neither.
void TestCommandLine::sentLinesAndTimesForOneRun()
{
    QFETCH(QString, times);
    QFETCH(int, mode);
    // Made before the windows, so it runs after they are gone, and it runs as well when a check
    // fails and returns early.
    const auto forgotten = qScopeGuard([] { display::ShowSentLines(false); });
    const CommandLine line = ReadCommandLine({"lineserver", "--show-sent", "--times", times});
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    {
        // This window ends with the block. The checks after it then see only what was kept beyond
        // the window.
        Window w;
        StartAsAsked(w.form, line.options);
        QVERIFY(w.form.menus.times.sentLines->isChecked());
        QVERIFY(display::SentLinesShown());
        QCOMPARE(int(w.form.Memo1->timesShown()), mode);
        QCOMPARE(w.form.menus.arrivalTimes->isChecked(), mode == int(text::TimesShown::arrival));
    }
    QVERIFY(!SentLinesChosen());
    QCOMPARE(TimesChosen(), text::TimesShown::off);
    // Made without StartAsAsked, as in a next run without options: what the first window was asked
    // to show must not appear in it.
    Window w;
    QVERIFY(!w.form.menus.times.sentLines->isChecked());
    QCOMPARE(w.form.Memo1->timesShown(), text::TimesShown::off);
}

void TestCommandLine::portAndListenStartTheServer()
{
    const int port = freePort();
    const CommandLine line = ReadCommandLine({"lineserver", "--port", QString::number(port), "--listen"});
    QVERIFY(!line.exitStatus);
    Window w;
    StartAsAsked(w.form, line.options);
    QCOMPARE(w.form.Edit1->text(), QString::number(port));
    // The socket's number differs from run to run, so it is matched and not compared. Exactly one
    // such line means that the server was started once.
    static const QRegularExpression made("^listen socket \\d+ is made\\.$");
    QCOMPARE(lines(w.form.Memo3).filter(made).size(), 1);
    QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Memo2));  // as the button leaves it
    const Fd client = connectClient(port);
    QVERIFY(client.get() != -1);
    // A connect succeeds as soon as the system has queued the connection, which can be before the
    // program accepts it. The client is listed only when the window's events have been handled,
    // hence the wait.
    QVERIFY(waitFor([&] { return w.form.ComboBox1->count() == 1; }));
}

void TestCommandLine::recordStartsBeforeListening()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("record.txt");
    // --listen stands before --record on purpose of the check: the order of the steps is
    // StartAsAsked's, not that of the arguments.
    const CommandLine line = ReadCommandLine({"lineserver", "--listen", "--port", QString::number(freePort()),
                                              "--record", path});
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    QCOMPARE(line.options.record, path);
    Window w;
    StartAsAsked(w.form, line.options);
    const QStringList status = lines(w.form.Memo3);
    QCOMPARE(status.size(), 3);
    // The recording has to be running before the listen socket is made, or what happens from the
    // first moment of listening could be missing from the file.
    QCOMPARE(status.first(), "recording to " + path);
    QVERIFY(status[1].startsWith("listen socket "));
    QVERIFY(w.form.recording->active());
}

// The real program, given the options, listens on the port once it is up.
void TestCommandLine::theProgramListensAsAsked()
{
    const int port = freePort();
    Child program(LINESERVER_PROGRAM, {"-platform", "offscreen", "--port", std::to_string(port), "--listen"},
                  {{"QT_QPA_PLATFORM"}});
    QVERIFY(program.started());
    Fd client;
    // Until the child listens, a connection is refused, so it is tried again for up to 20 seconds.
    // `client` is declared outside so that the connection that succeeds outlives the lambda.
    QVERIFY(waitFor([&] {
        client = connectClient(port, nullptr, AF_INET, 0, 1000);
        return client.get() != -1;
    }, 20000));
    // Started well, the program stays in its window and does not end by itself. It is killed, and
    // then waited for so that no child is left behind.
    program.kill();
    QVERIFY(program.waitForEnd(5000));
}

// A wrong rules file is told line by line before any window; a sound one
// is in force, and said, once the window is up.
void TestCommandLine::repliesFile()
{
    QTemporaryDir dir;
    const QString wrong = dir.filePath("wrong.txt");
    QFile file(wrong);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first line is sound and the other three are each wrong in their own way. The byte E9 is
    // é in Latin-1, but in UTF-8 it would open a sequence of three bytes, and a space follows it.
    // All three are expected from one run, so reading must go on after the first wrong line.
    file.write("equals PING => PONG\nreply X => Y\nequals NOARROW\nequals caf\xe9 => Latin-1\n");
    file.close();
    const ProgramRun run({"--replies", wrong});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(wrong + ":2: unknown kind") && run.err.contains(wrong + ":3: missing '=>'"),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(wrong + ":4: invalid UTF-8"), qPrintable(run.err));

    const QString sound = dir.filePath("sound.txt");
    QFile good(sound);
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write("equals PING => PONG\n");
    good.close();
    const CommandLine line = ReadCommandLine({"lineserver", "--replies", sound});
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    Window w;
    StartAsAsked(w.form, line.options);
    // Waited for, where commandsFile compares its line at once: this one may come only after
    // events have been handled.
    WAIT_COMPARE(lines(w.form.Memo3), QStringList{"replies: 1 rule on"}, 5000);
    // The rules belong to the process and not to the window. An empty set turns them off, or a
    // later test's client could be answered by them.
    replies::Apply({});
}

void TestCommandLine::lineEndsForThisRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("delimiter");
    QTest::addColumn<int>("idleMs");
    using At = net::LineEnds::At;
    QTest::newRow("none given") << QStringList{} << int(At::lf) << QByteArray() << 0;
    QTest::newRow("lf") << QStringList{"--line-end", "lf"} << int(At::lf) << QByteArray() << 0;
    QTest::newRow("cr") << QStringList{"--line-end=cr"} << int(At::cr) << QByteArray() << 0;
    QTest::newRow("any, with a pause") << QStringList{"--line-end", "any", "--idle-flush", "150"} << int(At::any)
                                       << QByteArray() << 150;
    // The argument is the four characters \x03, and the delimiter expected from it is the one byte
    // 03. In the next row the six characters OK\r\n become four bytes.
    QTest::newRow("ETX") << QStringList{"--line-end", "\\x03"} << int(At::delimiter) << QByteArray("\x03") << 0;
    QTest::newRow("a word, CR LF") << QStringList{"--line-end", "OK\\r\\n"} << int(At::delimiter)
                                   << QByteArray("OK\r\n") << 0;
    // 0 is a value that is taken, and it gives the same as no option at all: no pause.
    QTest::newRow("a pause of 0") << QStringList{"--idle-flush", "0"} << int(At::lf) << QByteArray() << 0;
}

void TestCommandLine::lineEndsForThisRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, at);
    QFETCH(QByteArray, delimiter);
    QFETCH(int, idleMs);
    const auto restore = qScopeGuard([] {
        net::SetLineEnds({});
        net::SetIdleFlush(0);
    });
    const CommandLine line = ReadCommandLine(QStringList{"lineserver"} + arguments);
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    const net::LineEnds asked{net::LineEnds::At(at), delimiter.toStdString()};
    // Without the option the value is unset, and a default LineEnds stands in for it: lines end at
    // LF, with no delimiter. The "none given" row relies on that.
    QCOMPARE(line.options.lineEnds.value_or(net::LineEnds{}), asked);
    QCOMPARE(line.options.idleFlushMs.value_or(0), idleMs);
    Window w;
    StartAsAsked(w.form, line.options);
    QCOMPARE(net::LineEndsInForce(), asked);
    QCOMPARE(net::IdleFlushMs(), idleMs);
    const LineEndsMenu &m = w.form.menus.lineEnds;
    const QAction *checked = at == int(net::LineEnds::At::lf)   ? m.atLf
                             : at == int(net::LineEnds::At::cr) ? m.atCr
                             : at == int(net::LineEnds::At::any) ? m.atAny
                                                                  : m.atDelimiter;
    QVERIFY(checked->isChecked());
    QCOMPARE(m.idleFlush->isChecked(), idleMs > 0);
    QCOMPARE(w.form.Memo3->lineCount(), 0);  // nothing said: nothing is shown that was not before
}

void TestCommandLine::theFirstClientsLinesAreCutAsAsked()
{
    const auto restore = qScopeGuard([] {
        net::SetLineEnds({});
        net::SetIdleFlush(0);
    });
    const int port = freePort();
    const CommandLine line = ReadCommandLine(
        {"lineserver", "--port", QString::number(port), "--line-end", "\\x03", "--idle-flush", "100", "--listen"});
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    Window w;
    StartAsAsked(w.form, line.options);
    const Fd client = connectClient(port);
    QVERIFY(client.get() != -1);
    // The literal is in two pieces because a hex escape takes all hex digits that follow: \x03b
    // would be one character. The bytes sent are a, 03, b, LF, c. The first line ends at 03. LF
    // ends nothing here, so the rest has no end and is shown only after the pause of 100 ms.
    QVERIFY(sendAll(client.get(), "a\x03" "b\nc"));
    WAIT_COMPARE(w.form.Memo1->lineCount(), qsizetype(2), 20000);
    // What stands before the first " : " is put there by the program; the part after it is the
    // text that the client sent.
    QCOMPARE(w.form.Memo1->lineText(0).section(" : ", 1), QString("a"));
    QCOMPARE(w.form.Memo1->lineEnd(0), LineEnd::delimiter);
    // The LF inside the line is shown as the sign U+240A, so that it stays one line in the view.
    QCOMPARE(w.form.Memo1->lineText(1).section(" : ", 1), QString::fromUtf16(u"b\u240Ac"));
    QCOMPARE(w.form.Memo1->lineEnd(1), LineEnd::unended);
}

void TestCommandLine::sendingForThisRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("escapes");
    QTest::addColumn<bool>("hex");
    QTest::newRow("none given") << QStringList{} << "crlf" << false << false;
    QTest::newRow("crlf") << QStringList{"--send-end", "crlf"} << "crlf" << false << false;
    QTest::newRow("lf") << QStringList{"--send-end=lf"} << "lf" << false << false;
    QTest::newRow("cr") << QStringList{"--send-end", "cr"} << "cr" << false << false;
    QTest::newRow("none, with escapes") << QStringList{"--send-end", "none", "--escapes"} << "none" << true << false;
    QTest::newRow("hex input") << QStringList{"--hex-input"} << "crlf" << false << true;
    // The long names are taken with a single dash too, not read as a row of one-letter options.
    QTest::newRow("both switches") << QStringList{"-escapes", "-hex-input"} << "crlf" << true << true;
}

// In force and checked in the menu for the run, the preview shown with a
// switch on, nothing said and nothing remembered.
void TestCommandLine::sendingForThisRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, end);
    QFETCH(bool, escapes);
    QFETCH(bool, hex);
    const auto restore = qScopeGuard([] { net::SetSendEnd(net::SendEnd::crlf); });
    const CommandLine line = ReadCommandLine(QStringList{"lineserver"} + arguments);
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    QCOMPARE(std::string(net::SendEndName(line.options.sendEnd.value_or(net::SendEnd::crlf))), end.toStdString());
    QCOMPARE(line.options.escapes, escapes);
    QCOMPARE(line.options.hexInput, hex);
    QSettings settings;
    // Read before the window is made and compared at the end, rather than with fixed values, so
    // the test holds whatever the settings had in them.
    const QVariant remembered[] = {settings.value("send/lineEnd"), settings.value("send/escapes"),
                                   settings.value("send/hexInput")};
    Window w;
    StartAsAsked(w.form, line.options);
    QCOMPARE(std::string(net::SendEndName(net::SendEndInForce())), end.toStdString());
    const SendMenu &m = w.form.menus.send;
    const QAction *checked = end == "lf" ? m.endLf : end == "cr" ? m.endCr : end == "none" ? m.endNone : m.endCrLf;
    QVERIFY(checked->isChecked());
    QCOMPARE(m.escapes->isChecked(), escapes);
    QCOMPARE(m.hexInput->isChecked(), hex);
    // A widget counts as visible only when the window around it is, so this needs a form that is
    // really shown.
    QCOMPARE(w.form.findChild<QLabel *>("sendPreview")->isVisible(), escapes || hex);
    QCOMPARE(w.form.Memo3->lineCount(), 0);
    QCOMPARE(settings.value("send/lineEnd"), remembered[0]);
    QCOMPARE(settings.value("send/escapes"), remembered[1]);
    QCOMPARE(settings.value("send/hexInput"), remembered[2]);
}

// The first line typed goes as the command line asked: hex bytes, with LF.
void TestCommandLine::theFirstLineGoesAsAsked()
{
    const auto restore = qScopeGuard([] { net::SetSendEnd(net::SendEnd::crlf); });
    const int port = freePort();
    const CommandLine line =
        ReadCommandLine({"lineserver", "--port", QString::number(port), "--send-end", "lf", "--hex-input", "--listen"});
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    Window w;
    StartAsAsked(w.form, line.options);
    const Fd client = connectClient(port);
    QVERIFY(client.get() != -1);
    QVERIFY(waitFor([&] { return w.form.ComboBox1->count() == 1; }));
    // Chooses the client that the typed line goes to. The wait above comes first because there is
    // no entry 0 before the client is listed.
    w.form.ComboBox1->setCurrentIndex(0);
    QTest::keyClicks(w.form.Memo2, "41 54 00");
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    // 41, 54 and 00 are A, T and a zero byte, and LF follows as the line's end: four bytes. The
    // length is given to std::string because the zero would otherwise end the text after AT.
    QCOMPARE(receiveBytes(client.get(), 4), std::string("AT\0\n", 4));
}

// A wrong commands file is told line by line before any window, as a rules
// file is; a sound one is in the Commands menu, and said, once the window
// is up.
void TestCommandLine::commandsFile()
{
    QTemporaryDir dir;
    const QString wrong = dir.filePath("wrong.commands");
    QFile file(wrong);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello => HELLO\nnoarrow HELLO\nticks => T every 5\n");
    file.close();
    const ProgramRun run({"--commands", wrong});
    QVERIFY2(run.finished, qPrintable(run.err));
    QCOMPARE(run.status, 2);
    // The option is named once, before the first wrong line; the next one starts with the file's
    // path. The sound first line is not mentioned.
    QCOMPARE(run.err, "lineserver: --commands: " + wrong + ":2: missing '=>'\n" + wrong +
                          ":3: bad interval '5'\nTry 'lineserver --help' for the options.\n");

    const QString sound = dir.filePath("sound.commands");
    QFile good(sound);
    QVERIFY(good.open(QIODevice::WriteOnly));
    // Three lines but two commands: one written on a single line, and one whose step stands
    // indented below its name. The counts below are of commands.
    good.write("hello => HELLO\nlogin =>\n  send USER\n");
    good.close();
    const CommandLine line = ReadCommandLine({"lineserver", "--commands", sound});
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    QCOMPARE(line.options.commands, sound);
    Window w;
    StartAsAsked(w.form, line.options);
    QCOMPARE(lines(w.form.Memo3), QStringList{"commands: 2 loaded"});
    QCOMPARE(w.form.sendTools->commands().size(), size_t(2));
}

void TestCommandLine::charsetForThisRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("inForce");  // "": the locale's
    QTest::addColumn<QString>("checked");  // the item's text
    QTest::newRow("none given") << QStringList{} << "" << QString("The &Locale's (%1)").arg(text::LocaleCharset().c_str());
    QTest::newRow("Shift_JIS") << QStringList{"--charset", "Shift_JIS"} << "Shift_JIS" << "&Shift_JIS";
    // The name in force stays as it was typed, while the menu finds its own item for it without
    // regard to capitals.
    QTest::newRow("a name in other letters") << QStringList{"--charset=euc-jp"} << "euc-jp" << "&EUC-JP";
    // A set that has no item of its own is checked under Other, with its name in the text.
    QTest::newRow("another iconv knows") << QStringList{"--charset", "CP932"} << "CP932" << "&Other: CP932...";
}

// In force and shown in the menu, but not remembered: for this run only.
void TestCommandLine::charsetForThisRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, inForce);
    QFETCH(QString, checked);
    // An empty name goes back to the locale's character set, for the tests that follow.
    const auto restore = qScopeGuard([] { text::SetCharset({}); });
    const CommandLine line = ReadCommandLine(QStringList{"lineserver"} + arguments);
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    QCOMPARE(line.options.charset, inForce);
    Window w;
    const QVariant remembered = QSettings().value("view/charset");
    StartAsAsked(w.form, line.options);
    QCOMPARE(QString::fromStdString(text::CharsetChosen()), inForce);
    const CharsetMenu &m = w.form.menus.charset;
    QStringList checkedItems;
    for (QAction *item : m.menu->actions())
        if (item->isChecked())
            checkedItems << item->text();
    // The whole list is compared, so exactly one item may be checked: the former choice must have
    // lost its mark.
    QCOMPARE(checkedItems, QStringList{checked});
    QCOMPARE(QSettings().value("view/charset"), remembered);
    QCOMPARE(w.form.Memo3->lineCount(), 0);
}

void TestCommandLine::theFirstClientsLinesAreDecodedAsAsked()
{
    const auto restore = qScopeGuard([] { text::SetCharset({}); });
    const int port = freePort();
    const CommandLine line =
        ReadCommandLine({"lineserver", "--port", QString::number(port), "--charset", "EUC-JP", "--listen"});
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    Window w;
    StartAsAsked(w.form, line.options);
    const Fd client = connectClient(port);
    QVERIFY(client.get() != -1);
    // In EUC-JP these characters take two bytes each: C6 FC is 日, CB DC is 本 and B8 EC is 語. The
    // six bytes must come out as three characters, which decoding them as UTF-8 would not give.
    QVERIFY(sendAll(client.get(), "\xC6\xFC\xCB\xDC\xB8\xEC\n"));
    WAIT_COMPARE(w.form.Memo1->lineCount(), qsizetype(1), 20000);
    QCOMPARE(w.form.Memo1->lineText(0).section(" : ", 1), QString::fromUtf8("日本語"));
}

// Makes the application object that the windows above need and runs the slots. The class is
// declared in a source file and not in a header, so the code that moc makes for it is included
// after it.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
