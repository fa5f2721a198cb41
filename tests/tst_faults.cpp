// What strangers' clients can do to the server, with real clients on
// 127.0.0.1 and the real listener: hostile texts, resets and half-closes, a
// crowd that comes and goes while the operator sends and disconnects, sends
// to clients that have gone or never read, memory that runs out. (The
// limits held for a while are tst_soaks'.)

#include "display.h"
#include "displaytesting.h"
#include "format.h"
#include "net.h"
#include "nettesting.h"
#include "server.h"
#include "showntext.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit2.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <poll.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <semaphore>
#include <thread>
#include <vector>

using namespace support;

namespace {

int waitSocketOf(LogView &status, const Fd &client)
{
    int n = -1;
    waitFor([&] { return (n = socketOf(status, localPort(client.get()))) != -1; });
    return n;
}

// The texts shown for socket `n`, without their "%4d : " tag.
QStringList textsOf(LogView &recv, int n)
{
    const QString tag = QString("%1 : ").arg(n, 4);
    QStringList out;
    for (const QString &l : lines(&recv))
        if (l.startsWith(tag))
            out << l.mid(tag.size());
    return out;
}

QString shown(const QByteArray &text)
{
    return text::ShownText(std::string_view(text.constData(), size_t(text.size())));
}

// Waits for `done()` without serving the display: the server's threads stay
// where they are, blocked on the window's thread.
template <class Predicate>
bool waitUnserved(Predicate done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Queues for `socket`, without the operator's status line, 9,998-byte
// numbered lines making megabytes more than our largest send buffer holds;
// returns what the client should get, or "" when a line was refused.
std::string queueBeyondTheBuffers(int socket)
{
    const int total = int((sendBufferMax() + (4 << 20)) / 10000);
    std::string expected;
    for (int k = 0; k < total; ++k) {
        if (SendLine(socket, numberedLine(k, 9998).c_str()) != 0)
            return {};
        expected += numberedLine(k, 9998) + "\r\n";
    }
    return expected;
}

// The operator's commands, done the way the window does them, on its thread.
void operatorSend(int socket, const std::string &text)
{
    SendLine(socket, text.c_str());
    display::AppendLine(StatusMemo, text::Format("send to %d : |%s|", socket, text.c_str()));
}

void operatorDisconnect(int socket)
{
    display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", socket));
    net::EndConnection(socket);
}

// The byte counts of the status log's dropped lines for socket n.
std::vector<size_t> droppedCounts(LogView &status, int n)
{
    std::vector<size_t> out;
    const QRegularExpression dropped(QString("^(\\d+) bytes queued for socket %1 dropped$").arg(n));
    for (const QString &l : lines(&status))
        if (const auto m = dropped.match(l); m.hasMatch())
            out.push_back(m.captured(1).toULongLong());
    return out;
}

// What comes on `fd` until the peer closes or `ms` pass, read by a thread of
// its own while this one serves the display, as the window's thread does
// (the server's threads log as they end).
std::string readToTheEnd(int fd, int ms = 20000)
{
    auto reader = std::async(std::launch::async, [fd, ms] { return receiveBytes(fd, size_t(-1), ms); });
    waitFor([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, ms + 5000);
    return reader.get();
}

// CPU time this process uses over `ms` while the calling thread sleeps and
// no client does anything: a thread of the server that spins shows here.
double busySeconds(int ms)
{
    const auto used = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double before = used();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return used() - before;
}

// The server still serves an old client and takes a new one.
void servesOthers(Server &s, Fd &old)
{
    const int o = waitSocketOf(s.status, old);
    QVERIFY(sendAll(old.get(), "still here\n"));
    QVERIFY(waitFor([&] { return textsOf(s.recv, o).contains("still here"); }));
    operatorSend(o, "and you?");
    QCOMPARE(receiveBytes(old.get(), 10), std::string("and you?\r\n"));
    Fd fresh = connectClient(s.port);
    QVERIFY(sendAll(fresh.get(), "new here\n"));
    const int f = waitSocketOf(s.status, fresh);
    QVERIFY(waitFor([&] { return textsOf(s.recv, f) == QStringList{"new here"}; }));
    QCOMPARE(count(s.status, "accept error"), 0);
}

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileTexts_data();
    void hostileTexts();
    void clientsThatEndBadly_data();
    void clientsThatEndBadly();
    void clientResetBeforeItIsAccepted();
    void disconnectDropsLinesNotYetShown();
    void listedNumberIsNeverHandedToANewerClient();
    void churnWhileTheOperatorSendsAndDisconnects();
    void disconnectWhileALineIsBeingWritten();
    void halfCloseWhileALineIsBeingWritten();
    void sendToAClientThatHasGone_data();
    void sendToAClientThatHasGone();
    void sendToAClientThatReadsAtLast();
    void disconnectAClientThatNeverReads();
    void aClientThatNeverReadsResets();
    void halfCloseStillGetsQueuedLines();
    void halfCloseThatNeverReadsLosesTheRest();
    void halfCloseDisconnectedDropsTheQueue();
    void queuingThatThrows_data();
    void queuingThatThrows();
    void acceptShortOfMemoryWaits_data();
    void acceptShortOfMemoryWaits();
};

void TestFaults::initTestCase()
{
    net::Start();
    QVERIFY(net::RaiseOpenFilesLimit() >= 1024);
}

void TestFaults::hostileTexts_data()
{
    QTest::addColumn<QByteArray>("sent");  // then the client closes
    QTest::addColumn<QList<QByteArray>>("texts");

    QTest::newRow("format directives") << QByteArray("%s%n%x%p%99999999d%%%\n")
                                       << QList<QByteArray>{"%s%n%x%p%99999999d%%%"};
    QTest::newRow("zero bytes are kept") << QByteArray("ab\0cd\n\0\n\0\0x\r\n", 13)
                                         << QList<QByteArray>{QByteArray("ab\0cd", 5), QByteArray(1, '\0'),
                                                              QByteArray("\0\0x", 3)};
    QTest::newRow("CR in odd places") << QByteArray("\r\n\r\r\na\rb\r\n\n\rx\n\r\r")
                                      << QList<QByteArray>{"", "\r", "a\rb", "", "\rx"};  // "\r\r" never ended
    QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe\xc3\x28\xe2\x82\n\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf\n")
                                   << QList<QByteArray>{"\xff\xfe\xc3\x28\xe2\x82", "\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf"};
    QTest::newRow("terminal escapes and separators") << QByteArray("\x1b[2J\x1b]0;x\x07\xe2\x80\xa8\x7f\t\n")
                                                     << QList<QByteArray>{"\x1b[2J\x1b]0;x\x07\xe2\x80\xa8\x7f\t"};
    QTest::newRow("character cut at 999 bytes")
        << QByteArray(998, 'x') + "\xe5\x8f\x97\n" << QList<QByteArray>{QByteArray(998, 'x') + "\xe5", "\x8f\x97"};

    // 100,000 bytes and no LF: 100 texts of 999 bytes; the last 100 bytes never end.
    QByteArray flood;
    for (int i = 0; i < 100000; ++i)
        flood += char('a' + (i * 7 + i / 999) % 26);
    QList<QByteArray> pieces;
    for (int at = 0; at + 999 <= flood.size(); at += 999)
        pieces << flood.mid(at, 999);
    QTest::newRow("100,000 bytes without LF") << flood << pieces;
}

void TestFaults::hostileTexts()
{
    QFETCH(QByteArray, sent);
    QFETCH(QList<QByteArray>, texts);
    Server s;
    Fd client = connectClient(s.port);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);
    // From another thread: a flood may not fit in the socket buffers while
    // the server waits for this thread to show what it read.
    auto sending = std::async(std::launch::async, [&] { return sendAll(client.get(), sent.toStdString()); });
    QVERIFY(waitFor([&] { return sending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    QVERIFY(sending.get());
    client.reset();
    QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 1 && s.combo.count() == 0; }));

    QStringList expected;
    for (const QByteArray &text : texts)
        expected << QString("%1 : ").arg(n, 4) + shown(text);
    const QStringList got = lines(&s.recv);
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QCOMPARE(got[i], expected[i]);
}

void TestFaults::clientsThatEndBadly_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("reset");  // otherwise it half-closes (SHUT_WR)
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("reset in the middle of a line") << QByteArray("half a li") << true << QStringList{};
    // A reset does not take back what had already arrived.
    QTest::newRow("reset after a line and half another") << QByteArray("whole\nhal") << true << QStringList{"whole"};
    QTest::newRow("half-close after a line") << QByteArray("last words\n") << false << QStringList{"last words"};
    QTest::newRow("half-close in the middle of a line") << QByteArray("no end") << false << QStringList{};
}

void TestFaults::clientsThatEndBadly()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, reset);
    QFETCH(QStringList, texts);
    Server s;
    Fd bystander = connectClient(s.port);
    QVERIFY(waitSocketOf(s.status, bystander) != -1);
    Fd client = connectClient(s.port);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);

    QVERIFY(sendAll(client.get(), sent.toStdString()));
    if (reset)
        resetClose(client);
    else
        ::shutdown(client.get(), SHUT_WR);
    QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 1 && s.combo.count() == 1; }));
    QCOMPARE(textsOf(s.recv, n), texts);
    if (!reset)
        QVERIFY(seesEnd(client.get()));  // the server closed its side too
    servesOthers(s, bystander);
}

void TestFaults::clientResetBeforeItIsAccepted()
{
    Server s;
    Fd first = connectClient(s.port);
    // The window's thread serves nothing yet: the listener takes at most this
    // first client and then waits to log it, so the next one stays queued.
    Fd doomed = connectClient(s.port);
    QVERIFY(doomed.get() != -1);
    const int doomedPort = localPort(doomed.get());
    resetClose(doomed);
    QCOMPARE(lines(&s.status).size(), 2);  // only "listen socket ... is made." and its port

    const int f = waitSocketOf(s.status, first);
    QVERIFY(f != -1);
    // Whether the reset connection is still handed out depends on the system;
    // if it is, it ends at once.
    QVERIFY(waitFor([&] {
        const int d = socketOf(s.status, doomedPort);
        return d == -1 || count(s.status, closedLine(d)) == 1;
    }));
    servesOthers(s, first);
    QVERIFY(waitFor([&] { return s.combo.count() == 1; }));
    QCOMPARE(s.combo.itemText(0), QString::number(f));
}

void TestFaults::disconnectDropsLinesNotYetShown()
{
    Server s;
    Fd client = connectClient(s.port);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);
    // Its connection thread starts only once the listener has listed it, and
    // listing it waits for the window's thread, which must turn meanwhile.
    QVERIFY(waitFor([&] { return s.combo.count() == 1; }));
    QVERIFY(sendAll(client.get(), "first\nsecond\nthird\n"));
    // The connection thread reads all three at once and waits for the
    // window to show them.
    QVERIFY(waitUnserved([&] { return unread(n) == 0 && display::WaitingCallers() == 1; }));
    operatorDisconnect(n);
    QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 2 && s.combo.count() == 0; }));
    // Nothing after the disconnect, not even the lines being handed over.
    QCOMPARE(textsOf(s.recv, n), QStringList{});
    QVERIFY(seesEnd(client.get()));
}

void TestFaults::listedNumberIsNeverHandedToANewerClient()
{
    Server s;
    Fd old = connectClient(s.port);
    const int n = waitSocketOf(s.status, old);
    QVERIFY(n != -1);

    // At the last moment the old connection's entry is listed (the state an
    // operator may meet just before it goes), a newer client is accepted and
    // the operator sends to the listed number. A second listener takes the
    // newer client: the first one is inside accept(2) already, holding the
    // number it will give, and a listener only comes back to accept when the
    // window has logged its last client. What this process opens for the
    // test is opened now.
    const int second = MakeListenSocket(0);
    QVERIFY(second != -1);
    s.listenSockets.push_back(second);
    Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    bool held = false;
    bool newerTaken = false;
    int m = -1;
    QObject watching;
    connect(s.combo.model(), &QAbstractItemModel::rowsAboutToBeRemoved, &watching, [&](const QModelIndex &, int row) {
        if (s.combo.itemText(row) != QString::number(n) || held || newerTaken)
            return;
        held = net::IsConnection(n);
        // Fill every free number below n, so that the newer client's
        // connection gets n if n is free.
        const std::vector<Fd> filler = holdFreeNumbersBelow(n);
        WorkerThread::Start<TWaitClientThread>(second);
        if (!connectTo(client.get(), localPort(second)))
            return;
        // The listener takes it without the window's thread; find its number
        // on the server's side.
        const int clientPort = localPort(client.get());
        newerTaken = waitUnserved([&] {
            for (int fd = 0; fd < 4096 && m == -1; ++fd)
                if (peerPort(fd) == clientPort && localPort(fd) == localPort(second))
                    m = fd;
            return m != -1 && net::IsConnection(m);
        });
        operatorSend(s.combo.itemText(row).toInt(), "to the old client");
    });
    old.reset();
    QVERIFY(waitFor([&] { return newerTaken && s.combo.count() == 1; }));
    QVERIFY2(held, "the number was released while its entry was still listed");
    QVERIFY(m != n);
    QVERIFY(nothingWaiting(client.get()));
    QCOMPARE(s.combo.itemText(0), QString::number(m));
    // The first line the newer client gets is its own: a line queued for the
    // old number would have come before it.
    servesOthers(s, client);
}

// 2,000 clients open, send a line and close as fast as they can from 8
// threads, while the operator, on the window's thread, keeps sending to the
// listed connections and disconnecting some. Each client checks that every
// line it gets was meant for it.
void TestFaults::churnWhileTheOperatorSendsAndDisconnects()
{
    Server s;
    constexpr int threads = 8;
    constexpr int perThread = 250;

    // What the operator knows of each entry of the socket list: the tag of
    // the client whose line it has seen under that number since the entry was
    // added ("" until then). Kept in step with the list as it changes.
    std::vector<QString> rowTag;
    int recvSeen = 0;
    const auto catchUp = [&] {
        // Called only between display operations: every line is whole.
        for (; recvSeen < s.recv.lineCount(); ++recvSeen) {
            const QString line = text::ShownText(s.recv.line(recvSeen));
            const QString number = line.section(" : ", 0, 0).trimmed();
            const QString tag = line.section(" : ", 1).mid(int(std::strlen("hello ")));
            // A number the list holds twice is the newest connection's.
            for (int row = int(rowTag.size()) - 1; row >= 0; --row)
                if (s.combo.itemText(row) == number) {
                    rowTag[size_t(row)] = tag;
                    break;
                }
        }
    };
    int sends = 0;
    int disconnects = 0;
    std::mt19937 random(6);
    QObject watching;  // ends before what its handlers use
    QAbstractItemModel *model = s.combo.model();
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, &watching, catchUp);
    connect(model, &QAbstractItemModel::rowsInserted, &watching, [&](const QModelIndex &, int first, int last) {
        rowTag.insert(rowTag.begin() + first, size_t(last - first + 1), QString());
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &watching, catchUp);
    connect(model, &QAbstractItemModel::rowsRemoved, &watching, [&](const QModelIndex &, int first, int last) {
        rowTag.erase(rowTag.begin() + first, rowTag.begin() + last + 1);
    });

    QTimer operatorTimer;
    connect(&operatorTimer, &QTimer::timeout, &watching, [&] {
        catchUp();
        std::vector<int> known;
        for (size_t row = 0; row < rowTag.size(); ++row)
            if (!rowTag[row].isEmpty())
                known.push_back(int(row));
        if (known.empty())
            return;
        const int row = known[random() % known.size()];
        const int socket = std::atoi(display::EntryText(row).c_str());
        if ((sends + disconnects) % 5 == 4) {
            operatorDisconnect(socket);
            ++disconnects;
        } else {
            operatorSend(socket, text::Format("to %d for %s", socket, rowTag[size_t(row)].toUtf8().constData()));
            ++sends;
        }
    });
    operatorTimer.start(1);

    std::atomic<int> failures{0};
    std::atomic<int> delivered{0};
    std::atomic<int> finished{0};
    std::mutex wrongMutex;
    QStringList wrong;  // lines a client got that were meant for another
    std::vector<std::thread> crowd;
    const auto joinCrowd = qScopeGuard([&] {
        for (auto &c : crowd)
            c.join();
    });
    for (int t = 0; t < threads; ++t)
        crowd.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const std::string tag = std::to_string(t) + "-" + std::to_string(i);
                Fd c = connectClient(s.port);
                if (c.get() == -1 || !sendAll(c.get(), "hello " + tag + "\n")) {
                    ++failures;
                    continue;
                }
                // Every tenth client waits up to a second for a line from the
                // operator; the others take only what has come already.
                std::string got;
                QElapsedTimer timer;
                timer.start();
                for (;;) {
                    char buffer[4096];
                    const ssize_t r = ::recv(c.get(), buffer, sizeof buffer, MSG_DONTWAIT);
                    if (r > 0) {
                        got.append(buffer, size_t(r));
                        continue;
                    }
                    if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                        break;
                    if (i % 10 != 0 || got.find("\r\n") != std::string::npos || timer.elapsed() > 1000)
                        break;
                    pollfd p{c.get(), POLLIN, 0};
                    ::poll(&p, 1, 50);
                }
                c.reset();
                for (size_t end; (end = got.find("\r\n")) != std::string::npos; got.erase(0, end + 2)) {
                    const std::string line = got.substr(0, end);
                    const size_t at = line.rfind(" for ");
                    if (line.rfind("to ", 0) == 0 && at != std::string::npos && line.substr(at + 5) == tag) {
                        ++delivered;
                    } else {
                        std::lock_guard lock(wrongMutex);
                        wrong << QString::fromStdString(tag + " got: " + line);
                    }
                }
            }
            ++finished;
        });
    QVERIFY(waitFor([&] { return finished == threads; }, 240000));
    // Every client accepted as well as every connection over: on a busy
    // machine the last clients, gone already, may still wait to be accepted
    // when the list is empty.
    const auto accepted = [&] { return int(lines(&s.status).filter(QRegularExpression("^comm socket no=")).size()); };
    QVERIFY(waitFor([&] {
        return accepted() == threads * perThread && s.combo.count() == 0 && net::ConnectionCount() == 0;
    }, 60000));
    operatorTimer.stop();

    QCOMPARE(failures.load(), 0);
    QCOMPARE(wrong, QStringList{});
    QVERIFY2(delivered > 0 && disconnects > 0, "the operator never reached a client");
    QCOMPARE(count(s.status, defect), 0);
    const QStringList texts = sortedTexts(s.recv);
    QStringList expected;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            expected << QString("hello %1-%2").arg(t).arg(i);
    expected.sort();
    QCOMPARE(texts.size(), expected.size());
    QCOMPARE(texts, expected);  // each line once
    qInfo("%d sends, %d delivered, %d disconnects", sends, delivered.load(), disconnects);
}

namespace {

// Whether a line for `n` was held up in its write, and whether `end` then
// ended the connection.
struct HeldWrite {
    bool held = false;
    bool ended = false;
};

// Sends a line to `n` from a thread of its own, holds it up in its write
// just after the registry's lock is let go, and meanwhile runs `end`, which
// says whether it ended the connection; then lets the write go on.
HeldWrite endWhileWriting(int n, const std::function<bool()> &end)
{
    std::binary_semaphore writing{0}, resume{0};
    net::PauseWritesForTesting([&] {
        writing.release();
        resume.acquire();
    });
    const auto noPause = qScopeGuard([] { net::PauseWritesForTesting({}); });
    std::thread sender([n] { SendLine(n, "held up"); });
    HeldWrite result;
    result.held = writing.try_acquire_for(std::chrono::seconds(10));
    result.ended = result.held && end();
    net::PauseWritesForTesting({});
    resume.release();
    sender.join();
    return result;
}

}  // namespace

// A line is written outside the registry's lock, here held up just after
// the lock is let go: what ends the connection meanwhile must neither take
// the line from under its send nor lose count of it. A disconnect drops it:
// its send fails on the shut socket.
void TestFaults::disconnectWhileALineIsBeingWritten()
{
    Server s;
    Fd client = connectClient(s.port);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);
    const HeldWrite write = endWhileWriting(n, [n] {
        operatorDisconnect(n);  // takes the lock the writer let go
        return true;
    });
    QVERIFY(write.held);
    QVERIFY(write.ended);
    QCOMPARE(readToTheEnd(client.get()), std::string());
    // The dropped bytes are said last of all, once the connection has gone.
    QVERIFY(waitFor([&] { return droppedCounts(s.status, n) == std::vector<size_t>{9}; }));
}

// As above, but the client ends its side and its time runs out: a
// connection closed by its own thread waits for the send, which goes out
// whole, and nothing is dropped.
void TestFaults::halfCloseWhileALineIsBeingWritten()
{
    Server s;
    Fd client = connectClient(s.port);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);
    const HeldWrite write = endWhileWriting(n, [&] {
        ::shutdown(client.get(), SHUT_WR);
        // Its thread waits for the queue to leave, at most its drain time,
        // then closes.
        return waitFor([&] { return !net::IsConnection(n); }, 20000);
    });
    QVERIFY(write.held);
    QVERIFY(write.ended);
    QCOMPARE(readToTheEnd(client.get()), std::string("held up\r\n"));
    QVERIFY(!waitFor([&] { return !droppedCounts(s.status, n).empty(); }, 500));
}

void TestFaults::sendToAClientThatHasGone_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed") << false;
    QTest::newRow("reset") << true;
}

void TestFaults::sendToAClientThatHasGone()
{
    QFETCH(bool, reset);
    Server s;
    Fd bystander = connectClient(s.port);
    QVERIFY(waitSocketOf(s.status, bystander) != -1);
    Fd client = connectClient(s.port);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);
    if (reset)
        resetClose(client);
    else
        client.reset();
    // Without serving the display the connection is still ours: the sends
    // meet a peer that has gone.
    for (int i = 0; i < 3; ++i)
        operatorSend(n, "anyone there?");
    QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 1 && s.combo.count() == 1; }));
    QCOMPARE(count(s.status, QString("send to %1 : |anyone there?|").arg(n)), 3);
    operatorSend(n, "too late");  // no longer a connection: nothing happens
    servesOthers(s, bystander);
}

namespace {

// A client that never reads, its lines queued beyond its buffers and ours,
// and a bystander.
struct Sleeper {
    Server s;
    Fd bystander;
    Fd sleeper;
    int n = -1;
    std::string expected;  // what the sleeper should get

    // Connects both and queues the lines; each send returns at once, and the
    // window's thread goes on serving the bystander.
    void queue()
    {
        bystander = connectClient(s.port);
        QVERIFY(waitSocketOf(s.status, bystander) != -1);
        sleeper = connectClient(s.port, nullptr, AF_INET, 4096);
        n = waitSocketOf(s.status, sleeper);
        QVERIFY(n != -1);
        // More than our largest send buffer and its receive buffer hold.
        // (Sent without the operator's status line: 10 KB lines by the
        // hundred would make every look at the status log slow.)
        expected = queueBeyondTheBuffers(n);
        QVERIFY(!expected.empty());
        QVERIFY(net::QueuedBytes(n) > 0);
        servesOthers(s, bystander);
        QVERIFY(net::QueuedBytes(n) > 0);  // still waiting for the sleeper
    }
    // Its queue was never said to be full, and the others are still served.
    void othersServed()
    {
        QCOMPARE(count(s.status, QString("send buffer of socket %1 is full").arg(n)), 0);
        servesOthers(s, bystander);
    }
};

}  // namespace

// Lines for a client that never reads wait in its queue once its buffers
// and ours are full. When it reads at last, it gets them whole and in order.
void TestFaults::sendToAClientThatReadsAtLast()
{
    Sleeper f;
    f.queue();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(receiveBytes(f.sleeper.get(), f.expected.size(), 60000) == f.expected);  // whole and in order
    QCOMPARE(net::QueuedBytes(f.n), size_t(0));
    QVERIFY(nothingWaiting(f.sleeper.get()));
    QVERIFY(droppedCounts(f.s.status, f.n).empty());
    f.othersServed();
}

// The operator's disconnect drops its queue at once.
void TestFaults::disconnectAClientThatNeverReads()
{
    Sleeper f;
    f.queue();
    if (QTest::currentTestFailed())
        return;
    const int n = f.n;
    const size_t queued = net::QueuedBytes(n);  // the sleeper's buffers are full: it stays
    operatorDisconnect(n);
    QCOMPARE(net::QueuedBytes(n), size_t(0));  // dropped at once
    QVERIFY(seesEnd(f.sleeper.get(), 20000));
    QVERIFY(waitFor([&] { return count(f.s.status, closedLine(n)) == 2 && f.s.combo.count() == 1; }));
    // The dropped bytes are said as it closes, once its entry has gone.
    QVERIFY(waitFor([&] { return !net::IsConnection(n) && !droppedCounts(f.s.status, n).empty(); }));
    QCOMPARE(droppedCounts(f.s.status, n), std::vector<size_t>{queued});
    f.othersServed();
}

// When it resets, its thread lets go after the entry, then says what was
// dropped.
void TestFaults::aClientThatNeverReadsResets()
{
    Sleeper f;
    f.queue();
    if (QTest::currentTestFailed())
        return;
    const int n = f.n;
    resetClose(f.sleeper);
    QVERIFY(waitFor([&] { return count(f.s.status, closedLine(n)) == 1 && f.s.combo.count() == 1; }));
    QVERIFY(waitFor([&] { return !net::IsConnection(n) && !droppedCounts(f.s.status, n).empty(); }));
    const std::vector<size_t> dropped = droppedCounts(f.s.status, n);
    QCOMPARE(dropped.size(), size_t(1));
    QVERIFY(dropped[0] > 0 && dropped[0] <= f.expected.size());
    f.othersServed();
}

namespace {

// A client that ended its side (shutdown SHUT_WR) right after lines were
// queued for it, megabytes more than its socket takes.
struct HalfClosed {
    Server s;
    Fd client;
    int n = -1;
    std::string expected;  // what it should get

    void end()
    {
        client = connectClient(s.port, nullptr, AF_INET, 4096);
        n = waitSocketOf(s.status, client);
        QVERIFY(n != -1);
        // Still queued when the server sees the client's end. Without the
        // operator's status line, as for the sleeper above.
        expected = queueBeyondTheBuffers(n);
        QVERIFY(!expected.empty());
        QVERIFY(net::QueuedBytes(n) > size_t(1 << 20));
        QVERIFY(sendAll(client.get(), "last words\n"));
        QCOMPARE(::shutdown(client.get(), SHUT_WR), 0);
        // Once its last line is shown, its thread finds the end at once.
        QVERIFY(waitFor([&] { return textsOf(s.recv, n) == QStringList{"last words"}; }));
    }
    // The status log says, once, how many bytes were dropped (`queued`, if
    // given), after `closedLines` closed lines; what had reached the socket
    // still comes, then the end: the rest is exactly what was dropped.
    void restDropped(int closedLines, std::optional<size_t> queued = {})
    {
        QVERIFY(waitFor([&] { return !droppedCounts(s.status, n).empty() && !net::IsConnection(n); }, 30000));
        const std::vector<size_t> dropped = droppedCounts(s.status, n);
        QCOMPARE(dropped.size(), size_t(1));
        if (queued)
            QCOMPARE(dropped[0], *queued);
        QCOMPARE(count(s.status, closedLine(n)), closedLines);
        const std::string got = readToTheEnd(client.get());
        QVERIFY(expected.compare(0, got.size(), got) == 0);
        QCOMPARE(got.size() + dropped[0], expected.size());
    }
};

}  // namespace

// A client that ends its side right after lines were queued for it still
// gets them, whole and in order, if it reads them in the time the server
// gives it; then the server closes its side.
void TestFaults::halfCloseStillGetsQueuedLines()
{
    HalfClosed f;
    f.end();
    if (QTest::currentTestFailed())
        return;
    const int room = 1 << 20;  // to take them all well within the time given
    ::setsockopt(f.client.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    QVERIFY(readToTheEnd(f.client.get()) == f.expected);
    QVERIFY(waitFor([&] { return count(f.s.status, closedLine(f.n)) == 1 && !net::IsConnection(f.n); }));
    QVERIFY(droppedCounts(f.s.status, f.n).empty());
}

// What it has not taken in that time is dropped, and the status log says
// how many bytes.
void TestFaults::halfCloseThatNeverReadsLosesTheRest()
{
    HalfClosed f;
    f.end();
    if (QTest::currentTestFailed())
        return;
    f.restDropped(1);
}

// The operator's disconnect meanwhile drops them at once.
void TestFaults::halfCloseDisconnectedDropsTheQueue()
{
    HalfClosed f;
    f.end();
    if (QTest::currentTestFailed())
        return;
    const size_t queued = net::QueuedBytes(f.n);  // its buffers are full: it stays
    operatorDisconnect(f.n);
    f.restDropped(2, queued);
}

void TestFaults::queuingThatThrows_data()
{
    QTest::addColumn<int>("allocation");  // the one of SendLine's that fails
    QTest::newRow("first") << 1;
    QTest::newRow("second") << 2;
    QTest::newRow("third") << 3;
}

// Memory that runs out while a line is being queued leaves nothing behind:
// the line is not sent and the status log says so, the sender does not spin
// on the connection, and the connection still carries lines both ways and
// ends as any other.
void TestFaults::queuingThatThrows()
{
    QFETCH(int, allocation);
    Server s;
    Fd client = connectClient(s.port);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);
    const QString notSent = QString("line to socket %1 not sent: out of memory").arg(n);

    net::FailQueueingForTesting(allocation);
    operatorSend(n, "lost");
    QCOMPARE(count(s.status, notSent), 1);
    QCOMPARE(count(s.status, QString("send to %1 : |lost|").arg(n)), 1);
    const double busy = busySeconds(1000);
    QVERIFY2(busy < 0.1, qPrintable(QString("%1 s of CPU in 1 s").arg(busy)));
    QCOMPARE(net::QueuedBytes(n), size_t(0));

    QVERIFY(sendAll(client.get(), "still here\n"));
    QVERIFY(waitFor([&] { return textsOf(s.recv, n) == QStringList{"still here"}; }));
    operatorSend(n, "after");
    QCOMPARE(receiveBytes(client.get(), 7), std::string("after\r\n"));

    // It fails again, and the client goes: nothing of the lost lines comes,
    // its thread ends and releases the descriptor.
    net::FailQueueingForTesting(allocation);
    operatorSend(n, "lost again");
    QCOMPARE(count(s.status, notSent), 2);
    QCOMPARE(::shutdown(client.get(), SHUT_WR), 0);
    QCOMPARE(readToTheEnd(client.get()), std::string());
    QVERIFY(seesEnd(client.get()));
    QVERIFY(waitFor([&] {
        return count(s.status, closedLine(n)) == 1 && s.combo.count() == 0 && !net::IsConnection(n) &&
               net::ConnectionCount() == 0;
    }));
    QVERIFY(droppedCounts(s.status, n).empty());
}

void TestFaults::acceptShortOfMemoryWaits_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("ENOMEM") << int(ENOMEM);
    QTest::newRow("ENOBUFS") << int(ENOBUFS);
}

// While accept(2) fails for want of memory, the listener waits between tries
// (10 ms, doubling up to a second) rather than spinning, says so once, and
// serves the client waiting as soon as memory is back.
void TestFaults::acceptShortOfMemoryWaits()
{
    QFETCH(int, error);
    Server s;
    constexpr int shortage = 1500;  // ms
    net::FailAccepts(error, shortage);
    QElapsedTimer since;
    since.start();
    // The listener waits in accept(2) already: it takes this one, and meets
    // the shortage on its next try.
    Fd first = connectClient(s.port);
    QVERIFY(waitSocketOf(s.status, first) != -1);
    Fd waiting = connectClient(s.port);
    const int n = waitSocketOf(s.status, waiting);
    QVERIFY(n != -1);
    QVERIFY(since.elapsed() >= shortage);
    const int tries = net::FailedAccepts();
    // Tries at 0, 10, 30, 70, 150, 310, 630 and 1270 ms: a spinning listener
    // tries millions of times.
    QVERIFY2(tries >= 2 && tries <= 12, qPrintable(QString::number(tries)));
    QCOMPARE(s.count("accept error: out of memory, connection waits"), 1);
    QVERIFY(sendAll(waiting.get(), "served after the shortage\n"));
    QVERIFY(waitFor([&] { return textsOf(s.recv, n) == QStringList{"served after the shortage"}; }));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
