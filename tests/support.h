#pragma once
// Small helpers the tests share: real loopback sockets and the logs' lines.

#include "display.h"
#include "displaytesting.h"
#include "logview.h"
#include "showntext.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace support {

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset()
    {
        if (fd_ != -1)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The port of the address that `get` (getsockname or getpeername) gives for
// `fd`, IPv4 or IPv6; -1 when it gives none.
inline int portOf(int fd, int (*get)(int, sockaddr *, socklen_t *))
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (get(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return -1;
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
}

inline int localPort(int fd)
{
    return portOf(fd, ::getsockname);
}

inline int peerPort(int fd)
{
    return portOf(fd, ::getpeername);
}

// `address` (text, or the loopback address when null) and `port` in a socket
// address of `family`; its length is returned.
inline socklen_t socketAddress(int family, const char *address, int port, sockaddr_storage &out)
{
    out = sockaddr_storage{};
    out.ss_family = sa_family_t(family);
    if (family == AF_INET6) {
        auto &a = reinterpret_cast<sockaddr_in6 &>(out);
        a.sin6_port = htons(uint16_t(port));
        a.sin6_addr = in6addr_loopback;
        if (address)
            ::inet_pton(AF_INET6, address, &a.sin6_addr);
        return sizeof a;
    }
    auto &a = reinterpret_cast<sockaddr_in &>(out);
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (address)
        ::inet_pton(AF_INET, address, &a.sin_addr);
    return sizeof a;
}

// A blocking TCP client connected to the loopback address of `family`
// (127.0.0.1 or ::1) at `port`, from the address `from`, if given. A
// `receiveBuffer` set here, before connecting, stays that small: such a
// client that stops reading is full after a few kilobytes.
inline Fd connectClient(int port, const char *from = nullptr, int family = AF_INET, int receiveBuffer = 0)
{
    Fd s(::socket(family, SOCK_STREAM, 0));
    if (receiveBuffer > 0)
        ::setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_storage a;
    if (from) {
        const socklen_t length = socketAddress(family, from, 0, a);
        ::bind(s.get(), reinterpret_cast<sockaddr *>(&a), length);
    }
    const socklen_t length = socketAddress(family, nullptr, port, a);
    if (::connect(s.get(), reinterpret_cast<sockaddr *>(&a), length) != 0)
        return Fd();
    return s;
}

// Connects the socket `fd`, made beforehand, to 127.0.0.1:port; false when
// it cannot.
inline bool connectTo(int fd, int port)
{
    sockaddr_storage a;
    const socklen_t length = socketAddress(AF_INET, nullptr, port, a);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&a), length) == 0;
}

// Whether a thread of this process waits in accept(2) on `listenSocket`.
inline bool waitsInAccept(int listenSocket)
{
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile call("/proc/self/task/" + task + "/syscall");
        if (!call.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = call.readAll().split(' ');
        if (fields.size() > 1 && fields[0].toInt() == SYS_accept4 && fields[1].toInt(nullptr, 16) == listenSocket)
            return true;
    }
    return false;
}

// Takes every free descriptor number below `n` with a copy of /dev/null, so
// that the next descriptor this process makes gets the lowest free number
// from `n` on. The numbers are free again when the result goes.
inline std::vector<Fd> holdFreeNumbersBelow(int n)
{
    std::vector<Fd> held;
    held.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));  // itself the lowest free number
    const int devnull = held.front().get();
    for (int fd = 0; fd < n; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && ::dup3(devnull, fd, O_CLOEXEC) == fd)
            held.emplace_back(fd);
    return held;
}

// Two ends of one loopback TCP connection, made without the server's routines.
struct TcpPair {
    Fd client;
    Fd server;
};

inline TcpPair makeTcpPair()
{
    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_storage a;
    const socklen_t length = socketAddress(AF_INET, nullptr, 0, a);
    ::bind(listener.get(), reinterpret_cast<sockaddr *>(&a), length);
    ::listen(listener.get(), 1);
    TcpPair pair;
    pair.client = connectClient(localPort(listener.get()));
    pair.server = Fd(::accept(listener.get(), nullptr, nullptr));
    return pair;
}

inline bool sendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads until `count` bytes have come, the peer closes, or `ms` pass.
inline std::string receiveBytes(int fd, size_t count, int ms = 5000)
{
    std::string out;
    QElapsedTimer timer;
    timer.start();
    while (out.size() < count) {
        const int left = ms - int(timer.elapsed());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            break;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, count - out.size()), 0);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

// The most that a socket's send buffer grows to on this system.
inline long sendBufferMax()
{
    long least = 0, initial = 0, most = 0;
    std::ifstream("/proc/sys/net/ipv4/tcp_wmem") >> least >> initial >> most;
    return most;
}

// Line `k` of a numbered series of `size` bytes (at least 5): a line cut,
// lost, repeated or moved shows. Words of seven letters, as a log wraps
// text without spaces far more slowly.
inline std::string numberedLine(int k, size_t size)
{
    char number[16];
    std::snprintf(number, sizeof number, "%05d", k % 100000);
    std::string line(number);
    for (size_t i = 5; i < size; ++i)
        line += i % 8 == 7 ? ' ' : char('a' + k % 26);
    return line;
}

// Whether nothing at all is waiting to be read on `fd`.
inline bool nothingWaiting(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// While it lives, the process has no room for another thread's stack: the
// address-space limit is set just above what is in use. Memory for other
// things comes from the heap, which is grown first and kept. Works only
// while no thread has ended: the C library keeps the stacks of ended
// threads for new ones.
class NoRoomForThreads {
public:
    NoRoomForThreads()
    {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);  // big blocks from the heap too (32 MiB is the most)
        ::mallopt(M_TRIM_THRESHOLD, 256 << 20);  // and the heap not given back
        ::free(::malloc(16 << 20));
        ::getrlimit(RLIMIT_AS, &saved_);
        QFile status("/proc/self/status");
        status.open(QIODevice::ReadOnly);
        long vmKiB = 0;
        for (const QByteArray &l : status.readAll().split('\n'))
            if (l.startsWith("VmSize:"))
                vmKiB = l.mid(7).trimmed().split(' ').first().toLong();
        rlimit tight = saved_;
        tight.rlim_cur = rlim_t(vmKiB + 128) * 1024;
        set_ = ::setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~NoRoomForThreads() { ::setrlimit(RLIMIT_AS, &saved_); }
    NoRoomForThreads(const NoRoomForThreads &) = delete;
    NoRoomForThreads &operator=(const NoRoomForThreads &) = delete;
    bool set() const { return set_; }

private:
    rlimit saved_{};
    bool set_ = false;
};

// Runs the window's event loop until `done()` holds or `ms` pass. Unlike
// QTRY_*, which sleeps between rounds of events, this serves every display
// operation the moment it is posted, as the running program does.
template <class Predicate>
bool waitFor(Predicate done, int ms = 20000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Whether the peer has closed (or reset) the connection; reads and drops
// whatever came before that, without waiting.
inline bool peerEnded(int fd)
{
    for (;;) {
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
}

// Whether the peer closes the connection within `ms`, serving the display meanwhile.
inline bool seesEnd(int fd, int ms = 5000)
{
    return waitFor([fd] { return peerEnded(fd); }, ms);
}

// Waits (serving the display) until the two are equal, then compares them.
#define WAIT_COMPARE(actual, expected, ms)                   \
    do {                                                     \
        support::waitFor([&] { return (actual) == (expected); }, ms); \
        QCOMPARE(actual, expected);                          \
    } while (false)

// A text box's lines as it holds them.
inline QStringList lines(const QPlainTextEdit *log)
{
    return display::StatusLines(log);
}

// The received-text log's lines as shown, read through the view's own API.
inline QStringList lines(const LogView *log)
{
    QStringList out;
    for (qsizetype i = 0; i < log->lineCount(); ++i)
        out << text::ShownText(log->line(i));
    return out;
}

// A real log that can be told to run out of memory: while it fails, every
// line that goes into it throws std::bad_alloc from its text layout, as it
// would from a log that has outgrown the memory.
class FallibleLog : public QPlainTextEdit {
public:
    FallibleLog()
    {
        auto *doc = new QTextDocument(this);
        doc->setDocumentLayout(layout_ = new Layout(doc));
        setDocument(doc);
    }
    void setFailing(bool failing) { layout_->failing = failing; }

private:
    struct Layout : QPlainTextDocumentLayout {
        using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
        void documentChanged(int from, int removed, int added) override
        {
            if (failing)
                throw std::bad_alloc();
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
        }
        bool failing = false;
    };
    Layout *layout_;
};

// Real controls for the display targets, bound for the length of a test.
struct Targets {
    Targets()
    {
        combo.setEditable(true);
        display::Bind(&status, &recv, &combo);
    }
    ~Targets() { display::BeginClosing(); }
    FallibleLog status;
    LogView recv;
    QComboBox combo;
};

const QString defect = QStringLiteral("プログラムにバグがあります。チェックしてください。");

inline int count(QPlainTextEdit &log, const QString &line)
{
    return int(lines(&log).count(line));
}

inline QString closedLine(int socket)
{
    return QString("connection of socket %1 is closed").arg(socket);
}

// The socket number the server gave the client whose local port is `clientPort`:
// the first "comm socket no=" after its "established" line (a connection
// thread's line may come in between); -1 when there is none yet.
inline int socketOf(QPlainTextEdit &status, int clientPort)
{
    const QStringList all = lines(&status);
    const QString established = QString(" port=%1").arg(clientPort);
    for (qsizetype at = 0; at < all.size(); ++at) {
        if (!all[at].startsWith("connection is established from client=") || !all[at].endsWith(established))
            continue;
        for (qsizetype next = at + 1; next < all.size(); ++next)
            if (all[next].startsWith("comm socket no="))
                return all[next].mid(qsizetype(std::strlen("comm socket no="))).toInt();
    }
    return -1;
}

// The texts the received-text log shows, without their "%4d : " tags, sorted.
inline QStringList sortedTexts(const LogView &recv)
{
    QStringList texts;
    for (const QString &l : lines(&recv))
        texts << l.section(" : ", 1);
    texts.sort();
    return texts;
}

}  // namespace support

#if __has_include("Unit2.h")  // for the suites that link the workers
#include "Unit2.h"
#include "net.h"

#include <QtTest>

namespace support {

// Bound controls and a running listener on a free port (more on request).
// At the end every listener is made to fail, which ends every connection,
// and the fixture waits until all of them have tidied up, so nothing spills
// into the next test.
struct Server : Targets {
    Server()
    {
        port = localPort(addListener());
        listenSocket = listenSockets.front();
    }
    ~Server()
    {
        for (int l : listenSockets)
            ::shutdown(l, SHUT_RDWR);
        QVERIFY(waitFor([&] {
            return net::ConnectionCount() == 0 && count("accept error") == int(listenSockets.size()) &&
                   combo.count() == 0;
        }));
        QCOMPARE(count(defect), 0);
    }
    // One more listening socket with its listener; returns the socket.
    int addListener()
    {
        listenSockets.push_back(MakeListenSocket(0));
        WorkerThread::Start<TWaitClientThread>(listenSockets.back());
        return listenSockets.back();
    }
    int count(const QString &line) { return support::count(status, line); }
    std::vector<int> listenSockets;  // each with a listener, or to have one
    int listenSocket;  // the first
    int port;          // of the first
};

}  // namespace support
#endif
