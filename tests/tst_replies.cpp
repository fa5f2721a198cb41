// Answering by rule: the rules file, and replies as real clients on
// 127.0.0.1 get them, beside the operator's own sends; the Replies window
// driven with keys and the mouse.

#include "display.h"
#include "format.h"
#include "net.h"
#include "nettesting.h"
#include "replies.h"
#include "replieswindow.h"
#include "rulesfile.h"
#include "server.h"
#include "showntext.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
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

// A client that the server numbers `number`, which must be free: it and a
// listener of its own are made while every free number up to `number` is
// held; then `number` alone is let go for the accept to take.
// Meanwhile this thread opens nothing.
Fd numberedClient(Server &s, int number)
{
    // The sender may hold a closed connection's descriptor a moment longer.
    waitFor([&] { return ::fcntl(number, F_GETFD) == -1; });
    std::vector<Fd> held = holdFreeNumbersBelow(number + 1);
    Fd own(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int listenSocket = s.addListener();
    for (Fd &fd : held)
        if (fd.get() == number)
            fd.reset();
    const bool connected = connectTo(own.get(), localPort(listenSocket));
    waitFor([&] { return net::IsConnection(number); });
    held.clear();
    return connected ? std::move(own) : Fd();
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
    void loadFile();

    void answers_data();
    void answers();
    void delayedReplyWaitsAndSkipsAGoneConnection();
    void oncePerConnection();
    void repliesAndOperatorSendsInterleaved();
    void tooLongReplyIsSaidAndTheNextGoes();
    void clientThatNeverReads();
    void rulesChangedWhileLinesArrive();
    void sendToAllWithAStalledClient();

    void windowAddsARuleAndTriesALine();
    void windowMarksAnInvalidRegexAndNeverAppliesIt();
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

namespace {

// Queues lines for `socket` until its queue refuses one even of CR LF alone.
void fillQueue(int socket)
{
    const std::string big = numberedLine(0, 9998);
    while (net::QueueLine(socket, 0, big.c_str()) == net::Queued::yes) {
    }
    while (net::QueueLine(socket, 0, "") == net::Queued::yes) {
    }
}

}  // namespace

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
    const QString full = QString("send buffer of socket %1 is full").arg(n);
    static const QRegularExpression more(" \\((\\d+) more in the last second\\)$");
    int said = 0, refused = 0;
    QVERIFY(waitFor([&] {
        said = refused = 0;
        for (const QString &line : lines(&s.status)) {
            if (!line.startsWith(full))
                continue;
            ++said;
            refused += 1 + more.match(line).captured(1).toInt();
        }
        return refused == total;
    }, 5000));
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
    net::Start();
    TForm1 form;
    form.show();
    form.Edit1->setText("0");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    static const QRegularExpression made("^listen socket (\\d+) is made\\.$");
    const QRegularExpressionMatch m = made.match(lines(form.Memo3).value(lines(form.Memo3).size() - 2));  // before its port line
    QVERIFY(m.hasMatch());
    const int listenSocket = m.captured(1).toInt();
    const int port = localPort(listenSocket);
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

    ::shutdown(listenSocket, SHUT_RDWR);
    readers.clear();
    stalled.reset();
    QVERIFY(waitFor([&] { return net::ConnectionCount() == 0 && count(*form.Memo3, "accept error") == 1; }));
    display::BeginClosing();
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

QTEST_MAIN(TestReplies)
#include "tst_replies.moc"
