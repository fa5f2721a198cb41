// The server held at its limits for a while, with real clients on
// 127.0.0.1 and the real listener: in a child whose open-files limit leaves
// room for a few connections, and the real window in a child at its limit
// while the operator works on.

#include "display.h"
#include "fixtures.h"
#include "format.h"
#include "net.h"
#include "nettesting.h"
#include "startup.h"
#include "suitemain.h"
#include "support/child.h"
#include "support/childlogs.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace support;

namespace {

// The role that makes this program the server of openFilesLimit().
constexpr char openFilesChild[] = "--open-files-limit-server";
// The role that makes it the window of windowAtTheOpenFilesLimit().
constexpr char windowChild[] = "--window-at-the-limit";

// How long an idle thread of the window child's thread pool waits for work.
constexpr int poolExpiryMs = 2000;

}  // namespace

class TestSoaks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openFilesLimit();
    void windowAtTheOpenFilesLimit();
};

void TestSoaks::initTestCase()
{
    net::Start();
    QVERIFY(net::RaiseOpenFilesLimit() >= 1024);
}

// The server runs in a child process whose open-files limit leaves room for a
// few connections; this process is its clients. At the limit the client
// waiting is refused and the listener goes on: the clients already served
// keep their connections, and a new one is served again as soon as a
// descriptor has come free.
void TestSoaks::openFilesLimit()
{
    Child server = Child::inRole(openFilesChild);
    QVERIFY(server.started());
    // The server's logs, line by line as they grow.
    ChildLogs logs(server);
    const QStringList &status = logs.status;
    const QStringList &recv = logs.recv;
    const int &port = logs.port;
    const auto readServer = [&] { logs.read(); };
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

// The real window in a child whose open-files limit is low, filled with idle
// clients until they are refused, and kept so past two of its thread pool's
// expiries while the operator clicks, types and starts another listener,
// clients send, and threads start in the window's process (the pool's idle
// threads expire, the painting's too, and a new one needs a descriptor for
// its event dispatcher). The connections never take the descriptors kept
// for the window: it goes on, and ends well.
void TestSoaks::windowAtTheOpenFilesLimit()
{
    Child window = Child::inRole(windowChild);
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

    // Held at the limit past two expiries.
    QElapsedTimer held;
    held.start();
    bool threadsStarted = false;
    bool listening = false;
    for (int round = 0; held.elapsed() < 2 * poolExpiryMs + 2000; ++round) {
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
        if (!threadsStarted && held.elapsed() > poolExpiryMs + 1000) {  // its first pool thread gone
            QVERIFY(command("threads"));
            QVERIFY(logs.waitEvent("pool ran"));
            QVERIFY(logs.waitEvent("thread ran"));
            threadsStarted = true;
        }
        if (!listening && held.elapsed() > poolExpiryMs + 2000) {
            QVERIFY(command("listen"));
            QVERIFY(waitFor([&] {
                logs.read();
                return logs.status.filter(QRegularExpression("^listen socket \\d+ is made\\.$")).size() == 2;
            }));
            listening = true;
        }
        // The next round a quarter of a second on, reading the window's logs meanwhile.
        const qint64 next = held.elapsed() + 250;
        waitFor([&] { logs.read(); return held.elapsed() >= next; }, 1000);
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
// open-files limit of 200, its thread pool's idle threads let go after
// poolExpiryMs, its logs printed as they grow, and commands taken from the
// lines its clients send: "click K", "send S TEXT", "threads", "listen",
// "bye".
int runWindowAtTheLimit(int argc, char **argv)
{
    const rlimit limit{200, 200};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 3;
    // Qt's own 30 s would hold the test for a minute.
    QThreadPool::globalInstance()->setExpiryTimeout(poolExpiryMs);
    return RunApplication(argc, argv, [](TForm1 &form) {
        // A pool thread now, which expires once idle for poolExpiryMs.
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

const ChildRole roles[] = {
    {openFilesChild, 0, runOpenFilesServer},
    {windowChild, 0, runWindowAtTheLimit},
};

}  // namespace

int main(int argc, char **argv)
{
    return RunSuite<TestSoaks>(argc, argv, roles);
}
#include "tst_soaks.moc"
