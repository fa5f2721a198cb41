// Where received lines end, as the operator chooses, and a line left
// without its end: real clients on 127.0.0.1 send to the running listener,
// their bytes split where one read of the server ends and the next begins,
// and the received-text log shows what came and how each line ended.

#include "escapes.h"
#include "lineends.h"
#include "net.h"
#include "server.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QDateTime>
#include <QtTest>

#include <optional>
#include <string>

using namespace support;

namespace {

using At = net::LineEnds::At;

// Ends go through the test data as ints, so the expected list and what endsOf reads from the log
// are compared as the same type, QList<int>.
QList<int> kinds(std::initializer_list<LineEnd> ends)
{
    QList<int> out;
    for (LineEnd end : ends)
        out << int(end);
    return out;
}

QList<int> endsOf(const LogView &log)
{
    QList<int> out;
    for (qsizetype i = 0; i < log.lineCount(); ++i)
        out << int(log.lineEnd(i));
    return out;
}

// The texts the log shows, without their "%4d : " tags, in order.
QStringList textsOf(const LogView &log)
{
    QStringList out;
    // Section 1 onward keeps everything after the first " : ", so a received text that holds " : "
    // itself comes back whole.
    for (const QString &line : lines(&log))
        out << line.section(" : ", 1);
    return out;
}

// A client of the fixture's listener and its socket number there.
struct Client {
    // The server runs in this process, so its socket for this client is found by the client's
    // local port. The number is -1 when none was found, and each test checks that before it sends.
    explicit Client(Server &server)
        : fd(connectClient(server.port)), number(acceptedSocket(server.status, localPort(fd.get())))
    {
    }
    // Sends `bytes` and waits until the server has read them: the next
    // bytes come in another read.
    bool send(const QByteArray &bytes)
    {
        // Without the wait two parts could come in one read, and a row that splits CR from LF or
        // cuts a delimiter in two would no longer test the split.
        return sendAll(fd.get(), bytes.toStdString()) && waitFor([&] { return nothingWaiting(number); });
    }
    // Must stay declared before number: members are initialised in this order, and number is
    // worked out from fd.
    Fd fd;
    int number;
};

// Waits, serving the display, until `ms` have passed since `since`.
void waitUntil(qint64 since, int ms)
{
    // The time limit lies 5 seconds past the moment waited for, so it is the clock condition that
    // normally ends the wait.
    waitFor([&] { return QDateTime::currentMSecsSinceEpoch() >= since + ms; }, ms + 5000);
}

}  // namespace

class TestLineEnds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void escapes_data();
    void escapes();
    void endsReachTheLog_data();
    void endsReachTheLog();
    void aChoiceHoldsForTheNextLines();
    void lineLeftWithoutItsEnd_data();
    void lineLeftWithoutItsEnd();
};

void TestLineEnds::initTestCase()
{
    net::Start();
}

// Qt Test runs this after each test function and each data row, failed ones too. The line ends and
// the idle flush are set for the whole process, so a row's choice would otherwise carry over into
// the next.
void TestLineEnds::cleanup()
{
    net::SetLineEnds({});
    net::SetIdleFlush(0);
}

void TestLineEnds::escapes_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("bytes");  // null: not bytes at all
    QTest::addColumn<QString>("error");
    QTest::newRow("plain") << ";" << QByteArray(";") << "";
    // The length is given because the bytes hold a NUL, at which a length taken from the string
    // would stop: CR, LF, TAB, NUL and backslash make 5.
    QTest::newRow("every escape") << "\\r\\n\\t\\0\\\\" << QByteArray("\r\n\t\0\\", 5) << "";
    QTest::newRow("hex, either case") << "\\x03\\xfF\\x7e" << QByteArray("\x03\xff~") << "";
    QTest::newRow("among text") << "a\\x00b" << QByteArray("a\0b", 3) << "";
    // Empty but not null, so the row expects success with no bytes; the default QByteArray() of
    // the rows below is null and expects failure.
    QTest::newRow("empty") << "" << QByteArray("") << "";
    QTest::newRow("unknown escape") << "a\\q" << QByteArray() << "\\q is no escape (\\r \\n \\t \\0 \\\\ \\xHH)";
    QTest::newRow("one hex digit") << "\\x3" << QByteArray() << "\\x needs two hex digits";
    QTest::newRow("not hex") << "\\xg0" << QByteArray() << "\\x needs two hex digits";
    QTest::newRow("backslash last") << "ab\\" << QByteArray() << "a backslash at the end escapes nothing";
}

void TestLineEnds::escapes()
{
    QFETCH(QString, written);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    std::string why;
    const std::optional<std::string> got = text::Unescaped(written.toStdString(), &why);
    // Null against empty decides here whether the text should have been accepted; on success the
    // error must also have stayed empty.
    QCOMPARE(got.has_value(), !bytes.isNull());
    QCOMPARE(QString::fromStdString(why), error);
    if (!got)
        return;
    QCOMPARE(QByteArray::fromStdString(*got), bytes);
    // Written back, it gives the same bytes.
    QCOMPARE(text::Unescaped(text::Escaped(*got)), got);
}

void TestLineEnds::endsReachTheLog_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("delimiter");
    QTest::addColumn<QList<QByteArray>>("parts");  // each read by the server before the next is sent
    QTest::addColumn<QStringList>("shown");        // after "%4d : "
    QTest::addColumn<QList<int>>("kinds");
    using E = LineEnd;
    const QByteArray x998(998, 'x');
    // The CR that ends the second read is not shown as text: the LF in the third read completes
    // it, and "b" counts as ended by CR LF.
    QTest::newRow("LF and CR LF") << int(At::lf) << QByteArray() << QList<QByteArray>{"a\n", "b\r", "\n"}
                                  << QStringList{"a", "b"} << kinds({E::lf, E::crlf});
    QTest::newRow("CR, and an LF shown in the text")
        << int(At::cr) << QByteArray() << QList<QByteArray>{"login:\r", "a\nb\r"}
        << QStringList{"login:", QString::fromUtf16(u"a\u240Ab")} << kinds({E::cr, E::cr});
    // A CR ends "one" at once, so its kind is cr. The LF that opens the next read belongs to that
    // CR and makes no empty line, while the CR LF after "two" comes in one read and counts as
    // crlf.
    QTest::newRow("any: CR, then LF in the next read")
        << int(At::any) << QByteArray() << QList<QByteArray>{"one\r", "\ntwo\r\nthree\n"}
        << QStringList{"one", "two", "three"} << kinds({E::cr, E::crlf, E::lf});
    // 998 bytes and the CR make 999, yet the line ends by its CR and is not cut; the LF that
    // follows adds no empty line before "z".
    QTest::newRow("any: CR as the 999th byte, LF in the next read")
        << int(At::any) << QByteArray() << QList<QByteArray>{x998 + "\r", "\nz\n"} << QStringList{x998, "z"}
        << kinds({E::cr, E::lf});
    QTest::newRow("ETX, split from its text") << int(At::delimiter) << QByteArray("\x03")
                                              << QList<QByteArray>{"v=1", "\x03v=2\x03"} << QStringList{"v=1", "v=2"}
                                              << kinds({E::delimiter, E::delimiter});
    // The delimiter is matched across reads: "<E" and "OM>" end "first", "<EOM" and ">" end
    // "second", and no piece of it shows in the text.
    QTest::newRow("a delimiter split across two reads")
        << int(At::delimiter) << QByteArray("<EOM>") << QList<QByteArray>{"first<E", "OM>second<EOM", ">"}
        << QStringList{"first", "second"} << kinds({E::delimiter, E::delimiter});
    // The line is cut after its 999th byte, 998 plus one x, and the rest, "y", becomes a line of
    // its own, ended by the CR.
    QTest::newRow("999 bytes without an end") << int(At::cr) << QByteArray() << QList<QByteArray>{x998 + "xy\r"}
                                              << QStringList{x998 + "x", "y"} << kinds({E::cut, E::cr});
}

void TestLineEnds::endsReachTheLog()
{
    QFETCH(int, at);
    QFETCH(QByteArray, delimiter);
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, kinds);
    // Set before the client connects, so the first bytes are already read under the row's choice.
    net::SetLineEnds({At(at), delimiter.toStdString()});
    Server s;
    Client client(s);
    QVERIFY(client.number != -1);
    for (const QByteArray &part : parts)
        QVERIFY(client.send(part));
    WAIT_COMPARE(s.recv.lineCount(), qsizetype(shown.size()), 20000);
    QCOMPARE(textsOf(s.recv), shown);
    QCOMPARE(endsOf(s.recv), kinds);
}

// A connection takes a new choice up for the lines that follow it.
void TestLineEnds::aChoiceHoldsForTheNextLines()
{
    Server s;
    Client client(s);
    QVERIFY(client.number != -1);
    // By default a lone CR is text, shown as U+240D, and only the LF ends the line: one line, not
    // two.
    QVERIFY(client.send("a\rb\n"));
    // The line must be in the log before the choice changes, or it might be split by the new one.
    WAIT_COMPARE(s.recv.lineCount(), qsizetype(1), 20000);
    net::SetLineEnds({At::cr, {}});
    // Now CR ends and LF is text: "c" ends at the first CR, and "d" with its LF, shown as U+240A,
    // at the second, which makes three lines in all.
    QVERIFY(client.send("c\rd\n\r"));
    WAIT_COMPARE(s.recv.lineCount(), qsizetype(3), 20000);
    net::SetLineEnds({});
    QVERIFY(client.send("e\r\n"));
    WAIT_COMPARE(s.recv.lineCount(), qsizetype(4), 20000);
    QCOMPARE(textsOf(s.recv), (QStringList{QString::fromUtf16(u"a\u240Db"), "c", QString::fromUtf16(u"d\u240A"), "e"}));
    QCOMPARE(endsOf(s.recv), kinds({LineEnd::lf, LineEnd::cr, LineEnd::cr, LineEnd::crlf}));
}

void TestLineEnds::lineLeftWithoutItsEnd_data()
{
    QTest::addColumn<int>("idleMs");        // 0: off
    QTest::addColumn<QByteArray>("first");  // then a pause
    QTest::addColumn<QByteArray>("then");   // then the client closes
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<int>>("kinds");
    using E = LineEnd;
    QTest::newRow("off: a prompt waits for its end") << 0 << QByteArray("login: ") << QByteArray("joe\n")
                                                     << QStringList{"login: joe"} << kinds({E::lf});
    // With the flush off, "login: x" never gets its end, so closing the connection leaves only
    // "done" in the log.
    QTest::newRow("off: a part at the close is dropped") << 0 << QByteArray("done\nlogin: ") << QByteArray("x")
                                                         << QStringList{"done"} << kinds({E::lf});
    QTest::newRow("on: a prompt shown after the pause, the answer a line of its own")
        << 300 << QByteArray("login: ") << QByteArray("joe\n") << QStringList{"login: ", "joe"}
        << kinds({E::unended, E::lf});
    QTest::newRow("on: a line that ends is no part") << 300 << QByteArray("done\n") << QByteArray("next\n")
                                                     << QStringList{"done", "next"} << kinds({E::lf, E::lf});
    // "log" is shown when the pause has passed, "in: " when the client closes; the two are not
    // joined, and both count as unended.
    QTest::newRow("on: a part at the close is shown") << 300 << QByteArray("done\nlog") << QByteArray("in: ")
                                                      << QStringList{"done", "log", "in: "}
                                                      << kinds({E::lf, E::unended, E::unended});
}

void TestLineEnds::lineLeftWithoutItsEnd()
{
    QFETCH(int, idleMs);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, then);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, kinds);
    net::SetIdleFlush(idleMs);
    Server s;
    Client client(s);
    QVERIFY(client.number != -1);
    // Taken before the send, so the time measured includes the whole pause and cannot fall short
    // of it through a late start.
    const qint64 sent = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(client.send(first));
    // The lines that are complete in the first part. "done\nlog" gives 1, so with the flush on a
    // second line, "log", must follow after the pause.
    const qsizetype ended = first.count('\n');
    if (idleMs > 0 && !first.endsWith('\n')) {
        WAIT_COMPARE(s.recv.lineCount(), ended + 1, 20000);
        // Not before the pause has passed.
        QVERIFY2(QDateTime::currentMSecsSinceEpoch() - sent >= idleMs,
                 qPrintable(QString::number(QDateTime::currentMSecsSinceEpoch() - sent)));
    } else {
        // Long past the pause it would have had.
        waitUntil(sent, 600);
        // No line beyond the complete ones: a prompt with the flush off stays hidden, and with it
        // on "done\n" leaves no empty part to show.
        QCOMPARE(s.recv.lineCount(), ended);
    }
    QVERIFY(sendAll(client.fd.get(), then.toStdString()));
    client.fd.reset();
    // The status log's closed line marks the end of the connection; the texts are compared only
    // then, since a part left at the close may still add a line.
    QVERIFY(waitFor([&] { return count(s.status, closedLine(client.number)) == 1; }));
    QCOMPARE(textsOf(s.recv), shown);
    QCOMPARE(endsOf(s.recv), kinds);
}

QTEST_MAIN(TestLineEnds)
#include "tst_lineends.moc"
