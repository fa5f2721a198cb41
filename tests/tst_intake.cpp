// A connection reads and cuts ahead of the window: the batches it has handed
// over and the window has not shown yet keep every rule a line keeps when
// it waits for its showing. Each case holds the window's thread still (no
// event served) until every connection has a batch handed over and not
// shown (more, as far as its client keeps it reading), so that the rule is
// met with batches ahead, not by luck.

#include "display.h"
#include "displaytesting.h"
#include "format.h"
#include "logviewtesting.h"
#include "net.h"
#include "record.h"
#include "server.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace support;

namespace {

// Waits, serving nothing on the window's thread, until `callers` operations
// are handed over and not yet carried out: the connections have run ahead.
bool heldUntilAhead(int callers)
{
    return waitFor([&] { return display::WaitingCallers() >= callers; }, 20000, {false, 1});
}

// The socket number of a received-text line ("%4d : ..."), or -1.
int socketOfLine(std::string_view line)
{
    int socket;
    return std::sscanf(std::string(line.substr(0, 16)).c_str(), "%d : ", &socket) == 1 ? socket : -1;
}

// A thread that sends numbered lines of `size` bytes until the connection
// fails under it; ended (the socket shut) with the object.
class EndlessSender {
public:
    EndlessSender(int fd, size_t size)
        : fd_(fd), thread_([fd, size] {
              for (int k = 0;; k += 1000) {
                  std::string lines;
                  for (int i = k; i < k + 1000; ++i)
                      lines += numberedLine(i, size) + "\n";
                  if (!sendAll(fd, lines))
                      return;
              }
          })
    {
    }
    ~EndlessSender()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
    }

private:
    int fd_;
    std::thread thread_;
};

}  // namespace

class TestIntake : public QObject {
    Q_OBJECT

private slots:
    void manyClientsWithBatchesAhead_data();
    void manyClientsWithBatchesAhead();
    void disconnectWithBatchesAhead();
    void recordingHoldsEveryShownLine_data();
    void recordingHoldsEveryShownLine();
};

// Clients flood at once and close; the window's thread is held until every
// connection has its batches ahead. Every line comes whole, once, under its
// client's number, in its client's order, and none after its connection's
// closed line.
void TestIntake::manyClientsWithBatchesAhead_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<int>("linesEach");
    QTest::addColumn<int>("bytes");
    QTest::newRow("one client, many batches") << 1 << 40000 << 60;
    QTest::newRow("a hundred clients of short lines") << 100 << 2000 << 60;
    QTest::newRow("ten clients of wide lines") << 10 << 1000 << 894;
}

void TestIntake::manyClientsWithBatchesAhead()
{
    QFETCH(int, clients);
    QFETCH(int, linesEach);
    QFETCH(int, bytes);
    Server s;
    std::vector<Fd> fds;
    for (int c = 0; c < clients; ++c)
        fds.push_back(connectClient(s.port));
    WAIT_COMPARE(s.combo.count(), clients, 30000);
    std::map<int, int> clientOfSocket;
    for (int c = 0; c < clients; ++c)
        clientOfSocket[acceptedSocket(s.status, localPort(fds[size_t(c)].get()))] = c;
    QCOMPARE(int(clientOfSocket.size()), clients);

    // The closed lines as the status log takes them, and any received line
    // shown after its connection's.
    std::set<int> closed;
    std::vector<std::string> afterClosed;
    logview::testing::afterEachAppend(s.status, [&] {
        int socket;
        const std::string last(s.status.line(s.status.lineCount() - 1));
        if (std::sscanf(last.c_str(), "connection of socket %d is closed", &socket) == 1)
            closed.insert(socket);
    });
    logview::testing::afterEachAppend(s.recv, [&] {
        const std::string_view last = s.recv.line(s.recv.lineCount() - 1);
        if (closed.count(socketOfLine(last)))
            afterClosed.emplace_back(last);
    });
    const auto unhook = qScopeGuard([&] {
        logview::testing::afterEachAppend(s.status, {});
        logview::testing::afterEachAppend(s.recv, {});
    });

    std::vector<std::thread> senders;
    for (int c = 0; c < clients; ++c)
        senders.emplace_back([&, c] {
            std::string all;
            for (int k = 0; k < linesEach; ++k)
                all += numberedLine(k, size_t(bytes)) + "\n";
            sendAll(fds[size_t(c)].get(), all);
            ::shutdown(fds[size_t(c)].get(), SHUT_WR);
        });
    const auto joined = qScopeGuard([&] {
        for (std::thread &t : senders)
            t.join();
    });
    QVERIFY(heldUntilAhead(clients));

    WAIT_COMPARE(s.combo.count(), 0, 60000);
    QCOMPARE(afterClosed, std::vector<std::string>());
    std::vector<int> next(size_t(clients), 0);
    qsizetype wrong = 0;
    for (qsizetype i = 0, n = s.recv.lineCount(); i < n; ++i) {
        const std::string_view line = s.recv.line(i);
        const int socket = socketOfLine(line);
        const auto client = clientOfSocket.find(socket);
        if (client == clientOfSocket.end()) {
            ++wrong;
            continue;
        }
        int &k = next[size_t(client->second)];
        if (line != text::Format("%4d : %s", socket, numberedLine(k, size_t(bytes)).c_str()))
            ++wrong;
        ++k;
    }
    QCOMPARE(wrong, 0);
    for (int c = 0; c < clients; ++c)
        QCOMPARE(next[size_t(c)], linesEach);
}

// The operator disconnects a flooding client while its connection has
// batches handed over and not yet shown: none of them shows after the
// disconnect, and the connection ends.
void TestIntake::disconnectWithBatchesAhead()
{
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    const EndlessSender sender(client.get(), 60);
    QVERIFY(heldUntilAhead(1));

    // What the disconnect command does, on the window's thread.
    const qsizetype shown = s.recv.lineCount();
    display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", n));
    QVERIFY(net::EndConnection(n));
    WAIT_COMPARE(s.count(closedLine(n)), 2, 20000);
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QCOMPARE(s.recv.lineCount(), shown);
    for (qsizetype i = 0; i < shown; ++i)
        QCOMPARE(s.recv.line(i), text::Format("%4d : %s", n, numberedLine(int(i), 60).c_str()));
}

// A recording begun, or stopped, while a flooding connection has batches
// ahead holds exactly the lines the log showed while it ran: neither those
// read before it began and shown after, nor lose those read before it
// stopped and shown after.
void TestIntake::recordingHoldsEveryShownLine_data()
{
    QTest::addColumn<bool>("beginAhead");  // begun with batches ahead, or before the client speaks
    QTest::addColumn<bool>("stopAhead");   // stopped with batches ahead, or once all is shown
    QTest::newRow("begun with batches ahead") << true << false;
    QTest::newRow("stopped with batches ahead") << false << true;
    QTest::newRow("both") << true << true;
}

void TestIntake::recordingHoldsEveryShownLine()
{
    QFETCH(bool, beginAhead);
    QFETCH(bool, stopAhead);
    Server s;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("record.txt");
    std::unique_ptr<record::Recorder> recorder;
    const auto begin = [&] {
        std::string error;
        recorder = record::Recorder::Start(path.toStdString(), [](const std::string &, bool) {}, error);
        QVERIFY2(recorder, error.c_str());
    };

    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    acceptedSocket(s.status, localPort(client.get()));
    if (!beginAhead)
        begin();
    constexpr int total = 200000;  // ~13 MB: many batches past those ahead
    std::thread sender([fd = client.get()] {
        std::string all;
        for (int k = 0; k < total; ++k)
            all += numberedLine(k, 60) + "\n";
        sendAll(fd, all);
    });
    const auto joined = qScopeGuard([&] { sender.join(); });
    QVERIFY(heldUntilAhead(1));
    qsizetype first = s.recv.lineCount();
    if (beginAhead)
        begin();
    else
        first = 0;

    qsizetype last;
    if (stopAhead) {
        // Let some go, then hold again until the connection is ahead.
        QVERIFY(waitFor([&] { return s.recv.lineCount() >= first + 20000; }));
        QVERIFY(heldUntilAhead(1));
        last = s.recv.lineCount();
        recorder.reset();
    } else {
        WAIT_COMPARE(s.recv.lineCount(), total, 60000);
        last = total;
        recorder.reset();
    }
    QVERIFY(last > first);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    std::vector<std::string> recorded;
    while (!file.atEnd()) {
        const std::string l = file.readLine().chopped(1).toStdString();
        recorded.push_back(l.substr(l.find(' ') + 1));  // after the time
    }
    QCOMPARE(qsizetype(recorded.size()), last - first);
    for (size_t i = 0; i < recorded.size(); ++i)
        if (recorded[i] != s.recv.line(first + qsizetype(i)))
            QFAIL(("record line " + std::to_string(i) + ": " + recorded[i] + ", shown: " +
                   std::string(s.recv.line(first + qsizetype(i))))
                      .c_str());
    WAIT_COMPARE(s.recv.lineCount(), total, 60000);
}

QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
