// What strangers' clients can do to the server, with real clients on
// 127.0.0.1 and the real listener: hostile texts, resets and half-closes, a
// crowd that comes and goes while the operator sends and disconnects, sends
// to clients that have gone or never read, and the open-files limit.

#include "display.h"
#include "displaytesting.h"
#include "format.h"
#include "net.h"
#include "nettesting.h"
#include "server.h"
#include "showntext.h"
#include "startup.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBlock>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <semaphore>
#include <thread>
#include <vector>

using namespace support;

namespace {

// The argument that makes this program the server of openFilesLimit().
constexpr char openFilesChild[] = "--open-files-limit-server";
// The argument that makes it the window of windowAtTheOpenFilesLimit().
constexpr char windowChild[] = "--window-at-the-limit";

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

// Bytes that have arrived on `fd` and are not read yet.
int unread(int fd)
{
    int n = -1;
    ::ioctl(fd, SIOCINQ, &n);
    return n;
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

// This program run again as the server of openFilesLimit(), with its
// standard output on a pipe. Started with fork and exec rather than QProcess:
// clang 14's ThreadSanitizer runtime fails on the clone() that QProcess
// makes, and a test should not depend on which compiler checks it.
class ServerProcess {
public:
    explicit ServerProcess(const char *part = openFilesChild)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        const std::string path = QCoreApplication::applicationFilePath().toStdString();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);  // the copy stays open across exec
            char *argv[] = {const_cast<char *>(path.c_str()), const_cast<char *>(part), nullptr};
            ::execv(path.c_str(), argv);
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = Fd(out[0]);
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    }
    ~ServerProcess()
    {
        if (pid_ > 0 && !ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // The whole lines it has written since the last call.
    QStringList newLines()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(output_.get(), buffer, sizeof buffer)) > 0)
            pending_.append(buffer, n);
        QStringList out;
        for (qsizetype end; (end = pending_.indexOf('\n')) != -1; pending_.remove(0, end + 1))
            out << QString::fromUtf8(pending_.left(end));
        return out;
    }
    bool ended()
    {
        if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_)
            ended_ = true;
        return ended_;
    }
    bool endedWell() { return ended() && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

private:
    pid_t pid_ = -1;
    Fd output_;
    QByteArray pending_;
    bool ended_ = false;
    int status_ = 0;
};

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
    void endWhileALineIsBeingWritten_data();
    void endWhileALineIsBeingWritten();
    void sendToAClientThatHasGone_data();
    void sendToAClientThatHasGone();
    void sendToAClientThatNeverReads_data();
    void sendToAClientThatNeverReads();
    void halfCloseStillGetsQueuedLines_data();
    void halfCloseStillGetsQueuedLines();
    void queuingThatThrows_data();
    void queuingThatThrows();
    void openFilesLimit();
    void acceptShortOfMemoryWaits_data();
    void acceptShortOfMemoryWaits();
    void windowAtTheOpenFilesLimit();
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
    QTest::newRow("zero bytes end the text") << QByteArray("ab\0cd\n\0\n\0\0x\r\n", 13)
                                             << QList<QByteArray>{"ab", "", ""};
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

void TestFaults::endWhileALineIsBeingWritten_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<std::string>("arrived");
    QTest::addColumn<std::vector<size_t>>("dropped");
    QTest::newRow("the operator disconnects") << "disconnect" << std::string() << std::vector<size_t>{9};
    QTest::newRow("the client ends its side and its time runs out")
        << "half-close" << std::string("held up\r\n") << std::vector<size_t>();
}

// A line is written outside the registry's lock, here held up just after
// the lock is let go: what ends the connection meanwhile must neither take
// the line from under its send nor lose count of it. A disconnect drops it
// (its send fails on the shut socket); a connection closed by its own
// thread waits for the send, which goes out whole.
void TestFaults::endWhileALineIsBeingWritten()
{
    QFETCH(QString, end);
    QFETCH(std::string, arrived);
    QFETCH(std::vector<size_t>, dropped);
    Server s;
    Fd client = connectClient(s.port);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);
    std::binary_semaphore writing{0}, resume{0};
    net::PauseWritesForTesting([&] {
        writing.release();
        resume.acquire();
    });
    const auto noPause = qScopeGuard([] { net::PauseWritesForTesting({}); });
    std::thread sender([n] { SendLine(n, "held up"); });
    const bool held = writing.try_acquire_for(std::chrono::seconds(10));
    bool ended = false;
    if (held && end == "disconnect") {
        operatorDisconnect(n);  // takes the lock the writer let go
        ended = true;
    } else if (held) {
        ::shutdown(client.get(), SHUT_WR);
        // Its thread waits for the queue to leave, at most its drain time,
        // then closes.
        ended = waitFor([&] { return !net::IsConnection(n); }, 20000);
    }
    net::PauseWritesForTesting({});
    resume.release();
    sender.join();
    QVERIFY(held);
    QVERIFY(ended);
    QCOMPARE(readToTheEnd(client.get()), arrived);
    // The dropped bytes are said last of all, once the connection has gone.
    if (dropped.empty())
        QVERIFY(!waitFor([&] { return !droppedCounts(s.status, n).empty(); }, 500));
    else
        QVERIFY(waitFor([&] { return droppedCounts(s.status, n) == dropped; }));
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

void TestFaults::sendToAClientThatNeverReads_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("the client reads at last") << "reads";
    QTest::newRow("the operator disconnects it") << "disconnect";
    QTest::newRow("the client resets") << "reset";
}

// Lines for a client that never reads wait in its queue once its buffers
// and ours are full: each send returns at once, and the window's thread
// goes on serving everyone else.
void TestFaults::sendToAClientThatNeverReads()
{
    QFETCH(QString, then);
    Server s;
    Fd bystander = connectClient(s.port);
    QVERIFY(waitSocketOf(s.status, bystander) != -1);
    Fd sleeper = connectClient(s.port, nullptr, AF_INET, 4096);
    const int n = waitSocketOf(s.status, sleeper);
    QVERIFY(n != -1);

    // More than our largest send buffer and its receive buffer hold. (Sent
    // without the operator's status line: 10 KB lines by the hundred would
    // make every look at the status log slow.)
    const std::string expected = queueBeyondTheBuffers(n);
    QVERIFY(!expected.empty());
    QVERIFY(net::QueuedBytes(n) > 0);
    servesOthers(s, bystander);
    QVERIFY(net::QueuedBytes(n) > 0);  // still waiting for the sleeper

    if (then == "reads") {
        QVERIFY(receiveBytes(sleeper.get(), expected.size(), 60000) == expected);  // whole and in order
        QCOMPARE(net::QueuedBytes(n), size_t(0));
        QVERIFY(nothingWaiting(sleeper.get()));
        QVERIFY(droppedCounts(s.status, n).empty());
    } else if (then == "disconnect") {
        const size_t queued = net::QueuedBytes(n);  // the sleeper's buffers are full: it stays
        operatorDisconnect(n);
        QCOMPARE(net::QueuedBytes(n), size_t(0));  // dropped at once
        QVERIFY(seesEnd(sleeper.get(), 20000));
        QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 2 && s.combo.count() == 1; }));
        // The dropped bytes are said as it closes, once its entry has gone.
        QVERIFY(waitFor([&] { return !net::IsConnection(n) && !droppedCounts(s.status, n).empty(); }));
        QCOMPARE(droppedCounts(s.status, n), std::vector<size_t>{queued});
    } else {
        resetClose(sleeper);
        QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 1 && s.combo.count() == 1; }));
        // Its thread lets go after the entry, then says what was dropped.
        QVERIFY(waitFor([&] { return !net::IsConnection(n) && !droppedCounts(s.status, n).empty(); }));
        const std::vector<size_t> dropped = droppedCounts(s.status, n);
        QCOMPARE(dropped.size(), size_t(1));
        QVERIFY(dropped[0] > 0 && dropped[0] <= expected.size());
    }
    QCOMPARE(count(s.status, QString("send buffer of socket %1 is full").arg(n)), 0);
    servesOthers(s, bystander);
}

void TestFaults::halfCloseStillGetsQueuedLines_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("then reads to the end") << "reads";
    QTest::newRow("never reads") << "sleeps";
    QTest::newRow("the operator disconnects it meanwhile") << "disconnect";
}

// A client that ends its side (shutdown SHUT_WR) right after lines were
// queued for it still gets them, whole and in order, if it reads them in the
// time the server gives it; then the server closes its side. What it has not
// taken by then is dropped, and the status log says how many bytes; the
// operator's disconnect drops them at once.
void TestFaults::halfCloseStillGetsQueuedLines()
{
    QFETCH(QString, then);
    Server s;
    Fd client = connectClient(s.port, nullptr, AF_INET, 4096);
    const int n = waitSocketOf(s.status, client);
    QVERIFY(n != -1);
    // Megabytes more than the socket takes, so that they are still queued
    // when the server sees the client's end. Without the operator's status
    // line, as in sendToAClientThatNeverReads.
    const std::string expected = queueBeyondTheBuffers(n);
    QVERIFY(!expected.empty());
    QVERIFY(net::QueuedBytes(n) > size_t(1 << 20));
    QVERIFY(sendAll(client.get(), "last words\n"));
    QCOMPARE(::shutdown(client.get(), SHUT_WR), 0);
    // Once its last line is shown, its thread finds the end at once.
    QVERIFY(waitFor([&] { return textsOf(s.recv, n) == QStringList{"last words"}; }));

    if (then == "reads") {
        const int room = 1 << 20;  // to take them all well within the time given
        ::setsockopt(client.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        QVERIFY(readToTheEnd(client.get()) == expected);
        QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 1 && !net::IsConnection(n); }));
        QVERIFY(droppedCounts(s.status, n).empty());
    } else {
        const size_t queued = net::QueuedBytes(n);  // its buffers are full: it stays
        if (then == "disconnect")
            operatorDisconnect(n);
        QVERIFY(waitFor([&] { return !droppedCounts(s.status, n).empty() && !net::IsConnection(n); }, 30000));
        const std::vector<size_t> dropped = droppedCounts(s.status, n);
        QCOMPARE(dropped.size(), size_t(1));
        if (then == "disconnect")
            QCOMPARE(dropped[0], queued);
        QCOMPARE(count(s.status, closedLine(n)), then == "disconnect" ? 2 : 1);
        // What had reached the socket still comes, then the end: the rest is
        // exactly what the log says was dropped.
        const std::string got = readToTheEnd(client.get());
        QVERIFY(expected.compare(0, got.size(), got) == 0);
        QCOMPARE(got.size() + dropped[0], expected.size());
    }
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

// The server runs in a child process whose open-files limit leaves room for a
// few connections; this process is its clients. At the limit the client
// waiting is refused and the listener goes on: the clients already served
// keep their connections, and a new one is served again as soon as a
// descriptor has come free.
void TestFaults::openFilesLimit()
{
    ServerProcess server;
    QVERIFY(server.started());
    // The server's logs, line by line as they grow.
    QStringList status;
    QStringList recv;
    int port = 0;
    const auto readServer = [&] {
        for (const QString &l : server.newLines()) {
            if (l.startsWith("port "))
                port = l.mid(5).toInt();
            else if (l.startsWith("status "))
                status << l.mid(7);
            else if (l.startsWith("recv "))
                recv << l.mid(5);
        }
    };
    const QString refusedLine = "accept error: too many open files, connection refused";
    const auto accepted = [&] { return int(status.filter(QRegularExpression("^comm socket no=")).size()); };
    const auto shown = [&](const std::string &text) {
        return waitFor([&] {
            readServer();
            return recv.filter(QRegularExpression(" : " + QRegularExpression::escape(QString::fromStdString(text)) + "$"))
                       .size() == 1;
        });
    };
    QVERIFY(waitFor([&] { readServer(); return port != 0; }));

    // A client comes; whether it was accepted (otherwise it was refused).
    const auto comes = [&](Fd &c) {
        c = connectClient(port);
        const int before = accepted();
        const qsizetype refusals = status.count(refusedLine);
        return waitFor([&] {
                   readServer();
                   return accepted() > before || status.count(refusedLine) > refusals || status.contains("accept error");
               }) &&
               accepted() > before;
    };

    // Clients come one at a time until one is refused.
    std::vector<Fd> served;
    Fd refused;
    for (int k = 0; k < 200 && refused.get() == -1; ++k) {
        Fd c;
        if (!comes(c)) {
            refused = std::move(c);
            break;
        }
        const std::string text = "client " + std::to_string(k);
        QVERIFY(sendAll(c.get(), text + "\n"));
        QVERIFY(shown(text));
        served.push_back(std::move(c));
    }
    QVERIFY(refused.get() != -1);  // connected, then closed by the server
    QVERIFY(!served.empty());
    QVERIFY(seesEnd(refused.get()));
    QCOMPARE(status.count(refusedLine), 1);
    QVERIFY(!status.contains("accept error"));

    // The clients already served still are.
    for (size_t k = 0; k < served.size(); ++k) {
        const std::string text = "still here " + std::to_string(k);
        QVERIFY(sendAll(served[k].get(), text + "\n"));
        QVERIFY(shown(text));
        QVERIFY(!peerEnded(served[k].get()));
    }
    // One leaves. Its thread releases the descriptor just after its closed
    // line, so a client that comes at once may still be refused; one is
    // served as soon as the descriptor is free.
    served.front().reset();
    Fd next;
    bool servedAgain = false;
    QElapsedTimer waited;
    waited.start();
    while (!(servedAgain = comes(next)) && waited.elapsed() < 20000) {
    }
    QVERIFY(servedAgain);
    QVERIFY(sendAll(next.get(), "served again\n"));
    QVERIFY(shown("served again"));

    // "bye" makes the server end its listener, and with it every connection.
    QVERIFY(sendAll(next.get(), "bye\n"));
    QVERIFY(waitFor([&] { readServer(); return server.ended(); }, 60000));
    readServer();
    QVERIFY2(server.endedWell(), "the server crashed or did not tidy up (its errors are above)");
    for (size_t k = 1; k < served.size(); ++k)
        QVERIFY(seesEnd(served[k].get(), 20000));
    QCOMPARE(status.count("accept error"), 1);
    QCOMPARE(status.count(defect), 0);
    QCOMPARE(status.filter(QRegularExpression("^thread error")).size(), 0);
    qInfo("%s: %d clients served, one refused, then one served again", qPrintable(status.filter("limit").join("")),
          int(served.size()));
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

namespace {

// A child's logs as it prints them ("status ", "recv ", "event " lines),
// with the port it prints first.
struct ChildLogs {
    explicit ChildLogs(ServerProcess &process) : child(process) {}
    void read()
    {
        for (const QString &l : child.newLines()) {
            if (l.startsWith("port "))
                port = l.mid(5).toInt();
            else if (l.startsWith("status "))
                status << l.mid(7);
            else if (l.startsWith("recv "))
                recv << l.mid(5);
            else if (l.startsWith("event "))
                events << l.mid(6);
        }
    }
    // The number the child gave the client whose local port is `clientPort`, or -1.
    int socketOf(int clientPort) const
    {
        const QString established = QString(" port=%1").arg(clientPort);
        for (qsizetype at = 0; at < status.size(); ++at)
            if (status[at].startsWith("connection is established") && status[at].endsWith(established))
                for (qsizetype next = at + 1; next < status.size(); ++next)
                    if (status[next].startsWith("comm socket no="))
                        return status[next].mid(15).toInt();
        return -1;
    }
    // Clients refused for want of descriptors, each line with its count.
    int refused() const
    {
        static const QRegularExpression line(
            "^accept error: too many open files, connection refused(?: \\((\\d+) more in the last second\\))?$");
        int n = 0;
        for (const QString &l : status)
            if (const auto m = line.match(l); m.hasMatch())
                n += 1 + m.captured(1).toInt();
        return n;
    }
    bool waitRecv(const QString &text)
    {
        return waitFor([&] { read(); return recv.filter(QRegularExpression(" : " + QRegularExpression::escape(text) + "$")).size() == 1; });
    }
    bool waitEvent(const QString &event)
    {
        return waitFor([&] { read(); return events.contains(event); });
    }
    ServerProcess &child;
    int port = 0;
    QStringList status, recv, events;
};

}  // namespace

// The real window in a child whose open-files limit is low, filled with idle
// clients until they are refused, and kept so for over a minute while the
// operator clicks, types and starts another listener, clients send, and
// threads start in the window's process (a thread pool's idle thread expires
// after 30 s, and a new one needs a descriptor for its event dispatcher).
// The connections never take the descriptors kept for the window: it goes
// on, and ends well.
void TestFaults::windowAtTheOpenFilesLimit()
{
    ServerProcess window(windowChild);
    QVERIFY(window.started());
    ChildLogs logs(window);
    QVERIFY(waitFor([&] { logs.read(); return logs.port != 0; }));
    const int port = logs.port;
    Fd control = connectClient(port);
    int c = -1;
    QVERIFY(waitFor([&] { logs.read(); return (c = logs.socketOf(localPort(control.get()))) != -1; }));
    const auto command = [&](const std::string &text) { return sendAll(control.get(), text + "\n"); };

    // More clients than the limit allows: each is served or refused.
    constexpr int crowd = 250;
    std::vector<Fd> clients;
    for (int k = 0; k < crowd; ++k)
        clients.push_back(connectClient(port));
    const auto accepted = [&] { return int(logs.status.filter(QRegularExpression("^comm socket no=")).size()); };
    QVERIFY(waitFor([&] { logs.read(); return accepted() + logs.refused() == crowd + 1; }, 60000));
    std::vector<Fd> idle;
    for (Fd &client : clients)
        if (!seesEnd(client.get(), 0))
            idle.push_back(std::move(client));
    QCOMPARE(int(idle.size()), accepted() - 1);
    QVERIFY2(logs.refused() > 0 && idle.size() > 50, qPrintable(QString::number(idle.size())));

    // Held at the limit for a minute and more.
    QElapsedTimer held;
    held.start();
    bool threadsStarted = false;
    bool listening = false;
    for (int round = 0; held.elapsed() < 62000; ++round) {
        const QString idleText = QString("idle %1").arg(round);
        QVERIFY(sendAll(idle[size_t(round) % idle.size()].get(), idleText.toStdString() + "\n"));
        QVERIFY(logs.waitRecv(idleText));
        QVERIFY(command("click " + std::to_string(round)));
        QVERIFY(logs.waitEvent(QString("clicked %1").arg(round)));
        const std::string reply = "reply " + std::to_string(round);
        QVERIFY(command("send " + std::to_string(c) + " " + reply));
        QCOMPARE(receiveBytes(control.get(), reply.size() + 2, 20000), reply + "\r\n");
        if (round % 5 == 0) {
            const int before = logs.refused();
            Fd late = connectClient(port);
            QVERIFY(seesEnd(late.get(), 20000));
            QVERIFY(waitFor([&] { logs.read(); return logs.refused() == before + 1; }));
        }
        if (!threadsStarted && held.elapsed() > 35000) {
            QVERIFY(command("threads"));
            QVERIFY(logs.waitEvent("pool ran"));
            QVERIFY(logs.waitEvent("thread ran"));
            threadsStarted = true;
        }
        if (!listening && held.elapsed() > 40000) {
            QVERIFY(command("listen"));
            QVERIFY(waitFor([&] {
                logs.read();
                return logs.status.filter(QRegularExpression("^listen socket \\d+ is made\\.$")).size() == 2;
            }));
            listening = true;
        }
        // The next round a second on, reading the window's logs meanwhile.
        const qint64 next = held.elapsed() + 1000;
        waitFor([&] { logs.read(); return held.elapsed() >= next; }, 2000);
    }
    QVERIFY(threadsStarted && listening);
    for (const Fd &client : idle)
        QVERIFY(!peerEnded(client.get()));  // every client served is still
    QVERIFY(command("bye"));
    QVERIFY(waitFor([&] { logs.read(); return window.ended(); }, 60000));
    logs.read();
    QVERIFY2(window.endedWell(), "the window died or did not end well (its errors are above)");
    QVERIFY(logs.events.contains("bye"));
    QCOMPARE(logs.status.count("accept error"), 0);
    QCOMPARE(logs.status.filter(QRegularExpression("^thread error")).size(), 0);
}

namespace {

// The window side of windowAtTheOpenFilesLimit(): the program itself under an
// open-files limit of 200, its logs printed as they grow, and commands taken
// from the lines its clients send: "click K", "send S TEXT", "threads",
// "listen", "bye".
int runWindowAtTheLimit(int argc, char **argv)
{
    const rlimit limit{200, 200};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 3;
    return RunApplication(argc, argv, [](TForm1 &form) {
        // A pool thread now, which expires after 30 s idle.
        QThreadPool::globalInstance()->start([] {});
        form.Edit1->setText("0");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        static const QRegularExpression made("^listen socket (\\d+) is made\\.$");
        const auto m = made.match(lines(form.Memo3).value(0));
        if (!m.hasMatch())
            QCoreApplication::exit(4);
        std::printf("port %d\n", localPort(m.captured(1).toInt()));
        std::fflush(stdout);
        auto *poll = new QTimer(&form);
        auto printedStatus = std::make_shared<qsizetype>(0);
        auto printedRecv = std::make_shared<qsizetype>(0);
        const auto event = [](const QString &text) {
            std::printf("event %s\n", text.toUtf8().constData());
            std::fflush(stdout);
        };
        QObject::connect(poll, &QTimer::timeout, &form, [&form, printedStatus, printedRecv, event] {
            for (const QStringList all = lines(form.Memo3); *printedStatus < all.size(); ++*printedStatus)
                std::printf("status %s\n", all[*printedStatus].toUtf8().constData());
            for (const QStringList all = lines(form.Memo1); *printedRecv < all.size(); ++*printedRecv) {
                const QString line = all[*printedRecv];
                std::printf("recv %s\n", line.toUtf8().constData());
                std::fflush(stdout);
                const QString said = line.section(" : ", 1);
                const QString word = said.section(' ', 0, 0);
                if (word == "click") {
                    QTest::mouseClick(form.Memo1->viewport(), Qt::LeftButton);
                    QTest::mouseClick(form.Memo3->viewport(), Qt::LeftButton);
                    QTest::mouseClick(form.Memo2->viewport(), Qt::LeftButton);
                    event("clicked " + said.section(' ', 1));
                } else if (word == "send") {
                    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(said.section(' ', 1, 1)));
                    form.Memo2->setPlainText(said.section(' ', 2));
                    form.Memo2->moveCursor(QTextCursor::End);
                    QTest::keyClick(form.Memo2, Qt::Key_Return);
                } else if (word == "threads") {
                    QThreadPool::globalInstance()->start([&form, event] {
                        QMetaObject::invokeMethod(&form, [event] { event("pool ran"); });
                    });
                    QThread *thread = QThread::create([&form, event] {
                        QMetaObject::invokeMethod(&form, [event] { event("thread ran"); });
                    });
                    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
                    thread->start();
                } else if (word == "listen") {
                    form.Edit1->setText("0");
                    QTest::mouseClick(form.Button1, Qt::LeftButton);
                } else if (word == "bye") {
                    event("bye");
                    QTimer::singleShot(0, form.Button2, &QPushButton::click);
                }
            }
            std::fflush(stdout);
        });
        poll->start(20);
    });
}

// The server side of openFilesLimit(): lowers its own limit, listens, prints
// its port and every line of its two logs as it comes. When a client says
// "bye" it ends its listener; it ends when every connection has tidied up.
int runOpenFilesServer(int argc, char **argv)
{
    QApplication app(argc, argv);
    Targets t;
    net::Start();  // its spare descriptor taken before the limit is lowered
    const int listenSocket = MakeListenSocket(0);
    if (listenSocket == -1)
        return 2;
    // Room for six more descriptors beside the reserve: new ones take the
    // lowest free numbers, and the limit bounds the numbers, not the count.
    int room = 0;
    int end = 0;
    while (room < 6 + net::ReservedDescriptors())
        if (::fcntl(end++, F_GETFD) == -1)
            ++room;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(end);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 3;
    display::AppendLine(StatusMemo, text::Format("limit %ld", long(limit.rlim_cur)));
    std::printf("port %d\n", localPort(listenSocket));
    WorkerThread::Start<TWaitClientThread>(listenSocket);

    qsizetype printedStatus = 0;
    qsizetype printedRecv = 0;
    bool bye = false;
    const auto print = [&] {
        // Whole lines: the display is between operations.
        for (const QStringList all = lines(&t.status); printedStatus < all.size(); ++printedStatus)
            std::printf("status %s\n", all[printedStatus].toUtf8().constData());
        for (const QStringList all = lines(&t.recv); printedRecv < all.size(); ++printedRecv) {
            std::printf("recv %s\n", all[printedRecv].toUtf8().constData());
            if (!bye && all[printedRecv].endsWith(" : bye"))
                bye = ::shutdown(listenSocket, SHUT_RDWR) == 0;
        }
        std::fflush(stdout);
    };
    const bool ended = waitFor([&] {
        print();
        return lines(&t.status).contains("accept error") && net::ConnectionCount() == 0 && t.combo.count() == 0;
    }, 120000);
    print();
    return ended ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], openFilesChild) == 0)
        return runOpenFilesServer(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], windowChild) == 0)
        return runWindowAtTheLimit(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_faults.moc"
