// Answering by rule: the rules file, and replies as real clients on
// 127.0.0.1 get them, beside the operator's own sends; the Replies window
// driven with keys and the mouse.

#include "accessevents.h"
#include "display.h"
#include "format.h"
#include "formwindow.h"
#include "net.h"
#include "nettesting.h"
#include "replies.h"
#include "replieswindow.h"
#include "repliestesting.h"
#include "rulesfile.h"
#include "server.h"
#include "showntext.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace support;
using replies::Kind;
using replies::Rule;

Q_DECLARE_METATYPE(replies::Rule)

namespace {
struct Window;
// What the operator does in a test that hears the news of it.
using Act = std::function<void(Window &)>;
}  // namespace
Q_DECLARE_METATYPE(Act)

namespace {

// Puts the rules of a rules-file text in force; they must be sound.
void applyRules(const char *text)
{
    const replies::Parsed parsed = replies::ParseRules(QString::fromUtf8(text));
    QVERIFY(parsed.errors.empty());
    replies::Apply(parsed.rules);
}

// The client's next line within 10 s, without CR LF ("" for none), the
// display served meanwhile: a reply's status line waits for it.
std::string nextLine(LineReader &reader)
{
    std::string line;
    bool got = false;  // waitFor looks once more at the end: one line only
    waitFor([&] { return got = got || reader.readLine(line, 0); }, 10000);
    if (!got)
        return {};
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int socketNumber(Server &s, const Fd &client)
{
    return acceptedSocket(s.status, localPort(client.get()));
}

// Types `text` and Enter into the table's editor, once it has come; the
// table takes the text when its event loop next runs.
void enterIntoEditor(QTableWidget *table, const QString &text)
{
    auto editing = [&] { return table->viewport()->isAncestorOf(QApplication::focusWidget()); };
    QVERIFY(waitFor(editing, 5000));
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(waitFor([&] { return !editing(); }, 5000));
}

// Edits a cell the way the operator does: F2, the text typed, Enter.
void typeIntoCell(QTableWidget *table, int row, int column, const QString &text)
{
    table->setFocus();
    table->setCurrentCell(row, column);
    QTest::keyClick(table, Qt::Key_F2);
    enterIntoEditor(table, text);
}

// The Replies window shown and active, its status line bound.
struct Window {
    Window()
    {
        window.showRulesInForce();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        table = window.findChild<QTableWidget *>("rules");
    }
    Targets targets;
    RepliesWindow window;
    QTableWidget *table = nullptr;
    template <class T>
    T *find(const char *name) { return window.findChild<T *>(name); }
};

// Adds a rule as the operator does: Add, its pattern typed, then its reply.
void addRule(Window &w, const QString &pattern, const QString &reply)
{
    QTest::mouseClick(w.find<QPushButton>("add"), Qt::LeftButton);
    enterIntoEditor(w.table, pattern);
    typeIntoCell(w.table, w.table->rowCount() - 1, 3, reply);
}

// Answers the window's file dialog `name` with `path`, as its own button does.
bool answerFile(Window &w, const char *name, const QString &path)
{
    auto *files = shownChild<QFileDialog>(w.window, name);
    if (!files)
        return false;
    files->selectFile(path);
    QMetaObject::invokeMethod(files, "accept");
    return true;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QDialogButtonBox *buttons(Window &w)
{
    return w.find<QDialogButtonBox>("");
}

// Under ThreadSanitizer the runtime's own thread opens descriptors now and
// then, and may take the number between its release and the accept.
#ifdef LINESERVER_SANITIZE_THREAD
#define SKIP_UNLESS_REUSED(got, number) \
    if ((got) != (number))              \
        QSKIP("the sanitizer took the number to reuse");
#else
#define SKIP_UNLESS_REUSED(got, number)
#endif

QString sendTo(int socket, const QString &text)
{
    return QStringLiteral("send to %1 : |%2|").arg(socket).arg(text);
}

// How many times the status log has said what `notice` matches, counting
// the others a rate-limited line sums up: " (N more in the last second)".
int noticed(LogView &status, const QRegularExpression &notice)
{
    static const QRegularExpression more(" \\((\\d+) more in the last second\\)$");
    int n = 0;
    for (QString line : lines(&status)) {
        const QRegularExpressionMatch m = more.match(line);
        const int others = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (m.hasMatch())
            line.truncate(m.capturedStart());
        if (notice.match(line).hasMatch())
            n += 1 + others;
    }
    return n;
}

}  // namespace

class TestReplies : public QObject {
    Q_OBJECT

private slots:
    // The system's name service opens descriptors of its own on helper
    // threads, which would take the numbers the tests mean to reuse.
    void initTestCase()
    {
        net::SetNameLookupForTesting([](const std::string &) { return std::string(); });
    }
    void cleanup() { replies::Apply({}); }

    void ruleLines_data();
    void ruleLines();
    void errorsNameTheirLines();
    void roundTrip();
    void saveAndLoadAgain_data();
    void saveAndLoadAgain();
    void invalidUtf8IsAFileError();
    void loadFile();

    void answers_data();
    void answers();
    void delayedReplyWaitsAndSkipsAGoneConnection();
    void delayedRepliesAreBounded();
    void oncePerConnection();
    void rateBoundsARuleForEachConnection();
    void replyStormIsSaid();
    void repliesAndOperatorSendsInterleaved();
    void tooLongReplyIsSaidAndTheNextGoes();
    void tooComplexPatternIsSaid();
    void clientThatNeverReads();
    void rulesChangedWhileLinesArrive();
    void sendToAllWithAStalledClient();

    void windowAddsARuleAndTriesALine();
    void windowMarksAnInvalidRegexAndNeverAppliesIt();
    void windowSaysWhichPatternIsTooComplexForTheLineTried();
    void windowSavesOnlyWhatLoads_data();
    void windowSavesOnlyWhatLoads();
    void windowSavesAndLoadsTheRulesAsTheyAre();
    void windowReturnNeverApplies();
    void windowAsksBeforeApplyingNoRule();
    void windowAsksBeforeDroppingEdits_data();
    void windowAsksBeforeDroppingEdits();
    void windowLeavesAtOnceWithNothingEdited();
    void windowKeepsTheKeysAfterLoad_data();
    void windowKeepsTheKeysAfterLoad();
    void windowTellsWhatChanged_data();
    void windowTellsWhatChanged();
    void checkCellsSayTheirState();
};

void TestReplies::ruleLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Rule>("rule");
    auto rule = [](Kind kind, const char *pattern, const char *reply, int delay = 0, bool once = false) {
        return Rule{true, kind, QString::fromUtf8(pattern), QString::fromUtf8(reply), delay, once};
    };
    QTest::newRow("equals") << "equals PING => PONG" << "" << rule(Kind::equals, "PING", "PONG");
    QTest::newRow("prefix") << "prefix GET => VALUE 42" << "" << rule(Kind::prefix, "GET", "VALUE 42");
    QTest::newRow("regex") << R"(regex ^SET (\w+)=(\d+)$ => OK {1}={2})" << ""
                           << rule(Kind::regex, R"(^SET (\w+)=(\d+)$)", "OK {1}={2}");
    QTest::newRow("delay and once") << "contains ERROR => ACK {socket} after 250ms once" << ""
                                    << rule(Kind::contains, "ERROR", "ACK {socket}", 250, true);
    QTest::newRow("once then delay in seconds")
        << "equals A => B once after 2s" << "" << rule(Kind::equals, "A", "B", 2000, true);
    QTest::newRow("echo") << "echo" << "" << rule(Kind::echo, "", "");
    QTest::newRow("echo with options") << "echo after 10ms once" << "" << rule(Kind::echo, "", "", 10, true);
    QTest::newRow("spaces inside kept") << "equals a  b =>  c  d " << "" << rule(Kind::equals, "a  b", "c  d");
    QTest::newRow("empty reply") << "equals X =>" << "" << rule(Kind::equals, "X", "");
    Rule off = rule(Kind::prefix, "P", "Q");
    off.on = false;
    QTest::newRow("off") << "off prefix P => Q" << "" << off;
    QTest::newRow("unknown kind") << "reply PING => PONG" << "unknown kind 'reply'" << Rule{};
    QTest::newRow("missing arrow") << "equals PING PONG" << "missing '=>'" << Rule{};
    QTest::newRow("missing pattern") << "equals => PONG" << "missing pattern" << Rule{};
    QTest::newRow("invalid regex") << "regex SET (\\w+ => OK"
                                   << "invalid regex: missing closing parenthesis at offset 8" << Rule{};
    QTest::newRow("delay without unit") << "equals A => B after 250" << "bad delay '250'" << Rule{};
    QTest::newRow("delay in hours") << "equals A => B after 2h" << "bad delay '2h'" << Rule{};
    QTest::newRow("delay of nothing") << "equals A => B after 0ms" << "bad delay '0ms'" << Rule{};
    QTest::newRow("delay over an hour") << "equals A => B after 3601s" << "bad delay '3601s'" << Rule{};
    QTest::newRow("echo with a pattern") << "echo PING" << "echo takes no pattern: 'PING'" << Rule{};

    Rule rated = rule(Kind::equals, "A", "B", 250, true);
    rated.perSecond = 100;
    QTest::newRow("rate, delay and once") << "equals A => B at most 100/s after 250ms once" << "" << rated;
    Rule echoRated = rule(Kind::echo, "", "");
    echoRated.perSecond = 5;
    QTest::newRow("echo with a rate") << "echo at most 5/s" << "" << echoRated;
    QTest::newRow("rate of nothing") << "equals A => B at most 0/s" << "bad rate '0/s'" << Rule{};
    QTest::newRow("rate over a million") << "equals A => B at most 1000001/s" << "bad rate '1000001/s'" << Rule{};
    // Replies that read the same as before there was a rate.
    QTest::newRow("at most a number") << "equals A => at most 5" << "" << rule(Kind::equals, "A", "at most 5");
    QTest::newRow("at most a word") << "equals A => at most five" << "" << rule(Kind::equals, "A", "at most five");
    QTest::newRow("quotes as written") << R"(equals "x" => "y")" << "" << rule(Kind::equals, "\"x\"", "\"y\"");

    QTest::newRow("quoted") << R"(quoted equals "a=>b" => " b => c once" once)" << ""
                            << rule(Kind::equals, "a=>b", " b => c once", 0, true);
    QTest::newRow("quoted, escapes") << R"(quoted prefix "\"\\\t" => "\r\n")" << ""
                                     << rule(Kind::prefix, "\"\\\t", "\r\n");
    Rule quotedOff = rule(Kind::contains, " ", "");
    quotedOff.on = false;
    QTest::newRow("quoted, off") << R"(off quoted contains " " => "")" << "" << quotedOff;
    QTest::newRow("quoted echo") << "quoted echo once" << "" << rule(Kind::echo, "", "", 0, true);
    QTest::newRow("quoted, no pattern") << R"(quoted equals "" => "x")" << "missing pattern" << Rule{};
    QTest::newRow("quoted, unquoted pattern") << R"(quoted equals a => "x")" << "missing '\"'" << Rule{};
    QTest::newRow("quoted, no arrow") << R"(quoted equals "a" "x")" << "missing '=>'" << Rule{};
    QTest::newRow("quoted, open quote") << R"(quoted equals "a" => "x)" << "missing closing '\"'" << Rule{};
    QTest::newRow("quoted, unknown escape") << R"(quoted equals "a\q" => "x")" << "unknown escape '\\q'" << Rule{};
    QTest::newRow("quoted, text after the reply")
        << R"(quoted equals "a" => "x" y once)" << "unexpected 'y' after the reply" << Rule{};
}

void TestReplies::ruleLines()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    QFETCH(Rule, rule);
    const replies::Parsed parsed = replies::ParseRules(line);
    if (error.isEmpty()) {
        QVERIFY(parsed.errors.empty());
        QCOMPARE(parsed.rules.size(), size_t(1));
        QVERIFY(parsed.rules[0] == rule);
    } else {
        QCOMPARE(parsed.rules.size(), size_t(0));
        QCOMPARE(parsed.errors.size(), size_t(1));
        QCOMPARE(parsed.errors[0].line, 1);
        QCOMPARE(parsed.errors[0].what, error);
    }
}

// Comments and blank lines count as lines; each wrong line is named.
void TestReplies::errorsNameTheirLines()
{
    const replies::Parsed parsed =
        replies::ParseRules("# replies\n\nequals PING => PONG\n  # indented comment\nbogus x => y\necho\nprefix Q\n");
    QCOMPARE(parsed.rules.size(), size_t(2));
    QCOMPARE(parsed.errors.size(), size_t(2));
    QCOMPARE(replies::FileErrorText("r.rules", parsed.errors[0]), QString("r.rules:5: unknown kind 'bogus'"));
    QCOMPARE(replies::FileErrorText("r.rules", parsed.errors[1]), QString("r.rules:7: missing '=>'"));
    QCOMPARE(replies::FileErrorsText("r.rules", parsed.errors),
             QString("r.rules:5: unknown kind 'bogus'\nr.rules:7: missing '=>'"));
}

void TestReplies::roundTrip()
{
    const char *text = "equals PING => PONG\n"
                       "prefix GET => VALUE 42\n"
                       "regex ^SET (\\w+)=(\\d+)$ => OK {1}={2}\n"
                       "contains ERROR => ACK {socket} after 250ms once\n"
                       "off equals a b => {{literal}} after 2s\n"
                       "echo once\n";
    const replies::Parsed parsed = replies::ParseRules(QString::fromUtf8(text));
    QVERIFY(parsed.errors.empty());
    QCOMPARE(replies::FormatRules(parsed.rules), QString::fromUtf8(text));
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.rules");
    QVERIFY(replies::WriteRulesFile(path, parsed.rules, nullptr));
    replies::Parsed read;
    QVERIFY(replies::ReadRulesFile(path, read));
    QVERIFY(read.rules == parsed.rules);
}

void TestReplies::saveAndLoadAgain_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("refused");  // why Save refuses it; "" when it must come back the same
    auto rule = [](Kind kind, const QString &pattern, const QString &reply) {
        return Rule{true, kind, pattern, reply, 0, false};
    };
    QTest::newRow("plain") << rule(Kind::equals, "PING", "PONG") << "";
    QTest::newRow("=> in the pattern") << rule(Kind::equals, "a=>b", "b => c") << "";
    QTest::newRow("=> in a regex") << rule(Kind::regex, "(a)=>(b)", "{2}{1}") << "";
    QTest::newRow("reply ending 'after lunch'") << rule(Kind::equals, "when", "see you after lunch") << "";
    QTest::newRow("reply ending 'after 2s'") << rule(Kind::equals, "when", "after 2s") << "";
    QTest::newRow("reply ending 'once'") << rule(Kind::prefix, "how often", "just once") << "";
    QTest::newRow("reply 'once'") << rule(Kind::prefix, "how often", "once") << "";
    Rule onceOnce = rule(Kind::prefix, "how often", "once");
    onceOnce.once = true;
    QTest::newRow("reply 'once', once on") << onceOnce << "";
    QTest::newRow("reply ending 'at most 5/s'") << rule(Kind::equals, "how fast", "at most 5/s") << "";
    QTest::newRow("blanks at the edges") << rule(Kind::contains, "  a b ", " c  ") << "";
    QTest::newRow("pattern of a blank") << rule(Kind::contains, " ", "blank") << "";
    QTest::newRow("tabs at the edges") << rule(Kind::equals, "\tx", "y\t") << "";
    QTest::newRow("no-break spaces at the edges") << rule(Kind::equals, "\u00a0x", "y\u00a0") << "";
    QTest::newRow("CR and LF inside") << rule(Kind::equals, "a\rb", "c\nd") << "";
    QTest::newRow("quotes and backslashes") << rule(Kind::equals, R"("a\")", R"(\"b\n)") << "";
    QTest::newRow("a comment's mark") << rule(Kind::equals, "# not a comment", "#") << "";
    QTest::newRow("kind and option words") << rule(Kind::equals, "off quoted equals", "=> once") << "";
    QTest::newRow("not ASCII") << rule(Kind::prefix, QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("\xe2\x98\x95")) << "";
    Rule everything = rule(Kind::contains, " x=>y ", " after lunch once");
    everything.on = false;
    everything.delayMs = 1500;
    everything.once = true;
    everything.perSecond = 20;
    QTest::newRow("off, with every option") << everything << "";
    Rule echo = rule(Kind::echo, "", "");
    echo.perSecond = 100;
    QTest::newRow("echo with a rate") << echo << "";
    Rule escaped = rule(Kind::equals, "STATUS", R"(OK\r\nREADY\x03)");
    escaped.escapes = true;
    QTest::newRow("escapes on") << escaped << "";
    Rule escapedQuoted = rule(Kind::equals, "a=>b", R"( "\x41" after lunch)");
    escapedQuoted.escapes = true;
    escapedQuoted.once = true;
    QTest::newRow("escapes on, quoted, with an option") << escapedQuoted << "";

    QTest::newRow("invalid regex") << rule(Kind::regex, "SET (", "x")
                                   << "rule 2: invalid regex: missing closing parenthesis at offset 5";
    Rule offInvalid = rule(Kind::regex, "SET (", "x");
    offInvalid.on = false;
    QTest::newRow("invalid regex, off") << offInvalid << "rule 2: invalid regex: missing closing parenthesis at offset 5";
    QTest::newRow("no pattern") << rule(Kind::equals, "", "x") << "rule 2: missing pattern";
    QTest::newRow("half a surrogate pair") << rule(Kind::equals, QString(QChar(0xd800)), "x")
                                           << "rule 2: not text that UTF-8 can hold";
}

// What Save writes, Load reads back as it was, between two other rules; or
// Save refuses, says why, and writes nothing.
void TestReplies::saveAndLoadAgain()
{
    QFETCH(Rule, rule);
    QFETCH(QString, refused);
    const std::vector<Rule> rules{Rule{true, Kind::equals, "before", "1", 0, false}, rule,
                                  Rule{true, Kind::prefix, "after", "3", 0, false}};
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.rules");
    QString why;
    const bool written = replies::WriteRulesFile(path, rules, &why);
    if (!refused.isEmpty()) {
        QVERIFY(!written);
        QCOMPARE(why, refused);
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY2(written, qPrintable(why));
    replies::Parsed read;
    const bool loaded = replies::ReadRulesFile(path, read);
    QVERIFY2(loaded, read.errors.empty() ? "" : qPrintable(replies::FileErrorText(path, read.errors[0])));
    QCOMPARE(read.rules.size(), rules.size());
    QCOMPARE(read.rules[1].pattern, rule.pattern);
    QCOMPARE(read.rules[1].reply, rule.reply);
    QVERIFY(read.rules == rules);
}

// A rule line that is not UTF-8 is named; a comment is left alone.
void TestReplies::invalidUtf8IsAFileError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("latin1.rules");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xef\xbb\xbf# caf\xe9\nequals A => B\nequals caf\xe9 => C\nequals D => \xc3\n");
    file.close();
    replies::Parsed parsed;
    QVERIFY(!replies::ReadRulesFile(path, parsed));
    QCOMPARE(parsed.errors.size(), size_t(2));
    QCOMPARE(replies::FileErrorText(path, parsed.errors[0]), path + ":3: invalid UTF-8");
    QCOMPARE(replies::FileErrorText(path, parsed.errors[1]), path + ":4: invalid UTF-8");
    QString error;
    QVERIFY(!LoadRepliesFile(path, &error));
    QCOMPARE(error, path + ":3: invalid UTF-8\n" + path + ":4: invalid UTF-8");
}

// The command line's way in: every wrong line said, nothing applied; or all
// applied and said in the status log.
void TestReplies::loadFile()
{
    Targets t;
    QTemporaryDir dir;
    const QString path = dir.filePath("r.rules");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("equals A => B\nequals C D\nregex ( => x\n");
    file.close();
    QString error;
    QVERIFY(!LoadRepliesFile(path, &error));
    QCOMPARE(error, path + ":2: missing '=>'\n" + path + ":3: invalid regex: missing closing parenthesis at offset 1");
    QVERIFY(replies::Current().empty());
    QVERIFY(!LoadRepliesFile(dir.filePath("none.rules"), &error));
    QVERIFY(error.startsWith(dir.filePath("none.rules") + ": "));

    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("equals A => B\noff echo\nprefix C => D\n");
    file.close();
    QVERIFY(LoadRepliesFile(path, &error));
    QCOMPARE(replies::Current().size(), size_t(3));
    QCOMPARE(lines(&t.status).last(), QString("replies: 2 rules on"));
}

void TestReplies::answers_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reply");  // a pattern; {socket} stands for the number; "" for none
    auto exact = [](const char *text) { return QRegularExpression::escape(QString::fromUtf8(text)); };
    QTest::newRow("equals") << "equals PING => PONG" << "PING" << exact("PONG");
    QTest::newRow("equals, longer line") << "equals PING => PONG" << "PING!" << "";
    QTest::newRow("prefix") << "prefix GET => VALUE 42" << "GET x" << exact("VALUE 42");
    QTest::newRow("contains") << "contains ERROR => ACK" << "an ERROR here" << exact("ACK");
    QTest::newRow("regex captures") << R"(regex SET (\w+)=(\d+) => OK {2}<-{1})" << "SET abc=42" << exact("OK 42<-abc");
    QTest::newRow("regex takes the whole line") << R"(regex SET (\w+) => OK)" << "SET abc def" << "";
    QTest::newRow("braces") << "equals B => {{1}} {{line}} }{" << "B" << exact("{1} {line} }{");
    QTest::newRow("line and socket") << "prefix S => got '{line}' on {socket}" << "S 1"
                                     << exact("got 'S 1' on ") + "{socket}";
    QTest::newRow("time") << "equals T => at {time}" << "T" << R"(at \d\d:\d\d:\d\d\.\d\d\d)";
    QTest::newRow("first match wins") << "prefix A => first\nequals AB => second" << "AB" << exact("first");
    QTest::newRow("off is passed by") << "off prefix A => first\nequals AB => second" << "AB" << exact("second");
    QTest::newRow("echo") << "equals X => Y\necho" << "hello, world" << exact("hello, world");
    QTest::newRow("bytes as they came") << "echo" << "caf\xc3\xa9 \x01" << exact("caf\xc3\xa9 \x01");
}

// Each kind through a real connection; a line no rule answers gets nothing:
// the line after it, answered, is the first to come back.
void TestReplies::answers()
{
    QFETCH(QString, rules);
    QFETCH(QString, line);
    QFETCH(QString, reply);
    applyRules(("equals NEXT => NEXT\n" + rules).toUtf8());
    Server s;
    Fd client = connectClient(s.port);
    const int n = socketNumber(s, client);
    QVERIFY(n != -1);
    QVERIFY(sendAll(client.get(), line.toStdString() + "\nNEXT\n"));
    LineReader reader(client.get());
    std::string got = nextLine(reader);
    if (!reply.isEmpty()) {
        const QRegularExpression expected(
            QRegularExpression::anchoredPattern(QString(reply).replace("{socket}", QString::number(n))));
        QVERIFY2(expected.match(QString::fromStdString(got)).hasMatch(), got.c_str());
        // Said once queued: the client may have it first.
        const QString said = text::ShownText(text::Format("send to %d : |%s|", n, got.c_str()));
        WAIT_COMPARE(s.count(said), 1, 5000);
        got = nextLine(reader);
    }
    QCOMPARE(got, std::string("NEXT"));
    const std::vector<std::uint64_t> hits = replies::Hits();
    QCOMPARE(std::accumulate(hits.begin() + 1, hits.end(), std::uint64_t(0)), std::uint64_t(reply.isEmpty() ? 0 : 1));
}

// Two lines in one read: the first's reply is over the 9,998 bytes a line
// may have, so it is refused and said as the operator's would be, and the
// second's goes, and is said after it.
void TestReplies::tooLongReplyIsSaidAndTheNextGoes()
{
    const std::string big(9999, 'x');
    applyRules(("equals BIG => " + big + "\nequals NEXT => NEXT").c_str());
    Server s;
    Fd client = connectClient(s.port);
    const int n = socketNumber(s, client);
    QVERIFY(n != -1);
    QVERIFY(sendAll(client.get(), "BIG\nNEXT\n"));
    LineReader reader(client.get());
    QCOMPARE(nextLine(reader), std::string("NEXT"));
    const QString next = QString("send to %1 : |NEXT|").arg(n);
    WAIT_COMPARE(s.count(next), 1, 5000);
    const QStringList status = lines(&s.status);
    const qsizetype at = status.indexOf(next);
    QVERIFY(at >= 2);
    QCOMPARE(status[at - 2], QString("string is too long"));
    QCOMPARE(status[at - 1], QString("send to %1 : |%2|").arg(n).arg(QString::fromStdString(big)));
}

// A regex that gives up on a line at its bound is no match for it, and the
// rules after it go on; that is said, at most once a second, counted.
void TestReplies::tooComplexPatternIsSaid()
{
    applyRules("equals x => X\nregex (x+x+)+[yz] => HIT\nprefix x => NEXT");
    Server s;
    Fd client = connectClient(s.port);
    const int n = socketNumber(s, client);
    QVERIFY(n != -1);
    const std::string line(30, 'x');
    std::string lines20;
    for (int k = 0; k < 20; ++k)
        lines20 += line + "\n";
    QVERIFY(sendAll(client.get(), lines20 + "xxy\n"));
    LineReader reader(client.get());
    for (int k = 0; k < 20; ++k)
        QCOMPARE(nextLine(reader), std::string("NEXT"));
    QCOMPARE(nextLine(reader), std::string("HIT"));  // the same rule, on a line it can decide
    const QRegularExpression tooComplex(QString("^rule 2: pattern too complex for a line from socket %1$").arg(n));
    WAIT_COMPARE(noticed(s.status, tooComplex), 20, 5000);
    QCOMPARE(replies::Hits(), (std::vector<std::uint64_t>{0, 1, 20}));
}

// A reply waits its delay; one due for a connection that has gone, even one
// whose number a new connection has taken, goes nowhere and is not said.
void TestReplies::delayedReplyWaitsAndSkipsAGoneConnection()
{
    applyRules("equals D => LATE after 300ms\nequals M => MARK after 400ms");
    Server s;
    {
        Fd client = connectClient(s.port);
        QVERIFY(socketNumber(s, client) != -1);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(sendAll(client.get(), "D\n"));
        LineReader reader(client.get());
        QCOMPARE(nextLine(reader), std::string("LATE"));
        QVERIFY(timer.elapsed() >= 300);
    }
    Fd gone = connectClient(s.port);
    const int n = socketNumber(s, gone);
    QVERIFY(n != -1);
    QVERIFY(sendAll(gone.get(), "D\n"));
    QVERIFY(waitFor([&] { return lines(&s.recv).count(QString("%1 : D").arg(n, 4)) == 1; }));
    gone.reset();
    QVERIFY(waitFor([&] { return s.count(closedLine(n)) == 1 && !net::IsConnection(n); }));
    Fd next = numberedClient(s, n);
    SKIP_UNLESS_REUSED(socketNumber(s, next), n);
    QCOMPARE(socketNumber(s, next), n);
    // Due after the gone client's reply: by the time it comes, that one
    // has been dealt with.
    QVERIFY(sendAll(next.get(), "M\n"));
    LineReader reader(next.get());
    QCOMPARE(nextLine(reader), std::string("MARK"));
    QCOMPARE(s.count(sendTo(n, "LATE")), 0);
}

// Delayed replies wait within bounds, for each connection and in all: those
// past them are refused, counted and said at most once a second; those
// still waiting when their connection ends go, counted and said before it
// is said to be closed.
void TestReplies::delayedRepliesAreBounded()
{
    const size_t cost = replies::DelayedCost(4);  // "LATE"
    replies::BoundDelayedForTesting(10 * cost, 15 * cost);
    const auto unbound = qScopeGuard([] { replies::BoundDelayedForTesting(0, 0); });
    applyRules("equals D => LATE after 3600s\nequals P => PONG");
    Server s;
    std::string lines12;
    for (int k = 0; k < 12; ++k)
        lines12 += "D\n";
    lines12 += "P\n";
    Fd a = connectClient(s.port);
    const int na = socketNumber(s, a);
    Fd b = connectClient(s.port);
    const int nb = socketNumber(s, b);
    QVERIFY(na != -1 && nb != -1);
    const std::uint64_t ida = net::ConnectionId(na), idb = net::ConnectionId(nb);
    for (Fd *client : {&a, &b}) {
        QVERIFY(sendAll(client->get(), lines12));
        LineReader reader(client->get());
        QCOMPARE(nextLine(reader), std::string("PONG"));  // the lines before it offered
    }
    QCOMPARE(replies::DelayedWaiting(ida), size_t(10));
    QCOMPARE(replies::DelayedWaiting(idb), size_t(5));
    QCOMPARE(replies::DelayedWaiting(), size_t(15));

    const QRegularExpression refused("^delayed reply to socket \\d+ refused: too many waiting (for its connection|in all)$");
    WAIT_COMPARE(noticed(s.status, refused), 2 + 7, 5000);
    QVERIFY(lines(&s.status).contains(
        QString("delayed reply to socket %1 refused: too many waiting for its connection").arg(na)));

    const QRegularExpression dropped("^delayed reply to socket \\d+ dropped: its connection has ended$");
    a.reset();
    QVERIFY(waitFor([&] { return s.count(closedLine(na)) == 1; }));
    QCOMPARE(replies::DelayedWaiting(), size_t(5));
    const QStringList said = lines(&s.status);
    const QString first =
        QString("delayed reply to socket %1 dropped: its connection has ended (9 more in the last second)").arg(na);
    QVERIFY2(said.indexOf(first) != -1 && said.indexOf(first) < said.indexOf(closedLine(na)),
             qPrintable(said.join('\n')));
    b.reset();
    QVERIFY(waitFor([&] { return s.count(closedLine(nb)) == 1; }));
    QCOMPARE(replies::DelayedWaiting(), size_t(0));
    WAIT_COMPARE(noticed(s.status, dropped), 10 + 5, 5000);
}

// "once" is per connection: the next line falls through to the rules after
// it, and a new connection, on the same number too, is answered again.
void TestReplies::oncePerConnection()
{
    applyRules("equals HI => HELLO once\necho");
    Server s;
    int first = -1;
    for (int round = 0; round < 2; ++round) {
        Fd client = round == 0 ? connectClient(s.port) : numberedClient(s, first);
        const int n = socketNumber(s, client);
        QVERIFY(n != -1);
        if (round == 0)
            first = n;
        SKIP_UNLESS_REUSED(n, first);
        QCOMPARE(n, first);
        QVERIFY(sendAll(client.get(), "HI\nHI\n"));
        LineReader reader(client.get());
        QCOMPARE(nextLine(reader), std::string("HELLO"));
        QCOMPARE(nextLine(reader), std::string("HI"));
        client.reset();
        QVERIFY(waitFor([&] { return s.count(closedLine(n)) == round + 1 && !net::IsConnection(n); }));
    }
    QCOMPARE(replies::Hits(), (std::vector<std::uint64_t>{2, 2}));
}

// "at most N/s": a rule answers each connection at most N lines in a second
// (from the first it answers); the lines over it go on to the rules after
// it, and are said, at most once a second, counted.
void TestReplies::rateBoundsARuleForEachConnection()
{
    applyRules("equals A => ONE at most 2/s\nequals A => TWO");
    Server s;
    Fd a = connectClient(s.port);
    Fd b = connectClient(s.port);
    const int na = socketNumber(s, a);
    QVERIFY(na != -1 && socketNumber(s, b) != -1);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(sendAll(a.get(), "A\nA\nA\nA\nA\n"));
    LineReader ra(a.get()), rb(b.get());
    for (const char *reply : {"ONE", "ONE", "TWO", "TWO", "TWO"})
        QCOMPARE(nextLine(ra), std::string(reply));
    QVERIFY(sendAll(b.get(), "A\nA\nA\n"));
    for (const char *reply : {"ONE", "ONE", "TWO"})
        QCOMPARE(nextLine(rb), std::string(reply));
    const QRegularExpression over("^rule 1 \\(at most 2/s\\): a line from socket \\d+ over its rate$");
    WAIT_COMPARE(noticed(s.status, over), 3 + 1, 5000);
    QVERIFY(lines(&s.status).contains(QString("rule 1 (at most 2/s): a line from socket %1 over its rate").arg(na)));
    // A second after its first, the rule answers again.
    QVERIFY(waitFor([&] { return timer.elapsed() > 1100; }));
    QVERIFY(sendAll(a.get(), "A\n"));
    QCOMPARE(nextLine(ra), std::string("ONE"));
    QCOMPARE(replies::Hits(), (std::vector<std::uint64_t>{5, 4}));
}

// Replies coming to one connection as a storm (two echoes joined by a
// relay answer each other for ever) are said, once a second at most.
void TestReplies::replyStormIsSaid()
{
    applyRules("echo");
    Server s;
    Fd client = connectClient(s.port);
    const int n = socketNumber(s, client);
    QVERIFY(n != -1);
    constexpr int total = 12000;
    std::string burst;
    for (int k = 0; k < total; ++k)
        burst += "S" + std::to_string(k) + "\n";
    std::atomic<int> echoed{0};
    std::thread reader([&] {
        LineReader r(client.get());
        std::string line;
        while (echoed < total && r.readLine(line, 20000))
            ++echoed;
    });
    const bool sent = sendAll(client.get(), burst);
    const QRegularExpression storm(QString("^reply storm to socket %1: 10000 replies within a second$").arg(n));
    const bool said = waitFor([&] { return noticed(s.status, storm) == 1; }, 10000);
    // The display served meanwhile: the connection hands its lines to it.
    const bool all = waitFor([&] { return echoed == total; });
    if (!all)
        ::shutdown(client.get(), SHUT_RDWR);
    reader.join();
    QVERIFY(sent);
    QVERIFY2(said, "no storm said");
    QVERIFY(all);
}

// Echoes and the operator's lines share one queue: every line whole, each
// series in its order.
void TestReplies::repliesAndOperatorSendsInterleaved()
{
    applyRules("echo");
    Server s;
    Fd client = connectClient(s.port);
    const int n = socketNumber(s, client);
    QVERIFY(n != -1);
    constexpr int each = 300;
    std::vector<std::string> got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        LineReader r(client.get());
        std::string line;
        while (int(got.size()) < 2 * each && r.readLine(line, 20000))
            got.push_back(line);
        done = true;
    });
    std::thread sender([&] {
        for (int k = 0; k < each; ++k)
            sendAll(client.get(), "c" + numberedLine(k, 600) + "\n");
    });
    for (int k = 0; k < each; ++k) {
        const std::string text = "o" + numberedLine(k, 600);
        SendLine(n, text.c_str());
        display::AppendLine(StatusMemo, text::Format("send to %d : |%s|", n, text.c_str()));
        QCoreApplication::processEvents();
    }
    const bool finished = waitFor([&] { return done.load(); }, 60000);
    sender.join();
    if (!finished)
        ::shutdown(client.get(), SHUT_RDWR);
    reader.join();
    QVERIFY(finished);
    int echoed = 0, sent = 0;
    for (const std::string &line : got) {
        if (line.front() == 'c')
            QCOMPARE(line, "c" + numberedLine(echoed++, 600) + "\r");
        else
            QCOMPARE(line, "o" + numberedLine(sent++, 600) + "\r");
    }
    QCOMPARE(echoed, each);
    QCOMPARE(sent, each);
}

// Replies to a client that never reads wait up to the queue's bound; beyond
// it they are refused and said, at most once a second with the count of the
// others; everyone else is served meanwhile.
void TestReplies::clientThatNeverReads()
{
    applyRules("prefix F => {line}\nequals ping => pong");
    Server s;
    Fd sleeper = connectClient(s.port, nullptr, AF_INET, 4096);
    const int n = socketNumber(s, sleeper);
    QVERIFY(n != -1);
    Fd bystander = connectClient(s.port);
    QVERIFY(socketNumber(s, bystander) != -1);
    fillQueue(n);
    const size_t queued = net::QueuedBytes(n);
    QVERIFY(queued <= size_t(16) << 20);

    constexpr int total = 300;
    std::string burst;
    for (int k = 0; k < total; ++k)
        burst += "F" + std::to_string(k) + "\n";
    QElapsedTimer timer;
    timer.start();
    QVERIFY(sendAll(sleeper.get(), burst));
    QVERIFY(waitFor([&] { return s.count(sendTo(n, QString("F%1").arg(total - 1))) == 1; }));
    QVERIFY(sendAll(bystander.get(), "ping\n"));
    LineReader reader(bystander.get());
    QCOMPARE(nextLine(reader), std::string("pong"));
    QCOMPARE(net::QueuedBytes(n), queued);  // nothing more went in

    // Every refusal counted: the lines, and the others each line sums up.
    const int said = s.fullBufferLines(n, total);
    QVERIFY(said != -1);
    QVERIFY(said <= timer.elapsed() / 1000 + 2);
}

// New rules take effect for the next line: each line is answered whole by
// the old rules or the new, never the old after the new. The client keeps
// lines coming, a few hundred ahead of the replies it has read, until the
// new rules have answered some.
void TestReplies::rulesChangedWhileLinesArrive()
{
    applyRules("prefix L => old {line}");
    Server s;
    Fd client = connectClient(s.port);
    QVERIFY(socketNumber(s, client) != -1);
    constexpr int ahead = 300, cap = 1000000;
    std::atomic<int> read{0};
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (int k = 0; k < cap && !stop; ++k) {
            while (k - read.load() > ahead && !stop)
                read.wait(read.load());
            sendAll(client.get(), "L" + std::to_string(k) + "\n");
        }
    });
    const auto joined = qScopeGuard([&] {
        stop = true;
        ++read;
        read.notify_all();
        ::shutdown(client.get(), SHUT_RDWR);
        sender.join();
    });
    LineReader reader(client.get());
    int changedAt = -1;
    // The new rules answer within a few hundred lines of being applied;
    // this many more without them is a failure.
    constexpr int bound = 2 * ahead + 20000;
    for (int k = 0; k < bound && (changedAt == -1 || k < changedAt + ahead); ++k) {
        if (k == 2 * ahead)
            applyRules("prefix L => new {line}");
        const std::string got = nextLine(reader);
        read = k + 1;
        read.notify_all();
        const std::string tail = " L" + std::to_string(k);
        if (changedAt == -1 && got == "new" + tail)
            changedAt = k;
        QCOMPARE(got, (changedAt == -1 ? "old" : "new") + tail);
    }
    QVERIFY(changedAt >= 2 * ahead);
}

// The operator's line to every listed connection, one "send to" each; a
// client whose queue is full is refused and said, the others get it.
void TestReplies::sendToAllWithAStalledClient()
{
    ShownForm w;
    TForm1 &form = w.form;
    const int port = w.listen("0");
    QVERIFY(port != 0);
    std::vector<Fd> readers;
    for (int i = 0; i < 3; ++i)
        readers.push_back(connectClient(port));
    Fd stalled = connectClient(port, nullptr, AF_INET, 4096);
    QVERIFY(waitFor([&] { return form.ComboBox1->count() == 4; }));
    const int n = acceptedSocket(*form.Memo3, localPort(stalled.get()));
    QVERIFY(n != -1);
    fillQueue(n);

    form.Memo2->setPlainText("first line\nto all");
    form.SendToAll();
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        QCOMPARE(count(*form.Memo3, sendTo(form.ComboBox1->itemText(i).toInt(), "to all")), 1);
    QCOMPARE(count(*form.Memo3, QString("send buffer of socket %1 is full").arg(n)), 1);
    for (Fd &r : readers)
        QCOMPARE(receiveBytes(r.get(), 8), std::string("to all\r\n"));
}

// With the keyboard alone: Add opens the new rule's pattern, the reply is
// typed in its cell, and the line tried shows its reply.
void TestReplies::windowAddsARuleAndTriesALine()
{
    Window w;
    QTest::mouseClick(w.find<QPushButton>("add"), Qt::LeftButton);
    enterIntoEditor(w.table, "PING");
    typeIntoCell(w.table, 0, 3, "PONG {line}");
    QCOMPARE(w.table->rowCount(), 1);
    QCOMPARE(w.table->item(0, 2)->text(), QString("PING"));
    QCOMPARE(w.table->item(0, 3)->text(), QString("PONG {line}"));

    auto *tryLine = w.find<QLineEdit>("tryLine");
    auto *result = w.find<QLabel>("tryResult");
    QTest::keyClicks(tryLine, "PING");
    QCOMPARE(result->text(), QString("this line would get: PONG PING"));
    QTest::keyClick(tryLine, Qt::Key_X);
    QCOMPARE(result->text(), QString("this line would get no reply"));

    // The echo switch (Alt+E) adds an echo rule after the others.
    // (A mnemonic's click comes a moment later, as the button is shown pressed.)
    QTest::keyClick(&w.window, Qt::Key_E, Qt::AltModifier);
    WAIT_COMPARE(w.table->rowCount(), 2, 5000);
    QVERIFY(w.find<QCheckBox>("echo")->isChecked());
    QCOMPARE(w.table->item(1, 1)->text(), QString("echo"));
    QCOMPARE(result->text(), QString("this line would get: PINGx"));
    typeIntoCell(w.table, 1, 4, "2s");
    QCOMPARE(result->text(), QString("this line would get, after 2s: PINGx"));

    QTest::mouseClick(w.find<QDialogButtonBox>("")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(lines(&w.targets.status).last(), QString("replies: 2 rules on"));
    QVERIFY(!w.window.isVisible());
}

// A regex that does not compile is marked where it is, says why, and stays
// out of force when the rest is applied.
void TestReplies::windowMarksAnInvalidRegexAndNeverAppliesIt()
{
    Window w;
    for (const char *pattern : {"A", "SET (\\w+"}) {
        QTest::mouseClick(w.find<QPushButton>("add"), Qt::LeftButton);
        enterIntoEditor(w.table, pattern);
        typeIntoCell(w.table, w.table->rowCount() - 1, 3, "ok");
    }
    // The second rule's kind: a regex, chosen from the list.
    typeIntoCell(w.table, 1, 1, "r");
    QCOMPARE(w.table->item(1, 1)->text(), QString("regex"));
    QCOMPARE(w.table->item(1, 2)->toolTip(), QString("invalid regex: missing closing parenthesis at offset 8"));
    QVERIFY(w.table->item(1, 2)->data(Qt::BackgroundRole).isValid());
    QVERIFY(!w.table->item(0, 2)->data(Qt::BackgroundRole).isValid());

    QTest::mouseClick(w.find<QDialogButtonBox>("")->button(QDialogButtonBox::Apply), Qt::LeftButton);
    QCOMPARE(lines(&w.targets.status).last(), QString("replies: 1 rule on"));
    const std::vector<Rule> inForce = replies::Current();
    QCOMPARE(inForce.size(), size_t(2));
    QVERIFY(inForce[0].on);
    QVERIFY(!inForce[1].on);
    QVERIFY(w.window.isVisible());  // Apply leaves it open
}

// The line tried says which regex gave up on it, whether or not a rule
// after it answers.
void TestReplies::windowSaysWhichPatternIsTooComplexForTheLineTried()
{
    Window w;
    addRule(w, "(x+x+)+[yz]", "HIT");
    typeIntoCell(w.table, 0, 1, "r");
    QCOMPARE(w.table->item(0, 1)->text(), QString("regex"));
    auto *tryLine = w.find<QLineEdit>("tryLine");
    auto *result = w.find<QLabel>("tryResult");
    QTest::keyClicks(tryLine, QString(30, 'x'));
    QCOMPARE(result->text(), QString("this line would get no reply (rule 1: pattern too complex for it)"));
    addRule(w, "x", "NEXT");
    typeIntoCell(w.table, 1, 1, "p");
    QCOMPARE(result->text(), QString("this line would get: NEXT (rule 1: pattern too complex for it)"));
    QTest::keyClick(tryLine, Qt::Key_Backspace);
    tryLine->setText("xxy");
    QCOMPARE(result->text(), QString("this line would get: HIT"));
}

void TestReplies::windowSavesOnlyWhatLoads_data()
{
    QTest::addColumn<QString>("kind");  // typed into the kind's list; "" leaves it
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("why");
    QTest::newRow("invalid regex") << "r" << "SET (\\w+" << "" << ""
                                   << "rule 2: invalid regex: missing closing parenthesis at offset 8";
    QTest::newRow("no pattern") << "" << "" << "" << "" << "rule 2: missing pattern";
    QTest::newRow("bad delay") << "" << "X" << "2h" << "" << "rule 2: bad delay '2h'";
    QTest::newRow("bad rate") << "" << "X" << "" << "100" << "rule 2: bad rate '100'";
}

// A rule the window marks as wrong is never written: Save says why and asks
// for no file, since Load and --replies would refuse what it wrote.
void TestReplies::windowSavesOnlyWhatLoads()
{
    QFETCH(QString, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, delay);
    QFETCH(QString, rate);
    QFETCH(QString, why);
    Window w;
    addRule(w, "A", "ok");
    addRule(w, pattern, "x");
    if (!kind.isEmpty())
        typeIntoCell(w.table, 1, 1, kind);
    if (!delay.isEmpty())
        typeIntoCell(w.table, 1, 4, delay);
    if (!rate.isEmpty()) {
        typeIntoCell(w.table, 1, 6, rate);
        QCOMPARE(w.table->item(1, 6)->toolTip(), why.mid(int(qstrlen("rule 2: "))));
    }
    QTest::mouseClick(w.find<QPushButton>("save"), Qt::LeftButton);
    auto *refused = shownChild<QMessageBox>(w.window, "saveRefused");
    QVERIFY2(refused, "no refusal");
    QVERIFY2(refused->text().contains(why), qPrintable(refused->text()));
    QVERIFY(!shownChild<QFileDialog>(w.window, "saveFile", 0));
}

// Through the window's own dialogs: what Save wrote, Load shows again as it
// was, blanks, "=>" and an option's words in it too.
void TestReplies::windowSavesAndLoadsTheRulesAsTheyAre()
{
    Window w;
    addRule(w, "a=>b", " see you after lunch");
    addRule(w, "  c ", "once");
    w.table->setCurrentCell(1, 5);
    QTest::keyClick(w.table, Qt::Key_Space);
    QCOMPARE(w.table->item(1, 5)->checkState(), Qt::Checked);
    typeIntoCell(w.table, 1, 6, "5/s");
    const std::vector<Rule> typed = w.window.tableRules();
    QCOMPARE(typed[0].pattern, QString("a=>b"));
    QCOMPARE(typed[0].reply, QString(" see you after lunch"));
    QCOMPARE(typed[1].perSecond, 5);

    QTemporaryDir dir;
    const QString path = dir.filePath("typed.rules");
    QTest::mouseClick(w.find<QPushButton>("save"), Qt::LeftButton);
    QVERIFY(answerFile(w, "saveFile", path));
    QVERIFY(waitFor([&] { return QFile::exists(path); }));
    QVERIFY(!shownChild<QMessageBox>(w.window, "saveError", 0));

    w.table->setCurrentCell(0, 2);
    QTest::mouseClick(w.find<QPushButton>("remove"), Qt::LeftButton);
    QCOMPARE(w.table->rowCount(), 1);
    QTest::mouseClick(w.find<QPushButton>("load"), Qt::LeftButton);
    auto *unsaved = shownChild<QMessageBox>(w.window, "unsavedRules");
    QVERIFY(unsaved);
    QTest::mouseClick(unsaved->button(QMessageBox::Discard), Qt::LeftButton);
    QVERIFY(answerFile(w, "loadFile", path));
    WAIT_COMPARE(w.table->rowCount(), 2, 5000);
    QVERIFY(w.window.tableRules() == typed);
    QCOMPARE(w.table->item(1, 2)->text(), QString("  c "));
}

// Return in the table, editing no cell, or in the line to try, neither
// applies the rules nor closes the window; in a cell's editor it ends the
// edit alone.
void TestReplies::windowReturnNeverApplies()
{
    applyRules("equals A => B");
    Window w;
    const qsizetype said = lines(&w.targets.status).size();
    w.table->setFocus();
    w.table->setCurrentCell(0, 2);
    QTest::keyClick(w.table, Qt::Key_Return);
    QTest::keyClick(w.table, Qt::Key_Enter);
    typeIntoCell(w.table, 0, 3, "C");
    QTest::keyClick(w.find<QLineEdit>("tryLine"), Qt::Key_Return);
    QTest::mouseClick(w.find<QPushButton>("remove"), Qt::LeftButton);
    QCOMPARE(w.table->rowCount(), 0);
    w.table->setFocus();
    QTest::keyClick(w.table, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(w.window.isVisible());
    QCOMPARE(lines(&w.targets.status).size(), said);
    QCOMPARE(replies::Current().size(), size_t(1));
    QCOMPARE(replies::Current()[0].reply, QString("B"));
}

// Putting no rule on while rules are on asks first: Cancel keeps them, and
// Apply (from OK too) turns them off.
void TestReplies::windowAsksBeforeApplyingNoRule()
{
    applyRules("equals A => B\nprefix C => D");
    Window w;
    w.table->setCurrentCell(0, 2);
    QTest::mouseClick(w.find<QPushButton>("remove"), Qt::LeftButton);
    w.table->setCurrentCell(0, 0);
    QTest::keyClick(w.table, Qt::Key_Space);  // the one left, off
    QCOMPARE(w.table->item(0, 0)->checkState(), Qt::Unchecked);
    const qsizetype said = lines(&w.targets.status).size();

    QTest::mouseClick(buttons(w)->button(QDialogButtonBox::Apply), Qt::LeftButton);
    auto *ask = shownChild<QMessageBox>(w.window, "applyNoRule");
    QVERIFY2(ask, "applied without asking");
    QVERIFY2(ask->text().contains("2 rules"), qPrintable(ask->text()));
    QTest::mouseClick(ask->button(QMessageBox::Cancel), Qt::LeftButton);
    QCOMPARE(lines(&w.targets.status).size(), said);
    QCOMPARE(replies::Current().size(), size_t(2));

    QTest::mouseClick(buttons(w)->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ask = shownChild<QMessageBox>(w.window, "applyNoRule");
    QVERIFY(ask);
    QVERIFY(w.window.isVisible());
    QTest::mouseClick(ask->button(QMessageBox::Apply), Qt::LeftButton);
    WAIT_COMPARE(lines(&w.targets.status).last(), QString("replies: 0 rules on"), 5000);
    QCOMPARE(replies::Current().size(), size_t(1));
    QVERIFY(!replies::Current()[0].on);
    QVERIFY(!w.window.isVisible());
}

void TestReplies::windowAsksBeforeDroppingEdits_data()
{
    QTest::addColumn<QString>("way");  // out of the window, or to another file
    QTest::addColumn<int>("answer");
    for (const char *way : {"Escape", "Cancel", "Load"}) {
        QTest::addRow("%s, Cancel", way) << way << int(QMessageBox::Cancel);
        QTest::addRow("%s, Discard", way) << way << int(QMessageBox::Discard);
        QTest::addRow("%s, Save", way) << way << int(QMessageBox::Save);
    }
}

// Escape, Cancel and Load with edits neither applied nor saved ask first:
// Cancel keeps them, Discard drops them, Save saves them before going on.
void TestReplies::windowAsksBeforeDroppingEdits()
{
    QFETCH(QString, way);
    QFETCH(int, answer);
    applyRules("equals A => B");
    QTemporaryDir dir;
    const QString other = dir.filePath("other.rules");
    const QString saved = dir.filePath("saved.rules");
    writeFile(other, "prefix C => D\n");
    Window w;
    typeIntoCell(w.table, 0, 3, "edited");
    if (way == "Escape")
        QTest::keyClick(w.table, Qt::Key_Escape);
    else if (way == "Cancel")
        QTest::mouseClick(buttons(w)->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    else
        QTest::mouseClick(w.find<QPushButton>("load"), Qt::LeftButton);
    auto *ask = shownChild<QMessageBox>(w.window, "unsavedRules");
    QVERIFY2(ask, "the edits went without a word");
    QCOMPARE(ask->standardButtons(), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QTest::mouseClick(ask->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);

    if (answer == QMessageBox::Cancel) {
        QVERIFY(w.window.isVisible());
        QCOMPARE(w.table->item(0, 3)->text(), QString("edited"));
        QVERIFY(!shownChild<QFileDialog>(w.window, "loadFile", 0));
        QVERIFY(!shownChild<QFileDialog>(w.window, "saveFile", 0));
        return;
    }
    if (answer == QMessageBox::Save) {
        QVERIFY(answerFile(w, "saveFile", saved));
        replies::Parsed parsed;
        QVERIFY(waitFor([&] { return replies::ReadRulesFile(saved, parsed); }));
        QCOMPARE(parsed.rules.size(), size_t(1));
        QCOMPARE(parsed.rules[0].reply, QString("edited"));
    }
    if (way == "Load") {
        QVERIFY(answerFile(w, "loadFile", other));
        QVERIFY(waitFor([&] { return w.table->item(0, 2)->text() == "C"; }));
        QVERIFY(w.window.isVisible());
    } else {
        QVERIFY(waitFor([&] { return !w.window.isVisible(); }));
    }
    QCOMPARE(replies::Current()[0].reply, QString("B"));  // nothing applied
}

// Nothing to lose, nothing asked.
void TestReplies::windowLeavesAtOnceWithNothingEdited()
{
    applyRules("equals A => B");
    Window w;
    w.table->setCurrentCell(0, 2);
    QTest::keyClick(w.table, Qt::Key_Escape);
    QVERIFY(!w.window.isVisible());
    QVERIFY(!shownChild<QMessageBox>(w.window, "unsavedRules", 0));
}

QTEST_MAIN(TestReplies)
#include "tst_replies.moc"

void TestReplies::windowKeepsTheKeysAfterLoad_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rows");
    QTest::newRow("loaded") << QByteArray("equals ping => pong\n") << 1;
    QTest::newRow("refused") << QByteArray("regex (unclosed => x\n") << 0;
}

// After Load..., by keys alone, the window is active again with the focus
// on Load, and Tab goes on from there.
void TestReplies::windowKeepsTheKeysAfterLoad()
{
    QFETCH(QByteArray, file);
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("keys.rules");
    writeFile(path, file);
    Window w;
    auto *load = w.find<QPushButton>("load");
    load->setFocus(Qt::TabFocusReason);
    QTest::keyClick(load, Qt::Key_Space);
    QVERIFY(answerFile(w, "loadFile", path));
    if (rows == 0) {
        auto *refused = shownChild<QMessageBox>(w.window, "loadError");
        QVERIFY(refused);
        QTest::keyClick(refused, Qt::Key_Escape);
    }
    WAIT_COMPARE(w.table->rowCount(), rows, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(&w.window), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(load), 5000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.find<QPushButton>("save")));
}

// Two rules, "a" and "b"; then what the operator does, and the news a
// screen reader is told of it, as a sighted operator sees it.
void TestReplies::windowTellsWhatChanged_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("told");
    QTest::newRow("wrong cell committed") << Act([](Window &w) { typeIntoCell(w.table, 0, 4, "250"); })
                                          << "rule 1: bad delay '250', not in force";
    QTest::newRow("cell committed") << Act([](Window &w) { typeIntoCell(w.table, 1, 4, "2s"); }) << "Delay: 2s";
    QTest::newRow("kind changed") << Act([](Window &w) { w.table->item(0, 1)->setText("prefix"); })
                                  << "Kind: prefix";
    QTest::newRow("Space on On") << Act([](Window &w) {
        w.table->setFocus();
        w.table->setCurrentCell(0, 0);
        QTest::keyClick(w.table, Qt::Key_Space);
    }) << "On not checked";
    QTest::newRow("Space on Once") << Act([](Window &w) {
        w.table->setFocus();
        w.table->setCurrentCell(1, 5);
        QTest::keyClick(w.table, Qt::Key_Space);
    }) << "Once checked";
    QTest::newRow("removed") << Act([](Window &w) {
        w.table->setCurrentCell(0, 2);
        QTest::mouseClick(w.find<QPushButton>("remove"), Qt::LeftButton);
    }) << "rule 1 removed, 1 left";
    QTest::newRow("moved down") << Act([](Window &w) {
        w.table->setCurrentCell(0, 2);
        QTest::mouseClick(w.find<QPushButton>("down"), Qt::LeftButton);
    }) << "rule 1 moved to 2";
    QTest::newRow("line tried") << Act([](Window &w) {
        auto *tryLine = w.find<QLineEdit>("tryLine");
        tryLine->setFocus();
        QTest::keyClicks(tryLine, "b");
    }) << "this line would get: B";
    QTest::newRow("a cell's error by key") << Act([](Window &w) {
        typeIntoCell(w.table, 0, 6, "often");
        w.table->setCurrentCell(0, 6);
        QTest::keyClick(w.table, Qt::Key_F1, Qt::ShiftModifier);
    }) << "rule 1: bad rate 'often'";
}

void TestReplies::windowTellsWhatChanged()
{
    QFETCH(Act, act);
    QFETCH(QString, told);
    Window w;
    addRule(w, "a", "A");
    addRule(w, "b", "B");
    QObject hearer;
    QStringList heard;
    targetwidgets::HearNews(&hearer, [&heard](const QString &news) { heard << news; });
    act(w);
    QTRY_VERIFY2_WITH_TIMEOUT(!heard.isEmpty() && heard.last() == told, qPrintable(heard.join(" | ")), 5000);
}

// A check cell reads as checked or not, and a wrong cell has its reason in
// its description, as the tooltip gives it to the mouse.
void TestReplies::checkCellsSayTheirState()
{
    Window w;
    addRule(w, "a", "A");
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(w.table);
    QVERIFY(table && table->tableInterface());
    const auto cell = [&](int column) { return table->tableInterface()->cellAt(0, column); };
    QCOMPARE(cell(0)->text(QAccessible::Name), QString("checked"));
    QCOMPARE(cell(5)->text(QAccessible::Name), QString("not checked"));
    w.table->setFocus();
    w.table->setCurrentCell(0, 0);
    QTest::keyClick(w.table, Qt::Key_Space);
    QCOMPARE(cell(0)->text(QAccessible::Name), QString("not checked"));
    typeIntoCell(w.table, 0, 4, "soon");
    QCOMPARE(cell(4)->text(QAccessible::Description), QString("bad delay 'soon'"));
}
