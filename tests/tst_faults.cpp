// What strangers' clients can do to the server, with real clients on
// 127.0.0.1 and the real listener: hostile texts, resets and half-closes, a
// crowd that comes and goes while the operator sends and disconnects, sends
// to clients that have gone or never read, and the open-files limit.

#include "display.h"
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

#include <QApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBlock>
#include <QtTest>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace support;

namespace {

// The argument that makes this program the server of openFilesLimit().
constexpr char openFilesChild[] = "--open-files-limit-server";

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

// Closes with a reset (RST) instead of an orderly close.
void resetClose(Fd &client)
{
    const linger abort{1, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    client.reset();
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

// This program run again as the server of openFilesLimit(), with its
// standard output on a pipe. Started with fork and exec rather than QProcess:
// clang 14's ThreadSanitizer runtime fails on the clone() that QProcess
// makes, and a test should not depend on which compiler checks it.
class ServerProcess {
public:
    ServerProcess()
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        const std::string path = QCoreApplication::applicationFilePath().toStdString();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);  // the copy stays open across exec
            char *argv[] = {const_cast<char *>(path.c_str()), const_cast<char *>(openFilesChild), nullptr};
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
    void sendToAClientThatHasGone_data();
    void sendToAClientThatHasGone();
    void sendToAClientThatNeverReads_data();
    void sendToAClientThatNeverReads();
    void openFilesLimit();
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
    QCOMPARE(lines(&s.status).size(), 1);  // only "listen socket ... is made."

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
    QVERIFY(sendAll(client.get(), "first\nsecond\nthird\n"));
    // The connection thread takes "first" and waits for the window to show
    // it; the rest stays in the socket.
    QVERIFY(waitUnserved([&] { return unread(n) == 13; }));
    operatorDisconnect(n);
    QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 2 && s.combo.count() == 0; }));
    QCOMPARE(textsOf(s.recv, n), QStringList{"first"});  // nothing after the disconnect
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
    const int total = int((sendBufferMax() + (4 << 20)) / 10000);
    std::string expected;
    for (int k = 0; k < total; ++k) {
        QCOMPARE(SendLine(n, numberedLine(k, 9998).c_str()), 0);
        expected += numberedLine(k, 9998) + "\r\n";
    }
    QVERIFY(net::QueuedBytes(n) > 0);
    servesOthers(s, bystander);
    QVERIFY(net::QueuedBytes(n) > 0);  // still waiting for the sleeper

    if (then == "reads") {
        QVERIFY(receiveBytes(sleeper.get(), expected.size(), 60000) == expected);  // whole and in order
        QCOMPARE(net::QueuedBytes(n), size_t(0));
        QVERIFY(nothingWaiting(sleeper.get()));
    } else if (then == "disconnect") {
        operatorDisconnect(n);
        QCOMPARE(net::QueuedBytes(n), size_t(0));  // dropped at once
        QVERIFY(seesEnd(sleeper.get(), 20000));
        QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 2 && s.combo.count() == 1; }));
    } else {
        resetClose(sleeper);
        QVERIFY(waitFor([&] { return count(s.status, closedLine(n)) == 1 && s.combo.count() == 1; }));
        QVERIFY(waitFor([&] { return !net::IsConnection(n); }));  // its thread lets go after the entry
    }
    QCOMPARE(count(s.status, QString("send buffer of socket %1 is full").arg(n)), 0);
    servesOthers(s, bystander);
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
    QCOMPARE(status.count("thread error"), 0);
    qInfo("%s: %d clients served, one refused, then one served again", qPrintable(status.filter("limit").join("")),
          int(served.size()));
}

namespace {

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
    // Room for six more descriptors: new ones take the lowest free numbers,
    // and the limit bounds the numbers, not the count.
    int room = 0;
    int end = 0;
    while (room < 6)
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
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_faults.moc"
