// The peers' names in the accept lines, with real clients on loopback
// addresses: a name service that is slow for one client holds up no other,
// and gives way to the client's address after the bound (2 s). Once with a
// name service of the test's own in the socket layer's place, once with the
// system's resolver asking a name server that answers late.

#include "display.h"
#include "net.h"
#include "nettesting.h"
#include "server.h"
#include "suitemain.h"
#include "support/child.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace support;
using namespace std::chrono_literals;

namespace {

QString established(const QString &host, int port)
{
    return QString("connection is established from client=%1 port=%2").arg(host).arg(port);
}

// A name service of the test's own while it lives: each address listed has
// its name, given after its delay; the others have none.
class NameService {
public:
    struct Answer {
        std::string name;
        std::chrono::milliseconds delay;
    };
    explicit NameService(std::map<std::string, Answer> answers)
    {
        net::SetNameLookupForTesting([answers = std::move(answers)](const std::string &address) {
            const auto it = answers.find(address);
            if (it == answers.end())
                return std::string();
            std::this_thread::sleep_for(it->second.delay);  // the service's own pace
            return it->second.name;
        });
    }
    ~NameService() { net::SetNameLookupForTesting({}); }
    NameService(const NameService &) = delete;
    NameService &operator=(const NameService &) = delete;
};

// What the status log must show of every client whose established line is
// in `all`: the time banner just before it and its socket number just after.
// Returns the socket numbers by client port.
std::map<int, int> acceptBlocks(const QStringList &all)
{
    static const QRegularExpression banner("^============= \\d\\d:\\d\\d:\\d\\d ============$");
    static const QRegularExpression host("^connection is established from client=\\S+ port=(\\d+)$");
    static const QRegularExpression number("^comm socket no=(\\d+)$");
    std::map<int, int> sockets;
    for (qsizetype at = 0; at < all.size(); ++at) {
        const auto m = host.match(all[at]);
        if (!m.hasMatch())
            continue;
        const auto n = number.match(all.value(at + 1));
        if (at == 0 || !banner.match(all[at - 1]).hasMatch() || !n.hasMatch())
            return {};  // a block broken up: no socket numbers at all
        sockets[m.captured(1).toInt()] = n.captured(1).toInt();
    }
    return sockets;
}

// A name server on 127.0.0.1:53 that answers every query, "no such name",
// `late` after it came.
class LateNameServer {
public:
    explicit LateNameServer(std::chrono::milliseconds late) : late_(late)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_.get() == -1 || ::bind(socket_.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return;
        thread_ = std::thread([this] { serve(); });
    }
    ~LateNameServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    LateNameServer(const LateNameServer &) = delete;
    LateNameServer &operator=(const LateNameServer &) = delete;
    bool ok() const { return thread_.joinable(); }

private:
    struct Reply {
        std::chrono::steady_clock::time_point due;
        sockaddr_storage to;
        socklen_t length;
        std::string bytes;
    };

    void serve()
    {
        std::deque<Reply> waiting;  // in the order they are due
        while (!stop_) {
            const auto now = std::chrono::steady_clock::now();
            while (!waiting.empty() && waiting.front().due <= now) {
                const Reply &r = waiting.front();
                ::sendto(socket_.get(), r.bytes.data(), r.bytes.size(), 0, reinterpret_cast<const sockaddr *>(&r.to),
                         r.length);
                waiting.pop_front();
            }
            pollfd p{socket_.get(), POLLIN, 0};
            if (::poll(&p, 1, 20) != 1)
                continue;
            Reply r{now + late_, {}, sizeof(sockaddr_storage), std::string(512, '\0')};
            const ssize_t got =
                ::recvfrom(socket_.get(), r.bytes.data(), r.bytes.size(), 0, reinterpret_cast<sockaddr *>(&r.to), &r.length);
            if (got < 12)
                continue;  // no DNS header
            r.bytes.resize(size_t(got));
            r.bytes[2] = char(r.bytes[2] | 0x80);          // a response,
            r.bytes[3] = char((r.bytes[3] & 0xf0) | 0x83);  // recursion available, no such name
            waiting.push_back(std::move(r));
        }
    }

    std::chrono::milliseconds late_;
    Fd socket_{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// In a network namespace of this process's own: brings its loopback
// interface up.
bool bringLoopbackUp()
{
    Fd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (::ioctl(s.get(), SIOCGIFFLAGS, &request) != 0)
        return false;
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    return ::ioctl(s.get(), SIOCSIFFLAGS, &request) == 0;
}

// In a mount namespace of this process's own: the resolver asks only the
// name server on 127.0.0.1.
bool useLocalNameServer(QTemporaryFile &conf)
{
    if (!conf.open() || conf.write("nameserver 127.0.0.1\n") < 0 || !conf.flush())
        return false;
    return ::mount(conf.fileName().toLocal8Bit().constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

const char lateResolverChild[] = "--late-resolver-child";

// Run as a child in network and mount namespaces of its own, with a name
// server that answers 3 s late: five clients from addresses without a name
// (127.1.0.1 to .5) send a line each, then one from 127.0.0.1 (named in the
// hosts file) does. Prints how long that last client's line took to be
// shown, then every status and received line.
int runLateResolver(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryFile conf;
    if (!bringLoopbackUp() || !useLocalNameServer(conf)) {
        std::printf("no namespace set up\n");
        return 3;
    }
    const LateNameServer server(3s);
    if (!server.ok())
        return 4;
    net::Start();
    Targets t;
    const int listenSocket = MakeListenSocket(0);
    if (listenSocket == -1)
        return 5;
    WorkerThread::Start<TWaitClientThread>(listenSocket);
    const int port = localPort(listenSocket);
    std::vector<Fd> clients;
    for (int k = 1; k <= 5; ++k) {
        clients.push_back(connectClient(port, QString("127.1.0.%1").arg(k).toLatin1().constData()));
        sendAll(clients.back().get(), "unnamed " + std::to_string(k) + "\n");
    }
    QElapsedTimer clock;
    clock.start();
    clients.push_back(connectClient(port));
    sendAll(clients.back().get(), "named\n");
    const auto shown = [&](const QString &text) {
        for (const QString &l : lines(&t.recv))
            if (l.endsWith(" : " + text))
                return true;
        return false;
    };
    if (!waitFor([&] { return shown("named"); }, 30000))
        return 6;
    std::printf("named shown after %lld ms\n", clock.elapsed());
    if (!waitFor([&] { return lines(&t.recv).size() == 6 && lines(&t.status).filter("comm socket no=").size() == 6; },
                 30000))
        return 7;
    for (const QString &l : lines(&t.status))
        std::printf("status: %s\n", l.toUtf8().constData());
    for (const QString &l : lines(&t.recv))
        std::printf("recv: %s\n", l.toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(0);  // the resolver's lookups are still out: nothing to wait for
}

}  // namespace

class TestLookup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void slowNameHoldsUpOnlyItsOwnClient();
    void acceptLinesStayTogether();
    void clientGoneDuringItsLookup_data();
    void clientGoneDuringItsLookup();
    void lateNameServerHoldsUpNoOtherClient();
};

void TestLookup::initTestCase()
{
    net::Start();
}

// One client's name is slow (3 s): the next client is accepted, listed,
// named and served meanwhile; the slow one is shown by its address once the
// bound has passed, and its line, which waited in the socket, comes then.
void TestLookup::slowNameHoldsUpOnlyItsOwnClient()
{
    const NameService names({{"127.1.0.1", {"slow.example", 3000ms}}, {"127.0.0.1", {"quick.example", 0ms}}});
    Server s;
    QElapsedTimer sinceSlow;
    sinceSlow.start();
    Fd slow = connectClient(s.port, "127.1.0.1");
    QVERIFY(sendAll(slow.get(), "from the slow one\n"));
    Fd quick = connectClient(s.port);
    QVERIFY(sendAll(quick.get(), "from the quick one\n"));

    const int q = acceptedSocket(s.status, localPort(quick.get()));
    QVERIFY(q != -1);
    WAIT_COMPARE(lines(&s.recv).contains(QString("%1 : from the quick one").arg(q, 4)), true, 20000);
    QVERIFY(lines(&s.status).contains(established("quick.example", localPort(quick.get()))));
    // All this while the slow one waited for its name.
    QCOMPARE(socketOf(s.status, localPort(slow.get())), -1);
    QCOMPARE(lines(&s.recv).size(), 1);
    QCOMPARE(s.combo.count(), 2);  // listed at once, all the same

    const int n = acceptedSocket(s.status, localPort(slow.get()));
    QVERIFY(n != -1);
    QVERIFY(sinceSlow.elapsed() >= 2000);
    QVERIFY(lines(&s.status).contains(established("127.1.0.1", localPort(slow.get()))));
    WAIT_COMPARE(lines(&s.recv).contains(QString("%1 : from the slow one").arg(n, 4)), true, 20000);
    QCOMPARE(acceptBlocks(lines(&s.status)).size(), size_t(2));
}

// Many clients whose names all come at one moment: each one's three accept
// lines still come together, in order, with its own socket number.
void TestLookup::acceptLinesStayTogether()
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    const auto gate = std::make_shared<Gate>();
    net::SetNameLookupForTesting([gate](const std::string &address) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait_for(lock, 10s, [&] { return gate->open; });
        return "host-" + address;
    });
    const auto restore = qScopeGuard([] { net::SetNameLookupForTesting({}); });
    Server s;
    constexpr int clients = 16;
    std::vector<Fd> fds;
    for (int k = 1; k <= clients; ++k)
        fds.push_back(connectClient(s.port, QString("127.2.0.%1").arg(k).toLatin1().constData()));
    WAIT_COMPARE(s.combo.count(), clients, 20000);
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();

    QVERIFY(waitFor([&] { return lines(&s.status).filter("comm socket no=").size() == clients; }));
    const std::map<int, int> sockets = acceptBlocks(lines(&s.status));
    QCOMPARE(sockets.size(), size_t(clients));
    std::set<QString> numbers;
    for (const Fd &c : fds) {
        const auto it = sockets.find(localPort(c.get()));
        QVERIFY(it != sockets.end());
        numbers.insert(QString::number(it->second));
    }
    std::set<QString> listed;
    for (int i = 0; i < s.combo.count(); ++i)
        listed.insert(s.combo.itemText(i));
    QCOMPARE(numbers, listed);
}

// A connection that ends while its name is looked up: its accept lines still
// come, then its closed line; its entry goes, and what the client sent
// before it left is shown.
void TestLookup::clientGoneDuringItsLookup_data()
{
    QTest::addColumn<bool>("fromWindow");  // ended by the operator, or the client closes
    QTest::addColumn<int>("closedLines");  // the operator's disconnect writes one of its own
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("client closes after a line") << false << 1 << QStringList{"last words"};
    QTest::newRow("ended from the window") << true << 2 << QStringList{};
}

void TestLookup::clientGoneDuringItsLookup()
{
    QFETCH(bool, fromWindow);
    QFETCH(int, closedLines);
    QFETCH(QStringList, texts);
    const NameService names({{"127.1.0.2", {"late.example", 3000ms}}});
    Server s;
    Fd client = connectClient(s.port, "127.1.0.2");
    const int port = localPort(client.get());
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = s.combo.itemText(0).toInt();
    QCOMPARE(socketOf(s.status, port), -1);  // its name is still being looked up
    if (fromWindow) {
        // What the disconnect command does, on the window's thread.
        display::AppendLine(StatusMemo, closedLine(n).toStdString());
        QVERIFY(net::EndConnection(n));
    } else {
        QVERIFY(sendAll(client.get(), "last words\n"));
        client.reset();
    }
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    // The number is released just after its entry has gone.
    QVERIFY(waitFor([&] { return !net::IsConnection(n); }));

    const QStringList all = lines(&s.status);
    const qsizetype at = all.indexOf(established("127.1.0.2", port));
    QVERIFY2(at != -1, qPrintable(all.join('\n')));
    const std::map<int, int> blocks = acceptBlocks(all);
    QCOMPARE(blocks.count(port), size_t(1));
    QCOMPARE(blocks.at(port), n);
    QCOMPARE(all.count(closedLine(n)), closedLines);
    QVERIFY(all.lastIndexOf(closedLine(n)) > at + 1);
    QStringList shown;
    for (const QString &l : lines(&s.recv))
        shown << l.mid(7);  // after "%4d : "
    QCOMPARE(shown, texts);
    QCOMPARE(s.count(defect), 0);
}

// The system's resolver, asking a name server that answers 3 s late, in
// namespaces of a child's own: the client named in the hosts file, which
// came after five unnamed ones, is shown first; the others by address.
void TestLookup::lateNameServerHoldsUpNoOtherClient()
{
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        QSKIP("no unshare(1) here");
    Child probe(unshare.toStdString(), {"--net", "--mount", "true"});
    if (!probe.waitForEnd(10000) || probe.exitCode() != 0)
        QSKIP("this process may not make network and mount namespaces");

    Child child(unshare.toStdString(), {"--net", "--mount", Child::thisProgram(), lateResolverChild},
                {{"QT_QPA_PLATFORM=offscreen"}, true});
    QVERIFY(child.waitForEnd(90000));
    const QString out = QString::fromUtf8(child.output());
    QVERIFY2(child.exitCode() == 0, qPrintable(out + child.errors()));
    const QStringList outLines = out.split('\n');
    qInfo("%s", qPrintable(outLines.first()));

    QStringList status;
    QStringList recv;
    for (const QString &l : outLines) {
        if (l.startsWith("status: "))
            status << l.mid(8);
        else if (l.startsWith("recv: "))
            recv << l.mid(6);
    }
    static const QRegularExpression host("^connection is established from client=(\\S+) port=\\d+$");
    QStringList hosts;
    for (const QString &l : status)
        if (const auto m = host.match(l); m.hasMatch())
            hosts << m.captured(1);
    QCOMPARE(hosts.value(0), QString("localhost"));
    hosts.removeFirst();
    hosts.sort();
    QCOMPARE(hosts, (QStringList{"127.1.0.1", "127.1.0.2", "127.1.0.3", "127.1.0.4", "127.1.0.5"}));
    QCOMPARE(acceptBlocks(status).size(), size_t(6));
    QStringList texts;
    for (const QString &l : recv)
        texts << l.mid(7);
    texts.sort();
    QCOMPARE(texts, (QStringList{"named", "unnamed 1", "unnamed 2", "unnamed 3", "unnamed 4", "unnamed 5"}));
}

const ChildRole roles[] = {{lateResolverChild, 0, runLateResolver}};

int main(int argc, char **argv)
{
    return RunSuite<TestLookup>(argc, argv, roles);
}
#include "tst_lookup.moc"
