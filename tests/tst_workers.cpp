// The listener and connection threads with real clients on 127.0.0.1: what
// the logs and the socket list show, including the races a slow test hides.

#include "display.h"
#include "format.h"
#include "net.h"
#include "nettesting.h"
#include "server.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace support;


namespace {

const QString restart = QStringLiteral("再起動してください");

QStringList entries(const QComboBox &combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    return out;
}

}  // namespace

class TestWorkers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void threadThatCannotBeMade();  // first: before any thread has ended
    void twoClientsInOrderOfAcceptance();
    void linesThenClose();
    void receivedLineFormat_data();
    void receivedLineFormat();
    void longSocketNumbersInFull();
    void closingSelectedEntryClearsTheSelection();
    void restartRequestFromThe1000thClient_data();
    void restartRequestFromThe1000thClient();
    void failedAcceptEndsTheListener();
    void crowdConnectingSendingAndClosingAtOnce();
    void endedFromTheWindowWhileBlocked();
    void connectionWhoseClosedLineCannotBeShown();
    void listenerWhoseStatusLineCannotBeShown();
    void whatARunThrowsEndsItsThreadAlone();
};

void TestWorkers::initTestCase()
{
    net::Start();
    QVERIFY(net::RaiseOpenFilesLimit() >= 1024);
}

void TestWorkers::twoClientsInOrderOfAcceptance()
{
    Server s;
    Fd first = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    Fd second = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 2, 20000);
    const int a = socketOf(s.status, localPort(first.get()));
    const int b = socketOf(s.status, localPort(second.get()));
    QCOMPARE(entries(s.combo), (QStringList{QString::number(a), QString::number(b)}));
    QVERIFY(a != b && net::IsConnection(a) && net::IsConnection(b));
    QCOMPARE(ClientCount.load() >= 2, true);
}

void TestWorkers::linesThenClose()
{
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = socketOf(s.status, localPort(client.get()));
    QVERIFY(sendAll(client.get(), "hello\r\nworld\n"));
    client.reset();
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QCOMPARE(lines(&s.recv), (QStringList{QString("%1 : hello").arg(n, 4), QString("%1 : world").arg(n, 4)}));
    QCOMPARE(lines(&s.status).last(), QString("connection of socket %1 is closed").arg(n));
    QCOMPARE(s.count(defect), 0);
    QVERIFY(!net::IsConnection(n));
}

void TestWorkers::receivedLineFormat_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("shown");  // after "%4d : "
    QTest::newRow("empty line") << QByteArray("\n") << QStringList{""};
    QTest::newRow("percent signs are text") << QByteArray("%s%n%d\n") << QStringList{"%s%n%d"};
    QTest::newRow("1500 bytes come as 999 and 501")
        << QByteArray(1500, 'q') + "\n" << QStringList{QString(999, 'q'), QString(501, 'q')};
}

void TestWorkers::receivedLineFormat()
{
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, shown);
    Server s;
    Fd client = connectClient(s.port);
    QVERIFY(sendAll(client.get(), sent.toStdString()));
    WAIT_COMPARE(lines(&s.recv).size(), shown.size(), 20000);
    const int n = socketOf(s.status, localPort(client.get()));
    QVERIFY(n >= 0 && n < 1000);  // padded to four columns
    QStringList expected;
    for (const QString &text : shown)
        expected << QString("%1 : ").arg(n, 4) + text;
    QCOMPARE(lines(&s.recv), expected);
}

void TestWorkers::longSocketNumbersInFull()
{
    // Every number below 10000 held, and a few more for the server.
    constexpr rlim_t needed = 10000 + 64;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < needed) {
        rlimit raised{needed, std::max(needed, limit.rlim_max)};  // a hard limit only a privileged user may raise
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur < needed)
        QSKIP(qPrintable(QString("five-digit socket numbers need an open-files limit of %1; this process may have "
                                 "no more than %2 (hard limit), and may not raise it")
                             .arg(needed)
                             .arg(limit.rlim_max)));
    // Fill every descriptor number below 10000, so the next accepted one has five digits.
    const std::vector<Fd> filler = holdFreeNumbersBelow(10000);
    {
        Server s;
        Fd client = connectClient(s.port);
        QVERIFY(sendAll(client.get(), "wide\n"));
        WAIT_COMPARE(lines(&s.recv).size(), 1, 20000);
        const int n = socketOf(s.status, localPort(client.get()));
        QVERIFY(n >= 10000);
        QCOMPARE(lines(&s.recv), QStringList{QString("%1 : wide").arg(n)});
    }
}

void TestWorkers::closingSelectedEntryClearsTheSelection()
{
    Server s;
    Fd first = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    Fd second = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 2, 20000);
    s.combo.setCurrentIndex(0);
    QSignalSpy changes(&s.combo, &QComboBox::currentIndexChanged);
    first.reset();
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    QCOMPARE(s.combo.currentIndex(), -1);  // never passed on to the other client
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().first().toInt(), -1);
}

void TestWorkers::restartRequestFromThe1000thClient_data()
{
    QTest::addColumn<QList<int>>("listenerOf");  // the 999th, 1000th and 1001st client's
    QTest::newRow("one listener") << QList<int>{0, 0, 0};
    QTest::newRow("counted over two listeners") << QList<int>{0, 1, 0};
}

void TestWorkers::restartRequestFromThe1000thClient()
{
    QFETCH(QList<int>, listenerOf);
    Server s;
    s.addListener();
    ClientCount = 998;
    std::vector<Fd> clients;
    const auto connect = [&](int k) {
        clients.push_back(connectClient(localPort(s.listenSockets[size_t(listenerOf[k])])));
        return waitFor([&] { return s.combo.count() == k + 1; });
    };
    QVERIFY(connect(0));  // the 999th
    QCOMPARE(s.count(restart), 0);
    QVERIFY(connect(1));  // the 1000th
    WAIT_COMPARE(s.count(restart), 1, 20000);
    QCOMPARE(lines(&s.status).last(), restart);
    QVERIFY(connect(2));  // and every one after it
    WAIT_COMPARE(s.count(restart), 2, 20000);
    QCOMPARE(ClientCount.load(), 1001);
    // Still served.
    QVERIFY(sendAll(clients.back().get(), "after\n"));
    WAIT_COMPARE(lines(&s.recv).size(), 1, 20000);
    QVERIFY(lines(&s.recv).first().endsWith(" : after"));
}

void TestWorkers::failedAcceptEndsTheListener()
{
    std::vector<Fd> clients;
    {
        Server s;
        clients.push_back(connectClient(s.port));
        WAIT_COMPARE(s.combo.count(), 1, 20000);
        ::shutdown(s.listenSocket, SHUT_RDWR);
        WAIT_COMPARE(s.count("accept error"), 1, 20000);
        // The last use of the socket layer ended with it: so did the connection.
        QVERIFY(seesEnd(clients.back().get()));
        WAIT_COMPARE(s.combo.count(), 0, 20000);
        QVERIFY(!entries(s.combo).contains("-1"));
    }
}

void TestWorkers::crowdConnectingSendingAndClosingAtOnce()
{
    Server s;
    constexpr int threads = 8;
    constexpr int perThread = 50;
    std::atomic<int> failures{0};
    std::atomic<int> done{0};
    std::vector<std::thread> crowd;
    for (int t = 0; t < threads; ++t)
        crowd.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                Fd c = connectClient(s.port);
                // Half of them say something; the others leave at once.
                if (c.get() == -1 || (i % 2 == 0 && !sendAll(c.get(), "line " + std::to_string(t * 1000 + i) + "\n")))
                    ++failures;
            }
            ++done;
        });
    // The window's thread keeps serving the display while the crowd runs.
    WAIT_COMPARE(done.load(), threads, 60000);
    for (auto &c : crowd)
        c.join();
    QCOMPARE(failures.load(), 0);
    const auto closed = [&] {
        int n = 0;
        for (const QString &l : lines(&s.status))
            n += l.startsWith("connection of socket ");
        return n;
    };
    WAIT_COMPARE(closed(), threads * perThread, 30000);
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QCOMPARE(s.count(defect), 0);
    const QStringList texts = sortedTexts(s.recv);
    QStringList expected;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; i += 2)
            expected << QString("line %1").arg(t * 1000 + i);
    expected.sort();
    QCOMPARE(texts, expected);
}

void TestWorkers::endedFromTheWindowWhileBlocked()
{
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = socketOf(s.status, localPort(client.get()));
    const QString closedLine = QString("connection of socket %1 is closed").arg(n);

    // What the disconnect command does, on the window's thread.
    display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", n));
    QVERIFY(net::EndConnection(n));
    QVERIFY(seesEnd(client.get()));
    WAIT_COMPARE(s.count(closedLine), 2, 20000);
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QCOMPARE(s.count(defect), 0);

    // The number is free again now, and usually the next client gets it (unless
    // the toolkit took it meanwhile): either way the new client stays connected.
    client.reset();
    Fd next = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int m = socketOf(s.status, localPort(next.get()));
    QVERIFY(sendAll(next.get(), "still here\n"));
    WAIT_COMPARE(lines(&s.recv), QStringList{QString("%1 : still here").arg(m, 4)}, 20000);
    QCOMPARE(SendLine(m, "reply"), 0);
    QCOMPARE(receiveBytes(next.get(), 7), std::string("reply\r\n"));
    QCOMPARE(s.count(closedLine), 2);
}

void TestWorkers::threadThatCannotBeMade()
{
#ifdef LINESERVER_SANITIZE_ADDRESS
    // AddressSanitizer reserves terabytes of address space and maps memory of
    // its own for every new thread: under an address-space limit its own
    // bookkeeping fails first, and it ends the program.
    QSKIP("needs an address-space limit, which AddressSanitizer cannot run under");
#endif
    Server s;
    bool seen = false;
    {
        const NoRoomForThreads noRoom;
        QVERIFY(noRoom.set());
        Fd refused = connectClient(s.port);
        seen = seesEnd(refused.get());
    }
    QVERIFY(seen);
    WAIT_COMPARE(s.count("thread error"), 1, 20000);
    QCOMPARE(s.combo.count(), 0);

    // The listener goes on.
    Fd next = connectClient(s.port);
    QVERIFY(sendAll(next.get(), "served\n"));
    WAIT_COMPARE(lines(&s.recv).size(), 1, 20000);
}

// A connection whose closed line cannot be shown (no memory for it) still
// removes its entry and releases its descriptor; the others go on.
void TestWorkers::connectionWhoseClosedLineCannotBeShown()
{
    Server s;
    Fd bystander = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int b = socketOf(s.status, localPort(bystander.get()));
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 2, 20000);
    const int n = socketOf(s.status, localPort(client.get()));

    // The listener done with its last client (the restart request may
    // follow it, once an earlier test has counted past 1000).
    QVERIFY(waitFor([&] { return waitsInAccept(s.listenSocket); }));
    s.status.setFailing(true);
    client.reset();
    const bool tidied = waitFor([&] { return s.combo.count() == 1 && !net::IsConnection(n); });
    s.status.setFailing(false);
    QVERIFY(tidied);
    QCOMPARE(entries(s.combo), QStringList{QString::number(b)});
    QCOMPARE(SendLine(b, "still here"), 0);
    QCOMPARE(receiveBytes(bystander.get(), 12), std::string("still here\r\n"));
}

// The listener's status line cannot be shown: the client it was accepting
// is let go, and the listener's thread ends alone.
void TestWorkers::listenerWhoseStatusLineCannotBeShown()
{
    Targets t;
    const int listenSocket = MakeListenSocket(0);
    QVERIFY(listenSocket != -1);
    WorkerThread::Start<TWaitClientThread>(listenSocket);
    t.status.setFailing(true);
    Fd client = connectClient(localPort(listenSocket));
    const bool ended = seesEnd(client.get());
    const bool released = waitFor([] { return net::ConnectionCount() == 0; });
    t.status.setFailing(false);
    QVERIFY(ended);
    QVERIFY(released);
    QCOMPARE(t.combo.count(), 0);
    net::CloseListenSocket(listenSocket);
}

namespace {

// A worker whose run throws; says when its object is freed.
struct ThrowingWorker final : WorkerThread {
    explicit ThrowingWorker(std::atomic<bool> &ended) : ended_(ended) {}
    ~ThrowingWorker() override { ended_ = true; }
    void Execute() override { throw std::runtime_error("out of the run"); }
    std::atomic<bool> &ended_;
};

}  // namespace

void TestWorkers::whatARunThrowsEndsItsThreadAlone()
{
    std::atomic<bool> ended{false};
    WorkerThread::Start<ThrowingWorker>(ended);
    QVERIFY(waitFor([&] { return ended.load(); }));
}

QTEST_MAIN(TestWorkers)
#include "tst_workers.moc"
