// Commands run: repeats, sequences and files as real clients on 127.0.0.1
// get them, each said in the status log.

#include "commandsfile.h"
#include "commandstesting.h"
#include "display.h"
#include "net.h"
#include "nettesting.h"
#include "runs.h"
#include "server.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace support;
using commands::Command;

namespace {

// The one command of a commands-file text; it must be sound.
Command commandOf(const char *text)
{
    const commands::Parsed parsed = commands::ParseCommands(QString::fromUtf8(text));
    if (!parsed.errors.empty() || parsed.commands.size() != 1)
        qWarning("not one sound command: %s", text);
    return parsed.commands.empty() ? Command{} : parsed.commands.front();
}

// A client of the server, and the connection the server has for it.
struct Client {
    explicit Client(Server &s, int receiveBuffer = 0)
        : fd(connectClient(s.port, nullptr, AF_INET, receiveBuffer)), reader(fd.get())
    {
        target.socket = acceptedSocket(s.status, localPort(fd.get()));
        target.id = net::ConnectionId(target.socket);
    }
    // The next line within `ms`, without CR LF; nothing when none came. The
    // display is served meanwhile: the runs wait for it.
    std::optional<std::string> line(int ms = 10000)
    {
        std::string got;
        bool whole = false;  // waitFor looks once more at the end: one line only
        waitFor([&] { return whole = whole || reader.readLine(got, 0); }, ms);
        if (!whole)
            return std::nullopt;
        if (!got.empty() && got.back() == '\r')
            got.pop_back();
        return got;
    }
    Fd fd;
    LineReader reader;
    commands::Target target;
};

QString sendTo(int socket, const QString &text)
{
    return QStringLiteral("send to %1 : |%2|").arg(socket).arg(text);
}

// Every run has ended and said so, within 10 s.
bool runsEnd()
{
    return waitFor([] { return commands::RunsIdle(); }, 10000);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

}  // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        net::SetNameLookupForTesting([](const std::string &) { return std::string(); });
    }
    void cleanup()
    {
        commands::StopAll();
        QVERIFY(runsEnd());
    }

    void repeatCountAndSpacing();
    void repeatToAllAndItsState();
    void repeatEndsWithItsConnection();
    void repeatHeldUpByNobody();
    void sequenceExpects_data();
    void sequenceExpects();
    void sequenceStoppedSaysItsStep();
    void fileLineByLineToASlowReader();
    void fileBytesAsTheyAre();
    void fileStopped();
};


void TestCommands::repeatCountAndSpacing()
{
    Server s;
    Client c(s);
    QVERIFY(c.target.socket != -1);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(commands::Start(commandOf("ticks => TICK every 100ms times 5"), {c.target}).size(), size_t(1));
    std::vector<qint64> at;
    for (int k = 0; k < 5; ++k) {
        QCOMPARE(c.line(), std::optional<std::string>("TICK"));
        at.push_back(clock.elapsed());
    }
    QVERIFY(runsEnd());
    QVERIFY(nothingWaiting(c.fd.get()));
    QCOMPARE(s.count(sendTo(c.target.socket, "TICK")), 5);
    // Read every 2 ms: a line is seen within a few ms of its going. Each
    // gap is the interval, less that, and never much more on a loaded machine.
    QVERIFY2(at[0] < 300, qPrintable(QString::number(at[0])));
    for (int k = 1; k < 5; ++k)
        QVERIFY2(at[k] - at[k - 1] >= 90 && at[k] - at[k - 1] <= 400, qPrintable(QString::number(at[k] - at[k - 1])));
    QVERIFY(at[4] - at[0] >= 390);
}

// A round goes to every connection given; the run shows what it has done
// until it is stopped.
void TestCommands::repeatToAllAndItsState()
{
    Server s;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<commands::Target> targets;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>(s));
        targets.push_back(clients.back()->target);
    }
    const std::vector<commands::RunId> runs = commands::Start(commandOf("beat => B every 20ms to all"), targets);
    QCOMPARE(runs.size(), size_t(1));
    for (auto &c : clients)
        for (int k = 0; k < 3; ++k)
            QCOMPARE(c->line(), std::optional<std::string>("B"));
    std::vector<commands::RunState> running = commands::Running();
    QCOMPARE(running.size(), size_t(1));
    QCOMPARE(running[0].id, runs[0]);
    QCOMPARE(running[0].kind, commands::RunKind::repeat);
    QCOMPARE(running[0].name, QString("beat"));
    QCOMPARE(running[0].targets, 3);
    QCOMPARE(running[0].socket, targets[0].socket);
    QCOMPARE(running[0].times, 0);
    QVERIFY(running[0].rounds >= 3);
    QVERIFY(running[0].lines >= 9);
    QVERIFY(running[0].perSecond > 0);
    commands::Stop(runs[0]);
    QVERIFY(commands::Running().empty());
    QVERIFY(runsEnd());
    const std::uint64_t rounds = std::uint64_t(s.count(sendTo(targets[0].socket, "B")));
    for (const commands::Target &t : targets)
        QCOMPARE(std::uint64_t(s.count(sendTo(t.socket, "B"))), rounds);
}

// A repeat until stopped ends when its connection does, and sends no more.
void TestCommands::repeatEndsWithItsConnection()
{
    Server s;
    for (const char *command : {"beat => B every 10ms", "slow => S every 10s"}) {
        auto c = std::make_unique<Client>(s);
        const int socket = c->target.socket;
        const commands::Command repeat = commandOf(command);
        commands::Start(repeat, {c->target});
        QVERIFY(c->line().has_value());
        QCOMPARE(commands::Running().size(), size_t(1));
        c.reset();
        QVERIFY(waitFor([&] { return commands::Running().empty(); }, 5000));
        QVERIFY(runsEnd());
        QVERIFY(waitFor([&] { return s.count(closedLine(socket)) == 1; }));
        const int said = s.count(sendTo(socket, repeat.steps[0].written));
        QVERIFY(said >= 1);
    }
}

// A client that never reads: its lines wait up to its queue's bound, the
// rest are refused and said at most once a second with a count, and the
// client beside it gets every round meanwhile.
void TestCommands::repeatHeldUpByNobody()
{
    Server s;
    Client sleeper(s, 4096);
    Client reader(s);
    fillQueue(sleeper.target.socket);
    constexpr int rounds = 50;
    QElapsedTimer timer;
    timer.start();
    commands::Start(commandOf("tick => T every 5ms times 50 to all"), {sleeper.target, reader.target});
    for (int k = 0; k < rounds; ++k)
        QCOMPARE(reader.line(), std::optional<std::string>("T"));
    QVERIFY(runsEnd());
    QCOMPARE(s.count(sendTo(reader.target.socket, "T")), rounds);
    QCOMPARE(s.count(sendTo(sleeper.target.socket, "T")), rounds);
    const int said = s.fullBufferLines(sleeper.target.socket, rounds);
    QVERIFY(said != -1);
    QVERIFY(said <= timer.elapsed() / 1000 + 2);
}

void TestCommands::sequenceExpects_data()
{
    QTest::addColumn<QString>("answer");     // what the client sends after reading USER; "" for nothing
    QTest::addColumn<bool>("fromAnother");  // sent by another client
    QTest::addColumn<bool>("atOnce");       // sent the moment USER comes, by a thread of its own
    QTest::addColumn<bool>("met");
    QTest::newRow("met") << "OK ready" << false << false << true;
    QTest::newRow("met at once, as USER comes") << "OK" << false << true << true;
    QTest::newRow("another line") << "ERROR" << false << false << false;
    QTest::newRow("from another connection") << "OK" << true << false << false;
    QTest::newRow("no answer") << "" << false << false << false;
}

// send, expect, send: the second line goes once a line from that
// connection matches; otherwise the sequence says which step failed.
void TestCommands::sequenceExpects()
{
    QFETCH(QString, answer);
    QFETCH(bool, fromAnother);
    QFETCH(bool, atOnce);
    QFETCH(bool, met);
    Server s;
    Client c(s);
    Client other(s);
    const Command login = commandOf("login =>\n  send USER\n  expect ^OK within 400ms\n  send PASS\n");
    QVERIFY(login.sequence);
    // A device that answers as fast as it can: the expect must be
    // listening before its USER has even gone.
    std::thread device;
    if (atOnce)
        device = std::thread([&] {
            if (receiveBytes(c.fd.get(), 6) == "USER\r\n")
                sendAll(c.fd.get(), answer.toStdString() + "\n");
        });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(commands::Start(login, {c.target}).size(), size_t(1));
    if (atOnce) {
        device.join();
    } else {
        QCOMPARE(c.line(), std::optional<std::string>("USER"));
        if (!answer.isEmpty())
            QVERIFY(sendAll((fromAnother ? other : c).fd.get(), answer.toStdString() + "\n"));
    }
    const QString socket = QString::number(c.target.socket);
    if (met) {
        QCOMPARE(c.line(), std::optional<std::string>("PASS"));
        QVERIFY(runsEnd());
        QCOMPARE(lines(&s.status).last(), "sequence 'login' to socket " + socket + " done");
        return;
    }
    QVERIFY(runsEnd());
    QVERIFY(timer.elapsed() >= 400);
    QCOMPARE(lines(&s.status).last(), "sequence 'login' to socket " + socket +
                                          " failed at step 2 of 3, expect ^OK within 400ms: no line matched");
    QCOMPARE(s.count(sendTo(c.target.socket, "PASS")), 0);
    QVERIFY(nothingWaiting(c.fd.get()));
}

// A running sequence shows its step; stopped, it says where it was.
void TestCommands::sequenceStoppedSaysItsStep()
{
    Server s;
    Client c(s);
    const std::vector<commands::RunId> runs =
        commands::Start(commandOf("slow =>\n  send A\n  wait 10s\n  send B\n"), {c.target});
    QCOMPARE(c.line(), std::optional<std::string>("A"));
    QVERIFY(waitFor([] {
        const std::vector<commands::RunState> r = commands::Running();
        return r.size() == 1 && r[0].step == 2;
    }, 5000));
    const commands::RunState state = commands::Running().front();
    QCOMPARE(state.kind, commands::RunKind::sequence);
    QCOMPARE(state.stepText, QString("wait 10s"));
    QCOMPARE(state.lines, std::uint64_t(1));
    commands::Stop(runs[0]);
    QVERIFY(runsEnd());
    QCOMPARE(lines(&s.status).last(),
             QString("sequence 'slow' to socket %1 stopped at step 2 of 3, wait 10s").arg(c.target.socket));
}

// More lines than a queue may hold, to a client that reads slowly: it gets
// every line whole and in order; no more than the queue's bound waits for
// it, nothing is refused, and the status log says the first hundred lines
// and then sums the file up in one line.
void TestCommands::fileLineByLineToASlowReader()
{
    Server s;
    Client c(s, 16384);
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    constexpr int total = 40000;
    constexpr size_t size = 1000;  // 40 MB: more than twice the 16 MiB a queue holds
    QByteArray content;
    for (int k = 0; k < total; ++k)
        content += QByteArray::fromStdString(numberedLine(k, size)) + (k % 2 ? "\r\n" : "\n");
    writeFile(path, content);

    std::atomic<int> got{0};
    std::atomic<bool> wrong{false};
    std::thread reader([&] {
        LineReader r(c.fd.get());
        std::string line;
        while (got < total && r.readLine(line, 30000)) {
            if (line != numberedLine(got, size) + "\r")
                wrong = true;
            ++got;
            if (got % 100 == 0)  // slowly: 100 lines, then a rest
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QString why;
    const commands::RunId run = commands::SendFile({path, true, 0}, c.target, &why);
    QVERIFY2(run != 0, qPrintable(why));
    size_t mostQueued = 0;
    bool sawWaiting = false;
    const bool all = waitFor([&] {
        mostQueued = std::max(mostQueued, net::QueuedBytes(c.target.socket));
        for (const commands::RunState &r : commands::Running())
            sawWaiting = sawWaiting || r.waiting;
        return got == total;
    }, 120000);
    if (!all)
        ::shutdown(c.fd.get(), SHUT_RDWR);
    reader.join();
    QVERIFY(all);
    QVERIFY(!wrong);
    QVERIFY(runsEnd());
    QVERIFY(mostQueued <= size_t(16) << 20);
    QVERIFY2(sawWaiting, qPrintable(QString::number(mostQueued)));
    const QString socket = QString::number(c.target.socket);
    const QStringList status = lines(&s.status);
    QCOMPARE(status.filter("send to " + socket + " : |").size(), 100);
    QCOMPARE(status.filter("is full").size(), 0);
    QCOMPARE(status.indexOf(sendTo(c.target.socket, QString::fromStdString(numberedLine(99, size)))),
             status.size() - 2);
    QCOMPARE(status.last(), "file " + path + ": 40000 lines sent to socket " + socket);
}

// Bytes as they are: no line ends added, none taken away, zero bytes and
// all; said in one line.
void TestCommands::fileBytesAsTheyAre()
{
    Server s;
    Client c(s);
    QTemporaryDir dir;
    const QString path = dir.filePath("bytes.bin");
    QByteArray content;
    for (int i = 0; i < 200000; ++i)
        content += char((i * 7919) % 256);
    content += "no end";
    writeFile(path, content);
    QString why;
    QVERIFY(commands::SendFile({path, false, 0}, c.target, &why) != 0);
    std::string got;
    QVERIFY(waitFor([&] {
        char buffer[65536];
        while (!nothingWaiting(c.fd.get())) {
            const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
            got.append(buffer, size_t(n));
        }
        return got.size() >= size_t(content.size());
    }, 20000));
    QCOMPARE(QByteArray::fromStdString(got), content);
    QVERIFY(runsEnd());
    QCOMPARE(lines(&s.status).last(),
             QString("file %1: %2 bytes sent to socket %3").arg(path).arg(content.size()).arg(c.target.socket));
    QVERIFY(commands::SendFile({dir.filePath("none"), true, 0}, c.target, &why) == 0);
    QVERIFY(!why.isEmpty());
}

// With a pause between lines, the file can be stopped part way; it says
// how far it went.
void TestCommands::fileStopped()
{
    Server s;
    Client c(s);
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.txt");
    writeFile(path, "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n");
    QString why;
    const commands::RunId run = commands::SendFile({path, true, 300}, c.target, &why);
    QCOMPARE(c.line(), std::optional<std::string>("one"));
    QCOMPARE(c.line(), std::optional<std::string>("two"));
    const commands::RunState state = commands::Running().front();
    QCOMPARE(state.kind, commands::RunKind::file);
    QCOMPARE(state.total, std::uint64_t(40));
    commands::Stop(run);
    QVERIFY(runsEnd());
    const std::uint64_t sent = std::uint64_t(lines(&s.status).filter(QRegularExpression("^send to ")).size());
    QVERIFY(sent >= 2 && sent < 8);
    QCOMPARE(lines(&s.status).last(),
             QString("file %1: %2 lines sent to socket %3, stopped").arg(path).arg(sent).arg(c.target.socket));
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
