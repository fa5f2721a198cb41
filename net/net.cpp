#include "net.h"

#include "display.h"
#include "format.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

using display::AppendLine;
using text::Format;

namespace {

// What one connection may have queued beyond what its socket holds: a client
// that never reads costs at most this much memory.
constexpr size_t queueLimit = size_t(16) << 20;

// An accepted connection. The descriptor is closed when the last holder lets
// go: normally the connection's own thread in CloseConnection, or the sender
// while it waits on the socket, which lets go as soon as it is woken. Until
// then the number cannot be handed out to anyone else.
struct Connection {
    explicit Connection(int descriptor) : fd(descriptor) {}
    ~Connection() { ::close(fd); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const int fd;
    // The rest is guarded by the registry's mutex.
    bool ended = false;  // shut down
    // Lines on their way out, oldest first; the socket has taken `sentOfFront`
    // bytes of the first. `queued` counts the bytes it has not taken.
    std::deque<std::string> outgoing;
    size_t sentOfFront = 0;
    size_t queued = 0;
};

struct Registry {
    Registry() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    std::mutex mutex;
    std::unordered_map<int, std::shared_ptr<Connection>> live;
    std::vector<std::shared_ptr<Connection>> sending;  // those with bytes queued
    int uses = 0;  // open uses of the socket layer
    const int wake;  // tells the sender that `sending` has changed
};

[[noreturn]] void sendForEver(Registry &r);

// Lives for ever, and so does its sender: connection threads may still be in
// here while the process exits, and nothing waits for the sender at exit.
Registry &registry()
{
    static auto *r = [] {
        auto *made = new Registry;
        std::thread(sendForEver, std::ref(*made)).detach();
        return made;
    }();
    return *r;
}

// The rest of this group must hold the registry's mutex.

void wakeSender()
{
    ::eventfd_write(registry().wake, 1);
}

void stopSendingLocked(Connection &c)
{
    std::erase_if(registry().sending, [&c](const auto &held) { return held.get() == &c; });
}

// The lines not yet taken go nowhere, now or later.
void dropQueueLocked(Connection &c)
{
    if (c.outgoing.empty())
        return;
    c.outgoing.clear();
    c.sentOfFront = 0;
    c.queued = 0;
    stopSendingLocked(c);
    wakeSender();  // so that it lets go of the connection
}

void endLocked(Connection &c)
{
    c.ended = true;
    dropQueueLocked(c);
    ::shutdown(c.fd, SHUT_RDWR);
}

// Gives the socket what it takes of the connection's lines without waiting,
// one send(2) at a time, so that nobody waits long for the mutex.
void flush(Registry &r, Connection &c)
{
    for (;;) {
        std::lock_guard lock(r.mutex);
        if (c.outgoing.empty())
            return;
        const std::string &line = c.outgoing.front();
        const ssize_t sent =
            ::send(c.fd, line.data() + c.sentOfFront, line.size() - c.sentOfFront, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // A peer that has gone takes nothing more; MSG_NOSIGNAL keeps it
            // from ending the program.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                dropQueueLocked(c);
            return;
        }
        c.sentOfFront += size_t(sent);
        c.queued -= size_t(sent);
        if (c.sentOfFront == line.size()) {
            c.outgoing.pop_front();
            c.sentOfFront = 0;
        }
        if (c.outgoing.empty()) {
            stopSendingLocked(c);
            return;
        }
    }
}

// The one thread that writes to every connection: it waits until a socket
// with lines queued has room, or until it is told of new lines.
[[noreturn]] void sendForEver(Registry &r)
{
    std::vector<std::shared_ptr<Connection>> watched;
    std::vector<pollfd> polled;
    for (;;) {
        try {
            std::lock_guard lock(r.mutex);
            watched = r.sending;
            polled.assign(1, pollfd{r.wake, POLLIN, 0});
            for (const auto &c : watched)
                polled.push_back(pollfd{c->fd, POLLOUT, 0});
        } catch (const std::bad_alloc &) {
            // Memory runs short for the moment: every connection's sends
            // wait and try again, rather than the whole program ending here.
            watched.clear();
            ::poll(nullptr, 0, 10);
            continue;
        }
        if (::poll(polled.data(), polled.size(), -1) > 0) {
            eventfd_t told;
            ::eventfd_read(r.wake, &told);
            for (size_t i = 0; i < watched.size(); ++i)
                if (polled[i + 1].revents != 0)
                    flush(r, *watched[i]);
        }
        watched.clear();  // a connection closed meanwhile closes its descriptor here
    }
}

void startUse()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    ++r.uses;
}

// Ending the last use ends every connection, as the socket layer's clean-up
// did on the platform this server comes from.
void endUse()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (r.uses > 0 && --r.uses == 0)
        for (auto &[fd, c] : r.live)
            endLocked(*c);
}

// A descriptor owned by this scope until released: the listening socket
// while it is being made.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ != -1)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// An accepted connection until AcceptClient hands it on: if the logging
// throws before that (no memory, say), the connection is released rather
// than left for nobody to serve.
struct Unclaimed {
    int socket;
    ~Unclaimed()
    {
        if (socket != -1)
            net::CloseConnection(socket);
    }
};

// Failures of accept(2) that belong to one pending connection, not to the
// listening socket: retry them, or one client's reset would end them all.
bool isTransientAcceptError(int error)
{
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

// Failures of accept(2) that say the process or the system is out of
// descriptors or memory at this moment. The listening socket is sound; the
// client waiting in its backlog would wait there until one came free.
bool isShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// One descriptor kept in reserve for the moment the process runs out. Taken
// when the program loads, before any listener, and shared by all of them.
struct Spare {
    std::mutex mutex;
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
};

Spare &spare()
{
    static auto *s = new Spare;  // lives for ever, as the listeners may
    return *s;
}

[[maybe_unused]] const Spare &spareAtLoad = spare();

enum class Refusal { Refused, NotNeeded, NoSpare, ListenerFailed };

// Lets the spare go, so that the client waiting first is accepted and closed
// at once (it learns at once that it was refused, and the backlog does not
// fill), then takes the spare again. Not needed when a descriptor has come
// free meanwhile: the listener's own accept takes it.
Refusal refuseWaitingClient(int listenSocket)
{
    Spare &sp = spare();
    std::lock_guard lock(sp.mutex);
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe != -1) {
        if (sp.fd == -1)
            sp.fd = probe;
        else
            ::close(probe);
        return Refusal::NotNeeded;
    }
    if (sp.fd == -1)
        return Refusal::NoSpare;
    ::close(sp.fd);
    const int s = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    const int error = errno;
    if (s != -1)
        ::close(s);
    sp.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (s != -1)
        return Refusal::Refused;
    return isShortage(error) || isTransientAcceptError(error) ? Refusal::NoSpare : Refusal::ListenerFailed;
}

// At the limit accept(2) fails at once, whether a client waits or not: waits
// up to 100 ms for a client to wait, and refuses it if there is still no
// descriptor to serve it with. Returns true when the listener is to try
// again, which serves clients as soon as a descriptor has come free (without
// a spare it waits first, rather than spinning), and false when the
// listening socket itself has failed.
bool waitOutShortage(int listenSocket, int error)
{
    pollfd waiting{listenSocket, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 100);
    if (ready > 0 && (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return false;
    if (ready <= 0)
        return true;
    switch (refuseWaitingClient(listenSocket)) {
    case Refusal::Refused:
        AppendLine(StatusMemo, Format("accept error: %s, connection refused",
                                      error == EMFILE || error == ENFILE ? "too many open files" : "out of memory"));
        return true;
    case Refusal::NotNeeded:
        return true;
    case Refusal::NoSpare:
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
    case Refusal::ListenerFailed:
        break;
    }
    return false;
}

// A v4-mapped peer of the dual-stack listener as the IPv4 address it is, so
// that its name is looked up as such: 127.0.0.1 is "localhost" in every
// hosts file, ::ffff:127.0.0.1 in none.
sockaddr_storage unmapped(const sockaddr_storage &peer)
{
    const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(peer);
    if (peer.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
        return peer;
    sockaddr_storage result{};
    auto &v4 = reinterpret_cast<sockaddr_in &>(result);
    v4.sin_family = AF_INET;
    v4.sin_port = v6.sin6_port;
    std::memcpy(&v4.sin_addr, &v6.sin6_addr.s6_addr[12], sizeof v4.sin_addr);
    return result;
}

socklen_t lengthOf(const sockaddr_storage &address)
{
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

unsigned portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
}

std::string hostName(const sockaddr_storage &peer)
{
    const sockaddr_storage address = unmapped(peer);
    char host[NI_MAXHOST];
    // getnameinfo, unlike gethostbyaddr, keeps no shared buffer: several
    // listeners may look up at once.
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), lengthOf(address), host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return "unknown";
    return host;
}

// Whether `socket` is a connection of ours that has been ended. A shutdown
// wakes a waiting receive, but bytes that had already arrived stay readable
// after it: without this, the lines a client sent before the disconnect (a
// whole receive buffer of them) would still be shown after it.
bool isEnded(int socket)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(socket);
    return it != r.live.end() && it->second->ended;
}

ssize_t receive(int socket, char *into, size_t length, int flags)
{
    for (;;) {
        const ssize_t r = ::recv(socket, into, length, flags);
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

// Set by tests only (net::SetIPv6ForTesting), to take the path of a system
// without IPv6.
std::atomic<bool> ipv6Off{false};

// A socket bound to every local address of `family` at `port`, or -1 with
// the status line to write and the errno that made it fail.
struct Bound {
    int fd;
    const char *failure;
    int error;
};

Bound bindAll(int family, uint16_t port)
{
    Descriptor s(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.get() == -1)
        return {-1, "socket error", errno};
    // Lets a restarted server listen again while connections of its last run
    // linger in TIME_WAIT, as the original platform allows by default; a port
    // that something is listening on still gives "bind error".
    const int on = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    sockaddr_storage address{};
    if (family == AF_INET6) {
        // IPv4 clients too, as v4-mapped peers; the system's default for
        // this may be either.
        const int off = 0;
        ::setsockopt(s.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto &a = reinterpret_cast<sockaddr_in6 &>(address);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr = in6addr_any;
    } else {
        auto &a = reinterpret_cast<sockaddr_in &>(address);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (::bind(s.get(), reinterpret_cast<sockaddr *>(&address), lengthOf(address)) != 0)
        return {-1, "bind error", errno};
    return {s.release(), nullptr, 0};
}

// A kernel built without IPv6 makes no such sockets (socket fails); one
// with IPv6 switched off may make them but have no address to bind them to.
bool hasNoIPv6(const Bound &b)
{
    return b.error == EAFNOSUPPORT || b.error == EADDRNOTAVAIL;
}

}  // namespace

int MakeListenSocket(int port)
{
    startUse();
    const auto p = static_cast<uint16_t>(port);
    Bound b = ipv6Off ? Bound{-1, "socket error", EAFNOSUPPORT} : bindAll(AF_INET6, p);
    if (b.fd == -1 && hasNoIPv6(b))
        b = bindAll(AF_INET, p);
    Descriptor s(b.fd);
    if (s.get() == -1) {
        AppendLine(StatusMemo, b.failure);
        endUse();
        return -1;
    }
    // The system's largest backlog: a burst of clients beyond a handful would
    // otherwise have its handshakes dropped and wait seconds for retries.
    if (::listen(s.get(), SOMAXCONN) == -1) {
        AppendLine(StatusMemo, "listen error");
        endUse();
        return -1;
    }
    AppendLine(StatusMemo, Format("listen socket %d is made.", s.get()));
    return s.release();
}

int AcceptClient(int listenSocket)
{
    sockaddr_storage peer{};
    int s;
    for (;;) {
        socklen_t length = sizeof peer;
        s = ::accept4(listenSocket, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (s != -1)
            break;
        const int error = errno;
        if (!(isShortage(error) ? waitOutShortage(listenSocket, error) : isTransientAcceptError(error)))
            break;
    }
    if (s == -1) {
        AppendLine(StatusMemo, "accept error");
        ::close(listenSocket);
        endUse();
        return -1;
    }
    {
        Descriptor accepted(s);  // until a Connection owns it
        auto c = std::make_shared<Connection>(s);
        accepted.release();
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        if (r.uses == 0)  // the socket layer's last use ended while we accepted
            endLocked(*c);
        r.live[s] = std::move(c);
    }
    Unclaimed unclaimed{s};

    const std::string host = hostName(peer);
    const unsigned peerPort = portOf(peer);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    AppendLine(StatusMemo, Format("============= %02d:%02d:%02d ============", local.tm_hour, local.tm_min, local.tm_sec));
    AppendLine(StatusMemo, Format("connection is established from client=%s port=%d", host.c_str(), int(peerPort)));
    AppendLine(StatusMemo, Format("comm socket no=%d", s));
    unclaimed.socket = -1;
    return s;
}

// Reads what has arrived without taking it (MSG_PEEK), then takes exactly the
// bytes up to and including the first LF, or all of them when there is none.
// The bytes of the next line stay in the socket, as with a read of one byte
// at a time, at a fraction of the system calls.
int ReceiveLine(int socket, char *buffer, int size)
{
    const int limit = size - 1;
    int n = 0;
    while (n < limit) {
        if (isEnded(socket))
            return -1;
        const ssize_t seen = receive(socket, buffer + n, size_t(limit - n), MSG_PEEK);
        if (seen <= 0)
            return -1;
        const void *lf = std::memchr(buffer + n, '\n', size_t(seen));
        const int take = lf ? int(static_cast<const char *>(lf) - (buffer + n)) + 1 : int(seen);
        const ssize_t taken = receive(socket, buffer + n, size_t(take), MSG_WAITALL);
        if (taken != take)
            return -1;
        if (lf) {
            int end = n + take - 1;  // the LF's position
            if (end > 0 && buffer[end - 1] == '\r')
                --end;
            buffer[end] = '\0';
            return n + take;
        }
        n += take;
    }
    buffer[n] = '\0';
    return n;
}

int SendLine(int socket, const char *text)
{
    const size_t length = std::strlen(text);
    if (length > 9998) {
        AppendLine(StatusMemo, "string is too long");
        return -1;
    }
    std::string line(text, length);
    line += "\r\n";
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.live.find(socket);
        if (it == r.live.end() || it->second->ended)
            return 0;
        Connection &c = *it->second;
        if (c.queued + line.size() <= queueLimit) {
            if (c.outgoing.empty()) {
                r.sending.push_back(it->second);
                wakeSender();
            }
            c.queued += line.size();
            c.outgoing.push_back(std::move(line));
            return 0;
        }
    }
    AppendLine(StatusMemo, Format("send buffer of socket %d is full", socket));
    return 0;
}

namespace net {

bool IsConnection(int socket)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.live.count(socket) != 0;
}

bool EndConnection(int socket)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(socket);
    if (it == r.live.end())
        return false;
    endLocked(*it->second);
    return true;
}

void CloseConnection(int socket)
{
    std::shared_ptr<Connection> c;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.live.find(socket);
        if (it == r.live.end())
            return;
        c = std::move(it->second);
        r.live.erase(it);
        dropQueueLocked(*c);
    }
    // c goes here: the descriptor closes now, or when the sender, woken, lets go.
}

size_t QueuedBytes(int socket)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(socket);
    return it == r.live.end() ? 0 : it->second->queued;
}

int OpenUses()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.uses;
}

void CloseListenSocket(int listenSocket)
{
    ::close(listenSocket);
    endUse();
}

int ConnectionCount()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return int(r.live.size());
}

void SetIPv6ForTesting(bool on)
{
    ipv6Off = !on;
}

long RaiseOpenFilesLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return long(limit.rlim_cur);
}

}  // namespace net
