// The listener and connection threads with real clients on 127.0.0.1: what
// the logs and the socket list show, including the races a slow test hides.

#include "display.h"
#include "format.h"
#include "net.h"
#include "logviewtesting.h"
#include "nettesting.h"
#include "server.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QComboBox>
#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>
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

// Bound controls whose status log fails on cue, as support::setFailing makes
// it fail but for chosen lines only: once cued, a line that starts with
// `prefix` throws std::bad_alloc once stored, `times` times (-1: every
// time). (The line is in the log all the same; only its taking failed.)
struct CuedTargets : Targets {
    CuedTargets()
    {
        logview::testing::afterEachAppend(status, [this] {
            if (times != 0 && status.lineText(status.lineCount() - 1).startsWith(prefix)) {
                if (times > 0)
                    --times;
                ++failures;
                throw std::bad_alloc();
            }
        });
    }
    void cue(const QString &linePrefix, int count)
    {
        prefix = linePrefix;
        times = count;
    }
    QString prefix;
    int times = 0;
    int failures = 0;
};

// Whether a client connecting to 127.0.0.1:port is refused: nothing listens
// there. A listening socket nobody accepts on takes the client into its
// backlog, or once that is full leaves it waiting; neither counts.
bool refused(int port)
{
    Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_storage a;
    const socklen_t length = socketAddress(AF_INET, nullptr, port, a);
    if (::connect(probe.get(), reinterpret_cast<sockaddr *>(&a), length) == 0)
        return false;
    if (errno != EINPROGRESS)
        return errno == ECONNREFUSED;
    pollfd p{probe.get(), POLLOUT, 0};
    if (::poll(&p, 1, 100) != 1)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(probe.get(), SOL_SOCKET, SO_ERROR, &error, &size);
    return error == ECONNREFUSED;
}

// The status lines but the accept lines, which connection threads write.
QStringList withoutAcceptLines(QStringList all)
{
    all.removeIf([](const QString &l) {
        return l.startsWith("============= ") || l.startsWith("connection is established from client=") ||
               l.startsWith("comm socket no=");
    });
    return all;
}

}  // namespace

class TestWorkers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void threadThatCannotBeMade();  // first: before any thread has ended
    void twoClientsInOrderOfAcceptance();
    void linesThenClose();
    void lineIsTimedWhenItsEndComes();
    void receivedLineFormat_data();
    void receivedLineFormat();
    void longSocketNumbersInFull();
    void closingSelectedEntryClearsTheSelection();
    void restartRequestFromThe1000thClient_data();
    void restartRequestFromThe1000thClient();
    void failedAcceptEndsTheListener();
    void crowdConnectingSendingAndClosingAtOnce();
    void endedFromTheWindowWhileBlocked();
    void linesReadAheadNeverShowAfterTheDisconnect();
    void eachClientsLinesInOrderAmongAHundred();
    void megabyteWithoutNewlineComesInPieces();
    void connectionWhoseClosedLineCannotBeShown();
    void connectionEndedByAThrow_data();
    void connectionEndedByAThrow();
    void lineShortOfMemoryIsDroppedNotItsConnection();
    void removalThatFailsNeverReleasesAListedNumber_data();
    void removalThatFailsNeverReleasesAListedNumber();
    void connectionWhoseAcceptLineCannotBeShown_data();
    void connectionWhoseAcceptLineCannotBeShown();
    void listenerStoppedByAThrow_data();
    void listenerStoppedByAThrow();
    void listenerStoppedByASocketListEntryThatThrows();
    void whatARunThrowsEndsItsThreadAlone();
};

void TestWorkers::initTestCase()
{
    OneHeapForAllThreads();  // before net::Start's thread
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
    const int a = acceptedSocket(s.status, localPort(first.get()));
    const int b = acceptedSocket(s.status, localPort(second.get()));
    QCOMPARE(entries(s.combo), (QStringList{QString::number(a), QString::number(b)}));
    QVERIFY(a != b && net::IsConnection(a) && net::IsConnection(b));
    QCOMPARE(ClientCount.load() >= 2, true);
}

void TestWorkers::linesThenClose()
{
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    QVERIFY(sendAll(client.get(), "hello\r\nworld\n"));
    client.reset();
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QCOMPARE(lines(&s.recv), (QStringList{QString("%1 : hello").arg(n, 4), QString("%1 : world").arg(n, 4)}));
    QCOMPARE(lines(&s.status).last(), QString("connection of socket %1 is closed").arg(n));
    QCOMPARE(s.count(defect), 0);
    QVERIFY(!net::IsConnection(n));
}

// A line's time is when its end came, not its first bytes: a client that
// holds its newline back shows the later time.
void TestWorkers::lineIsTimedWhenItsEndComes()
{
    Server s;
    Fd client = connectClient(s.port);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    QVERIFY(n != -1);
    QVERIFY(sendAll(client.get(), "held back"));
    QVERIFY(waitFor([&] { return nothingWaiting(n); }));  // taken in by its connection
    const qint64 firstBytes = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(waitFor([&] { return QDateTime::currentMSecsSinceEpoch() >= firstBytes + 300; }));
    const qint64 end = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(sendAll(client.get(), "\n"));
    WAIT_COMPARE(s.recv.lineCount(), qsizetype(1), 20000);
    QCOMPARE(s.recv.lineText(0), QString("%1 : held back").arg(n, 4));
    QVERIFY2(s.recv.arrivalMs(0) >= end && s.recv.arrivalMs(0) <= QDateTime::currentMSecsSinceEpoch(),
             qPrintable(QString::number(s.recv.arrivalMs(0) - end)));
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
    const int n = acceptedSocket(s.status, localPort(client.get()));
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
        const int n = acceptedSocket(s.status, localPort(client.get()));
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
    // The client's own accept lines, from its thread, may come before or after it.
    QVERIFY(acceptedSocket(s.status, localPort(clients.back().get())) != -1);
    QCOMPARE(withoutAcceptLines(lines(&s.status)).last(), restart);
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
    const int n = acceptedSocket(s.status, localPort(client.get()));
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
    const int m = acceptedSocket(s.status, localPort(next.get()));
    QVERIFY(sendAll(next.get(), "still here\n"));
    WAIT_COMPARE(lines(&s.recv), QStringList{QString("%1 : still here").arg(m, 4)}, 20000);
    QCOMPARE(SendLine(m, "reply"), 0);
    QCOMPARE(receiveBytes(next.get(), 7), std::string("reply\r\n"));
    QCOMPARE(s.count(closedLine), 2);
}

// The operator disconnects a client in the middle of its flood: the lines its
// connection had read ahead, or was handing over, never show after the
// disconnect's closed line.
void TestWorkers::linesReadAheadNeverShowAfterTheDisconnect()
{
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    // Lines until the connection fails under it.
    std::thread sender([fd = client.get()] {
        for (int k = 0;; k += 1000) {
            std::string lines;
            for (int i = k; i < k + 1000; ++i)
                lines += numberedLine(i, 60) + "\n";
            if (!sendAll(fd, lines))
                return;
        }
    });
    const auto stopSender = qScopeGuard([&] {
        ::shutdown(client.get(), SHUT_RDWR);
        sender.join();
    });
    QVERIFY(waitFor([&] { return s.recv.lineCount() >= 1000; }));

    // What the disconnect command does, on the window's thread.
    display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", n));
    QVERIFY(net::EndConnection(n));
    const qsizetype shown = s.recv.lineCount();
    WAIT_COMPARE(s.count(closedLine(n)), 2, 20000);
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QCOMPARE(s.recv.lineCount(), shown);
    // What was shown is the flood's beginning, whole and in order.
    for (qsizetype i = 0; i < shown; ++i)
        QCOMPARE(s.recv.line(i), text::Format("%4d : %s", n, numberedLine(int(i), 60).c_str()));
}

// A hundred clients at once, each sending its numbered lines in writes of
// its own sizes: every line comes whole, once, under its client's number,
// and each client's lines in the order it sent them.
void TestWorkers::eachClientsLinesInOrderAmongAHundred()
{
    Server s;
    constexpr int clients = 100;
    constexpr int linesEach = 400;
    std::vector<Fd> fds;
    for (int c = 0; c < clients; ++c)
        fds.push_back(connectClient(s.port));
    WAIT_COMPARE(s.combo.count(), clients, 30000);
    std::vector<int> socketOfClient;
    for (const Fd &fd : fds)
        socketOfClient.push_back(acceptedSocket(s.status, localPort(fd.get())));

    std::vector<std::thread> senders;
    for (int c = 0; c < clients; ++c)
        senders.emplace_back([&, c] {
            std::string all;
            for (int k = 0; k < linesEach; ++k)
                all += numberedLine(k, 20 + size_t(k * 7 + c) % 300) + "\n";
            // Writes that end anywhere, lines cut across them.
            for (size_t at = 0, step = 1 + size_t(c) * 37 % 5000; at < all.size(); at += step)
                sendAll(fds[size_t(c)].get(), std::string_view(all).substr(at, step));
            fds[size_t(c)].reset();
        });
    for (auto &t : senders)
        t.join();
    WAIT_COMPARE(s.combo.count(), 0, 60000);
    QCOMPARE(s.recv.lineCount(), qsizetype(clients) * linesEach);

    std::map<int, int> next;  // socket number → its client's next line
    for (int c = 0; c < clients; ++c)
        next[socketOfClient[size_t(c)]] = 0;
    for (qsizetype i = 0; i < s.recv.lineCount(); ++i) {
        const std::string_view line = s.recv.line(i);
        const int socket = std::atoi(std::string(line.substr(0, 4)).c_str());
        QVERIFY2(next.contains(socket), std::string(line).c_str());
        const int c = int(std::find(socketOfClient.begin(), socketOfClient.end(), socket) - socketOfClient.begin());
        const int k = next[socket]++;
        QCOMPARE(line, text::Format("%4d : %s", socket, numberedLine(k, 20 + size_t(k * 7 + c) % 300).c_str()));
    }
    for (const auto &[socket, count] : next)
        QCOMPARE(count, linesEach);
}

// A client sends 1 MiB without a newline: it is shown in pieces of 999
// bytes as it comes, before the line ends, and nothing is lost.
void TestWorkers::megabyteWithoutNewlineComesInPieces()
{
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    std::string sent(size_t(1) << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = char('a' + i % 26);
    QVERIFY(sendAll(client.get(), sent));
    const qsizetype whole = qsizetype(sent.size() / 999);
    // Held no longer than a piece: all of them show while the line goes on.
    WAIT_COMPARE(s.recv.lineCount(), whole, 30000);
    QVERIFY(sendAll(client.get(), "\n"));
    client.reset();
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QCOMPARE(s.recv.lineCount(), whole + 1);
    const std::string prefix = text::Format("%4d : ", n);
    std::string got;
    for (qsizetype i = 0; i < s.recv.lineCount(); ++i) {
        const std::string_view line = s.recv.line(i);
        QVERIFY(line.starts_with(prefix));
        QCOMPARE(line.size() - prefix.size(), i < whole ? size_t(999) : sent.size() % 999);
        got += line.substr(prefix.size());
    }
    QVERIFY(got == sent);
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
    int refusedPort = -1;
    {
        const NoRoomForThreads noRoom;
        QVERIFY(noRoom.set());
        Fd refused = connectClient(s.port);
        refusedPort = localPort(refused.get());
        seen = seesEnd(refused.get());
    }
    QVERIFY(seen);
    // Said with its number and why, and closed like any other client.
    const int n = socketOf(s.status, refusedPort);
    QVERIFY(n != -1);
    WAIT_COMPARE(s.count(QString("thread error: socket %1 not served: %2").arg(n).arg(std::strerror(EAGAIN))), 1,
                 20000);
    WAIT_COMPARE(s.count(closedLine(n)), 1, 20000);
    QCOMPARE(lines(&s.status).filter(QRegularExpression("^thread error")).size(), 1);
    QCOMPARE(s.combo.count(), 0);
    QVERIFY(!net::IsConnection(n));
    // Which client it was, by its address: a lookup would have held up the
    // listener.
    const QStringList all = lines(&s.status);
    const qsizetype at = all.indexOf(QRegularExpression("thread error: .*"));
    QVERIFY(at >= 2);
    QCOMPARE(all[at - 2], QString("connection is established from client=127.0.0.1 port=%1").arg(refusedPort));
    QVERIFY(all[at - 1].startsWith("comm socket no="));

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
    const int b = acceptedSocket(s.status, localPort(bystander.get()));
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 2, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));

    // The listener done with its last client (the restart request may
    // follow it, once an earlier test has counted past 1000).
    QVERIFY(waitFor([&] { return waitsInAccept(s.listenSocket); }));
    setFailing(s.status, true);
    client.reset();
    const bool tidied = waitFor([&] { return s.combo.count() == 1 && !net::IsConnection(n); });
    setFailing(s.status, false);
    QVERIFY(tidied);
    QCOMPARE(entries(s.combo), QStringList{QString::number(b)});
    QCOMPARE(SendLine(b, "still here"), 0);
    QCOMPARE(receiveBytes(bystander.get(), 12), std::string("still here\r\n"));
}

// A line the received-text log cannot take ends its connection: the status
// log says why just before the closed line, and every closing step runs.
void TestWorkers::connectionEndedByAThrow_data()
{
    QTest::addColumn<bool>("standard");  // a std::exception, or a value of another type
    QTest::addColumn<QString>("why");
    QTest::newRow("std::exception") << true << "no room for the line";
    QTest::newRow("not a std::exception") << false << "unknown error";
}

void TestWorkers::connectionEndedByAThrow()
{
    QFETCH(bool, standard);
    QFETCH(QString, why);
    Server s;
    Fd bystander = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int b = acceptedSocket(s.status, localPort(bystander.get()));
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 2, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));

    logview::testing::afterEachAppend(s.recv, [&] {
        if (!s.recv.line(s.recv.lineCount() - 1).ends_with(" : cannot be shown"))
            return;
        if (standard)
            throw std::runtime_error("no room for the line");
        throw 42;
    });
    QVERIFY(sendAll(client.get(), "shown\ncannot be shown\nnever taken\n"));
    QVERIFY(seesEnd(client.get()));
    WAIT_COMPARE(net::ConnectionCount(), 1, 20000);
    QVERIFY(!net::IsConnection(n));
    QCOMPARE(entries(s.combo), QStringList{QString::number(b)});

    const QStringList all = lines(&s.status);
    const QString failed = QString("connection of socket %1 failed: %2").arg(n).arg(why);
    QCOMPARE(all.count(failed), 1);
    QCOMPARE(all.count(closedLine(n)), 1);
    QCOMPARE(all.indexOf(closedLine(n)), all.indexOf(failed) + 1);
    QCOMPARE(s.count(defect), 0);
    QCOMPARE(lines(&s.recv).first(), QString("%1 : shown").arg(n, 4));
    QVERIFY(!lines(&s.recv).contains(QString("%1 : never taken").arg(n, 4)));
    // The others go on.
    QCOMPARE(SendLine(b, "still here"), 0);
    QCOMPARE(receiveBytes(bystander.get(), 12), std::string("still here\r\n"));
}

// A line that cannot be shown for want of memory is lost, not its
// connection: the status log says so, once a second at most, counting the
// others; the client goes on being served. (The fixture fails once the line
// is stored, so the log still shows it; the connection thread meets the
// failure all the same.)
void TestWorkers::lineShortOfMemoryIsDroppedNotItsConnection()
{
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    logview::testing::afterEachAppend(s.recv, [&] {
        if (s.recv.line(s.recv.lineCount() - 1).ends_with(" lost"))
            throw std::bad_alloc();
    });
    const auto sound = qScopeGuard([&] { logview::testing::afterEachAppend(s.recv, {}); });

    QVERIFY(sendAll(client.get(), "first lost\nshown\n"));
    QVERIFY(waitFor([&] { return lines(&s.recv).contains(QString("%1 : shown").arg(n, 4)); }));
    const QString dropped = QString("line from socket %1 dropped: out of memory").arg(n);
    // Said once the batch it came in has been handed over.
    WAIT_COMPARE(s.count(dropped), 1, 5000);

    // A burst, within a second of the first.
    QVERIFY(sendAll(client.get(), "a lost\nb lost\nc lost\nd lost\nlast\n"));
    const QRegularExpression counted("^" + QRegularExpression::escape(dropped) + " \\((\\d+) more in the last second\\)$");
    int notices = 0;
    const auto accounted = [&] {
        int sum = 0;
        notices = 0;
        for (const QString &l : lines(&s.status)) {
            const auto m = counted.match(l);
            if (l == dropped || m.hasMatch()) {
                sum += 1 + m.captured(1).toInt();
                ++notices;
            }
        }
        return sum;
    };
    WAIT_COMPARE(accounted(), 5, 20000);
    QVERIFY2(notices < 5, "every line lost was said on a line of its own");
    QVERIFY(waitFor([&] { return lines(&s.recv).contains(QString("%1 : last").arg(n, 4)); }));
    QVERIFY(!peerEnded(client.get()));
    QCOMPARE(SendLine(n, "still served"), 0);
    QCOMPARE(receiveBytes(client.get(), 14), std::string("still served\r\n"));
    QCOMPARE(s.count(closedLine(n)), 0);
    QCOMPARE(lines(&s.status).filter(" failed: ").size(), 0);
}

// While the socket list cannot take a closed connection's entry off, the
// number stays that connection's: a number the list shows is never handed
// to anyone else. The status log says so when a few quick tries have
// failed, and the descriptor goes as soon as the entry has.
void TestWorkers::removalThatFailsNeverReleasesAListedNumber_data()
{
    QTest::addColumn<int>("failures");  // -1: until the test lets it go
    QTest::newRow("fails once") << 1;
    QTest::newRow("fails for a while") << -1;
}

void TestWorkers::removalThatFailsNeverReleasesAListedNumber()
{
    QFETCH(int, failures);
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    const QString entry = QString::number(n);

    // The operator has chosen the entry. Its removal clears the choice
    // first, and there the list fails, its choice as it was.
    s.combo.setCurrentIndex(0);
    bool failing = true;
    int failed = 0;
    QObject watching;
    connect(&s.combo, &QComboBox::currentIndexChanged, &watching, [&](int index) {
        if (index != -1 || !failing || failed == failures)
            return;
        ++failed;
        s.combo.setCurrentIndex(s.combo.findText(entry));
        throw std::bad_alloc();
    });
    client.reset();
    WAIT_COMPARE(s.count(closedLine(n)), 1, 20000);
    const QString kept = QString("socket %1 is kept open: its entry cannot be removed: std::bad_alloc").arg(n);
    if (failures == -1) {
        WAIT_COMPARE(s.count(kept), 1, 20000);
        QCOMPARE(entries(s.combo), QStringList{entry});
        QVERIFY(net::IsConnection(n));
        // The number is not free: a descriptor made now, with every free
        // number below it taken, gets another.
        const std::vector<Fd> filler = holdFreeNumbersBelow(n);
        const Fd probe(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        QVERIFY(probe.get() != n);
        failing = false;
    }
    QVERIFY(waitFor([&] { return s.combo.count() == 0 && !net::IsConnection(n); }));
    QCOMPARE(s.combo.currentIndex(), -1);
    QCOMPARE(s.count(kept), failures == -1 ? 1 : 0);
    QCOMPARE(s.count(closedLine(n)), 1);
    QVERIFY(failed > 0);
}

// A connection whose accept line cannot be shown (no memory for it) ends:
// the status log says why just before its closed line (another thread's
// line may come between), every closing step runs, and the listener goes on.
void TestWorkers::connectionWhoseAcceptLineCannotBeShown_data()
{
    QTest::addColumn<QString>("failing");
    QTest::newRow("time banner") << "=============";
    QTest::newRow("host and port") << "connection is established from";
    QTest::newRow("socket number") << "comm socket no=";
}

void TestWorkers::connectionWhoseAcceptLineCannotBeShown()
{
    QFETCH(QString, failing);
    CuedTargets t;
    ClientCount = 0;  // no restart request: no line of the listener's fails with the client's
    const int listenSocket = MakeListenSocket(0);
    QVERIFY(listenSocket != -1);
    const int port = localPort(listenSocket);
    WorkerThread::Start<TWaitClientThread>(listenSocket);
    t.cue(failing, 1);
    Fd client = connectClient(port);
    QVERIFY(sendAll(client.get(), "never shown\n"));
    QVERIFY(seesEnd(client.get()));
    QVERIFY(waitFor([&] { return net::ConnectionCount() == 0 && t.combo.count() == 0; }));

    static const QRegularExpression failed("^connection of socket (\\d+) failed: std::bad_alloc$");
    const QStringList all = lines(&t.status);
    const qsizetype at = all.indexOf(failed);
    QVERIFY2(at != -1, qPrintable(all.join('\n')));
    const int n = failed.match(all[at]).captured(1).toInt();
    QVERIFY(all.indexOf(closedLine(n)) > at);
    QVERIFY(all.indexOf(QRegularExpression("^" + QRegularExpression::escape(failing))) < at);
    QVERIFY(lines(&t.recv).isEmpty());

    Fd next = connectClient(port);
    QVERIFY(sendAll(next.get(), "served\n"));
    QVERIFY(waitFor([&] { return lines(&t.recv).size() == 1; }));
    QVERIFY(lines(&t.recv).first().endsWith(" : served"));
    next.reset();
    ::shutdown(listenSocket, SHUT_RDWR);
    QVERIFY(waitFor([&] {
        return count(t.status, "accept error") == 1 && net::ConnectionCount() == 0 && t.combo.count() == 0;
    }));
    QCOMPARE(count(t.status, defect), 0);
}

namespace {

// Whatever stops a listener, it says why, lets go of the client it had not
// yet handed to a thread of its own, and gives up its port, which a new
// listener can then take. Here `fail` (given the targets and an object to
// connect through) makes it throw once its client has come: `served` says
// whether the client had its own thread by then, `why` the reason told
// ("": it cannot be shown either).
void listenerStops(bool served, const QString &why, const std::function<void(CuedTargets &, QObject &)> &fail)
{
    CuedTargets t;
    // Another use of the socket layer: the listener's end is not the last
    // one, which would end every connection with it.
    const int other = MakeListenSocket(0);
    QVERIFY(other != -1);
    const auto closeOther = qScopeGuard([other] { net::CloseListenSocket(other); });
    const int listenSocket = MakeListenSocket(0);
    QVERIFY(listenSocket != -1);
    const int port = localPort(listenSocket);
    ClientCount = 999;  // the next client served is the 1000th
    HeldNames names;
    QObject watching;
    fail(t, watching);
    WorkerThread::Start<TWaitClientThread>(listenSocket);
    Fd client = connectClient(port);
    QVERIFY(client.get() != -1);

    // The listener tells why it stopped (or tries to: the line that stopped
    // it failed, and so does its reason), then gives up its port.
    const QString stopped = QString("listener of socket %1 stopped: %2").arg(listenSocket).arg(why);
    if (why.isEmpty())
        QVERIFY(waitFor([&] { return t.failures == 2; }));
    else
        QVERIFY(waitFor([&] { return lines(&t.status).contains(stopped); }));
    QVERIFY(waitFor([&] { return refused(port); }));
    t.cue({}, 0);
    if (!why.isEmpty())
        QCOMPARE(lines(&t.status).last(), stopped);
    // The client's accept lines are its own thread's, held back until now:
    // written with the listener's in one round, they would fail with them.
    names.release();
    if (served) {
        WAIT_COMPARE(t.combo.count(), 1, 20000);
        const int n = acceptedSocket(t.status, localPort(client.get()));
        QCOMPARE(entries(t.combo), QStringList{QString::number(n)});
        QVERIFY(sendAll(client.get(), "still served\n"));
        WAIT_COMPARE(lines(&t.recv), QStringList{QString("%1 : still served").arg(n, 4)}, 20000);
        client.reset();
    } else {
        QVERIFY(seesEnd(client.get()));
    }
    QVERIFY(waitFor([&] { return net::ConnectionCount() == 0 && t.combo.count() == 0; }));

    // The port is free for the next start.
    const int again = MakeListenSocket(port);
    QVERIFY(again != -1);
    WorkerThread::Start<TWaitClientThread>(again);
    Fd next = connectClient(port);
    QVERIFY(sendAll(next.get(), "served again\n"));
    QVERIFY(waitFor([&] { return lines(&t.recv).size() == 1 + int(served); }));
    QVERIFY(lines(&t.recv).last().endsWith(" : served again"));
    next.reset();
    ::shutdown(again, SHUT_RDWR);
    QVERIFY(waitFor([&] {
        return count(t.status, "accept error") == 1 && net::ConnectionCount() == 0 && t.combo.count() == 0;
    }));
    QCOMPARE(count(t.status, defect), 0);
}

}  // namespace

void TestWorkers::listenerStoppedByAThrow_data()
{
    QTest::addColumn<QString>("failing");  // the status lines that throw (by their start)
    QTest::addColumn<int>("times");        // -1: every such line
    QTest::addColumn<bool>("served");
    QTest::addColumn<QString>("why");
    QTest::newRow("status log failing throughout") << "" << -1 << true << "";
    QTest::newRow("restart request") << "再起動してください" << 1 << true << "std::bad_alloc";
}

void TestWorkers::listenerStoppedByAThrow()
{
    QFETCH(QString, failing);
    QFETCH(int, times);
    QFETCH(bool, served);
    QFETCH(QString, why);
    listenerStops(served, why, [&](CuedTargets &t, QObject &) { t.cue(failing, times); });
}

// The socket-list entry throws, and not a std::exception.
void TestWorkers::listenerStoppedByASocketListEntryThatThrows()
{
    listenerStops(false, "unknown error", [](CuedTargets &t, QObject &watching) {
        // The entry fails once it is in: as it undoes the selection that an
        // empty combo box makes of its first entry by itself. (Thrown from
        // within the model's own insertion, it would leak what the model
        // was building.)
        QObject::connect(&t.combo, &QComboBox::currentIndexChanged, &watching, [thrown = false](int index) mutable {
            if (index == -1 && !std::exchange(thrown, true))
                throw 42;
        });
    });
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
