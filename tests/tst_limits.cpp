// The program kept under the process's limits: the real window in a child
// whose address space or descriptors are few, flooded and crowded by real
// clients on 127.0.0.1 from this process; and the bound on what all the
// send queues together hold.

#include "display.h"
#include "displaytesting.h"
#include "fixtures.h"
#include "net.h"
#include "nettesting.h"
#include "replies.h"
#include "server.h"
#include "startup.h"
#include "support/child.h"
#include "support/childlogs.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace support;

namespace {

// The argument that makes this program the window of the limit soaks, with
// its limits after it: address space in MiB, descriptors (0: as it is); and
// whether it prints the lines it receives.
constexpr char windowChild[] = "--window-under-limits";

// The window in a child, with its cache folder (where its logs' files go)
// of its own.
struct LimitedWindow {
    LimitedWindow(int addressSpaceMiB, int descriptors, bool printsReceived)
        : process(Child::inRole(windowChild,
                                {std::to_string(addressSpaceMiB), std::to_string(descriptors), printsReceived ? "1" : "0"},
                                {.environment = {"XDG_CACHE_HOME=" + cache.path().toStdString()}, .input = true}))
    {
    }
    // The child's answer to `command`: the rest of its next line that begins
    // with `word`; nothing when none comes within `ms`.
    std::optional<QString> ask(const std::string &command, const QString &word, int ms = 20000)
    {
        logs.other.clear();
        if (!process.writeLine(command))
            return std::nullopt;
        std::optional<QString> answer;
        waitFor([&] {
            logs.read();
            for (const QString &l : logs.other)
                if (l.startsWith(word))
                    answer = l.mid(word.size());
            return answer.has_value();
        }, ms);
        return answer;
    }
    // Whether the window's event loop turns: it answers a ping.
    bool answers() { return ask("ping", "pong").has_value(); }
    long received() { return ask("count", "count ").value_or("-1").toLong(); }
    int descriptors() { return ask("fds", "fds ").value_or("-1").toInt(); }
    QString lastReceived() { return ask("last", "last ").value_or(QString()); }
    // What the status log says of what was given up for want of memory,
    // descriptors or threads, and of a listener that failed.
    QStringList complaints() const
    {
        static const QRegularExpression given(
            "dropped|not sent|not served|thread error|out of memory|accept error$|listener of socket");
        return logs.status.filter(given);
    }
    // Closes the window; whether the child then ended well.
    bool endsWell()
    {
        process.writeLine("bye");
        return waitFor([&] { logs.read(); return process.ended(); }, 60000) && process.endedWell();
    }

    QTemporaryDir cache;
    Child process;
    ChildLogs logs{process};
};

int accepted(const ChildLogs &logs)
{
    return int(logs.status.filter(QRegularExpression("^comm socket no=")).size());
}

// Reads and drops what has come on `fd`, without waiting.
void readWhatHasCome(int fd)
{
    char buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

int closed(const ChildLogs &logs)
{
    return int(logs.status.filter(QRegularExpression("^connection of socket \\d+ is closed$")).size());
}

}  // namespace

class TestLimits : public QObject {
    Q_OBJECT

private slots:
    void floodUnderAnAddressSpaceLimit();
    void crowdUnderASmallDescriptorLimit();
    void allSendQueuesTogetherBounded_data();
    void allSendQueuesTogetherBounded();
};

// Four clients flood the window under an address-space limit of 1 GiB with
// eight million lines: the window turns meanwhile, keeps every line, and
// then serves a new client and answers at once.
void TestLimits::floodUnderAnAddressSpaceLimit()
{
#if defined(LINESERVER_SANITIZE_ADDRESS) || defined(LINESERVER_SANITIZE_THREAD)
    QSKIP("a sanitizer's shadow memory does not fit under an address-space limit");
#endif
    LimitedWindow w(1024, 0, false);
    QVERIFY(w.process.started());
    QVERIFY(waitFor([&] { w.logs.read(); return w.logs.port != 0; }));
    QVERIFY(w.answers());

    constexpr int clients = 4;
    std::vector<long> sent(clients, 0);
    std::vector<Fd> fds;
    for (int c = 0; c < clients; ++c)
        fds.push_back(connectClient(w.logs.port));
    QVERIFY(waitFor([&] { w.logs.read(); return accepted(w.logs) == clients; }));
    // Short lines, the most a second: they cost the log most.
    constexpr int perChunk = 8192;
    constexpr int chunks = 250;
    std::vector<std::thread> floods;
    for (int c = 0; c < clients; ++c)
        floods.emplace_back([&, c] {
            std::string chunk;
            for (int k = 0; k < perChunk; ++k)
                chunk += "flood " + std::to_string(c) + "\n";
            for (int k = 0; k < chunks && sendAll(fds[size_t(c)].get(), chunk); ++k)
                sent[size_t(c)] += perChunk;
        });
    const bool turned = w.answers();
    for (std::thread &t : floods)
        t.join();
    QVERIFY2(turned, "the window did not turn while flooded");
    long total = 0;
    for (long n : sent)
        total += n;
    QCOMPARE(total, long(clients) * chunks * perChunk);
    QVERIFY2(waitFor([&] { return w.received() == total; }, 120000),
             qPrintable(QString("%1 of %2 lines in the log").arg(w.received()).arg(total)));

    Fd fresh = connectClient(w.logs.port);
    QVERIFY(sendAll(fresh.get(), "a new client\n"));
    QVERIFY(waitFor([&] { return w.lastReceived().endsWith(" : a new client"); }));
    QVERIFY(w.answers());
    QCOMPARE(w.complaints(), QStringList());
    fds.clear();
    fresh.reset();
    QVERIFY(waitFor([&] { w.logs.read(); return closed(w.logs) == clients + 1; }));
    QVERIFY2(w.endsWell(), "the window died or did not end well (its errors are above)");
    qInfo("%ld lines from %d clients", total, clients);
}

// Under a hard limit of 64 descriptors a few clients are served; a crowd
// past the limit is refused, ending none of those served; once the crowd
// has gone a new client is served.
void TestLimits::crowdUnderASmallDescriptorLimit()
{
    LimitedWindow w(0, 64, true);
    QVERIFY(w.process.started());
    QVERIFY(waitFor([&] { w.logs.read(); return w.logs.port != 0; }));
    const int port = w.logs.port;

    std::vector<Fd> few;
    for (int k = 0; k < 3; ++k) {
        few.push_back(connectClient(port));
        QVERIFY(sendAll(few.back().get(), "client " + std::to_string(k) + "\n"));
        QVERIFY2(w.logs.waitRecv(QString("client %1").arg(k)), qPrintable(w.logs.status.join('\n')));
    }

    const int held = w.descriptors();
    QVERIFY(held > 0);

    // More at once than the limit allows: each is served or refused.
    constexpr int crowd = 100;
    std::vector<Fd> crowded;
    for (int k = 0; k < crowd; ++k)
        crowded.push_back(connectClient(port));
    QVERIFY(waitFor([&] { w.logs.read(); return accepted(w.logs) + w.logs.refused() == crowd + 3; }, 60000));
    QVERIFY(w.logs.refused() > 0);
    int servedOfCrowd = 0;
    for (const Fd &c : crowded)
        servedOfCrowd += !seesEnd(c.get(), 0);
    QCOMPARE(servedOfCrowd, accepted(w.logs) - 3);
    for (size_t k = 0; k < few.size(); ++k) {
        QVERIFY(!peerEnded(few[k].get()));
        QVERIFY(sendAll(few[k].get(), "still here " + std::to_string(k) + "\n"));
        QVERIFY(w.logs.waitRecv(QString("still here %1").arg(k)));
    }
    QVERIFY(w.answers());

    // The crowd goes; once its descriptors are closed (just after each
    // closed line), there is room again.
    crowded.clear();
    QVERIFY(waitFor([&] { w.logs.read(); return closed(w.logs) == servedOfCrowd; }));
    QVERIFY(waitFor([&] { return w.descriptors() == held; }));
    const int refusedBefore = w.logs.refused();
    Fd next = connectClient(port);
    QVERIFY(sendAll(next.get(), "after the crowd\n"));
    QVERIFY(w.logs.waitRecv("after the crowd"));
    QCOMPARE(w.logs.refused(), refusedBefore);
    for (const Fd &c : few)
        QVERIFY(!peerEnded(c.get()));
    QVERIFY(w.answers());
    QCOMPARE(w.complaints(), QStringList());
    QVERIFY2(w.endsWell(), "the window died or did not end well (its errors are above)");
    qInfo("%d of a crowd of %d served beside 3, %d refused", servedOfCrowd, crowd, refusedBefore);
}

void TestLimits::allSendQueuesTogetherBounded_data()
{
    QTest::addColumn<bool>("echo");
    QTest::newRow("the operator's lines") << false;
    QTest::newRow("lines echoed by rule") << true;
}

// Three clients that never read, each far below its own queue's limit of
// 16 MiB, fill the bound on all the queues together (made 2 MiB here): the
// lines past it are refused as a full queue's are, and the status log says
// that all are full; once one client has read its lines there is room again.
void TestLimits::allSendQueuesTogetherBounded()
{
    QFETCH(bool, echo);
    Server s;
    constexpr size_t bound = size_t(2) << 20;
    net::SetTotalQueueLimitForTesting(bound);
    const auto restore = qScopeGuard([] {
        net::SetTotalQueueLimitForTesting(0);
        replies::Apply({});
    });
    std::vector<Fd> clients;
    std::vector<int> numbers;
    for (int k = 0; k < 3; ++k) {
        clients.push_back(connectClient(s.port, nullptr, AF_INET, 4096));
        numbers.push_back(acceptedSocket(s.status, localPort(clients.back().get())));
        QVERIFY(numbers.back() != -1);
    }
    const auto queuedOfAll = [&] {
        size_t n = 0;
        for (int number : numbers)
            n += net::QueuedBytes(number);
        return n;
    };
    const QRegularExpression full("^send buffer of socket (\\d+) is full");
    const QRegularExpression allFull("^send buffers full: 2 MiB queued for all sockets together");
    const std::string line = numberedLine(0, 9998);
    if (echo) {
        replies::Apply({replies::Rule{true, replies::Kind::echo, {}, {}, 0, false}});
        // Each sends more than its share of the bound beyond what the
        // sockets hold, read on the server as it comes; the window's thread
        // serves the logs meanwhile.
        const size_t need = bound / 2 + size_t(sendBufferMax()) + (256 << 10);
        std::atomic<int> done{0};
        std::atomic<qsizetype> linesSent{0};
        std::vector<std::thread> senders;
        for (const Fd &c : clients)
            senders.emplace_back([&, fd = c.get()] {
                for (size_t sent = 0; sent < need && sendAll(fd, line.substr(0, 998) + "\n"); sent += 999)
                    ++linesSent;
                ++done;
            });
        const bool sent = waitFor([&] { return done == 3; });
        for (const Fd &c : clients)
            if (!sent)
                ::shutdown(c.get(), SHUT_RDWR);
        for (std::thread &t : senders)
            t.join();
        QVERIFY(sent);
        // Every line read and echoed (or refused) before the queues are
        // judged: an echo still to come would fill a queue that was read.
        QVERIFY(waitFor([&] { return s.recv.lineCount() == linesSent; }));
    } else {
        for (int k = 0; k < 3000 && lines(&s.status).filter(full).isEmpty(); ++k)
            SendLine(numbers[size_t(k) % numbers.size()], line.c_str());
    }
    QVERIFY(waitFor([&] { return !lines(&s.status).filter(allFull).isEmpty(); }));
    QVERIFY(waitFor([&] { return !lines(&s.status).filter(full).isEmpty(); }));
    QVERIFY2(queuedOfAll() <= bound, qPrintable(QString::number(queuedOfAll())));
    QVERIFY(queuedOfAll() > bound - 2 * (line.size() + 2));  // not a line more fits
    for (int number : numbers)
        QVERIFY(net::QueuedBytes(number) < bound);
    QCOMPARE(net::QueueLine(numbers[0], 0, line.c_str()), net::Queued::full);

    // The one with the most queued reads what it was sent (a third of all
    // at least): the others' lines fit again.
    const size_t most = size_t(std::max_element(numbers.begin(), numbers.end(),
                                                [](int a, int b) { return net::QueuedBytes(a) < net::QueuedBytes(b); }) -
                               numbers.begin());
    QVERIFY(waitFor([&] {
        readWhatHasCome(clients[most].get());
        return net::QueuedBytes(numbers[most]) == 0;
    }));
    QCOMPARE(net::QueueLine(numbers[(most + 1) % numbers.size()], 0, line.c_str()), net::Queued::yes);
    // The notices of this test all in its own log.
    QVERIFY(waitFor([] { return display::NoticesHeldBack() == 0; }));
}

namespace {

// The window side of the limit soaks: the program itself under the limits
// given, listening on a port of the system's choice. It prints "port N",
// then each status line as "status LINE" (and, if asked, each received
// line as "recv LINE"), and answers on its standard
// input: "ping" (pong), "count" (the received-text log's lines), "last"
// (its last line), "fds" (its open descriptors), "bye" (closes the window).
int runLimitedWindow(int argc, char **argv)
{
    const long addressSpaceMiB = std::atol(argv[2]);
    const long descriptors = std::atol(argv[3]);
    const bool printsReceived = std::strcmp(argv[4], "1") == 0;
    if (descriptors > 0) {
        const rlimit limit{rlim_t(descriptors), rlim_t(descriptors)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 3;
    }
    if (addressSpaceMiB > 0) {
        const rlimit limit{rlim_t(addressSpaceMiB) << 20, rlim_t(addressSpaceMiB) << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return 3;
    }
    return RunApplication(argc, argv, [printsReceived](TForm1 &form) {
        form.Edit1->setText("0");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        static const QRegularExpression made("^listen socket (\\d+) is made\\.$");
        const auto m = made.match(form.Memo3->lineText(0));
        if (!m.hasMatch())
            QCoreApplication::exit(4);
        std::printf("port %d\n", localPort(m.captured(1).toInt()));
        std::fflush(stdout);
        auto *poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form,
                         [&form, printsReceived, status = qsizetype(0), received = qsizetype(0)]() mutable {
                             for (; status < form.Memo3->lineCount(); ++status)
                                 std::printf("status %s\n", form.Memo3->lineText(status).toUtf8().constData());
                             for (; printsReceived && received < form.Memo1->lineCount(); ++received)
                                 std::printf("recv %s\n", form.Memo1->lineText(received).toUtf8().constData());
                             std::fflush(stdout);
                         });
        poll->start(20);
        ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &form);
        QObject::connect(input, &QSocketNotifier::activated, &form, [&form, input, pending = QByteArray()]() mutable {
            char buffer[256];
            ssize_t n;
            while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0)
                pending.append(buffer, n);
            if (n == 0)
                input->setEnabled(false);  // the test has gone
            for (qsizetype end; (end = pending.indexOf('\n')) != -1; pending.remove(0, end + 1)) {
                const QByteArray command = pending.left(end);
                const qsizetype lines = form.Memo1->lineCount();
                if (command == "ping")
                    std::printf("pong\n");
                else if (command == "count")
                    std::printf("count %lld\n", qlonglong(lines));
                else if (command == "last")
                    std::printf("last %s\n", lines == 0 ? "" : form.Memo1->lineText(lines - 1).toUtf8().constData());
                else if (command == "fds")
                    std::printf("fds %d\n", int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()) - 1);
                else if (command == "bye")
                    QTimer::singleShot(0, form.Button2, &QPushButton::click);
            }
            std::fflush(stdout);
        });
    });
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], windowChild) == 0)
        return runLimitedWindow(argc, argv);
    QApplication app(argc, argv);
    TestLimits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_limits.moc"
