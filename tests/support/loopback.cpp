/*
 * Makes and inspects TCP sockets on the loopback address. Clients connect through connectWithin(),
 * which can limit the wait by making the socket non-blocking for that time, with addresses filled
 * in by socketAddress(). New sockets are held by Fd, so every return closes those not handed to
 * the caller.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace support {

namespace {

// `get` is getsockname or getpeername, which share one signature. The storage holds either family,
// and the family found decides where the port is read; a failing call, such as getpeername on an
// unconnected socket, gives -1.
int portOf(int fd, int (*get)(int, sockaddr *, socklen_t *))
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (get(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return -1;
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
}

// Connects `fd` to `a`, giving up after `ms` (-1: never); errno says why
// not. The socket is blocking again afterwards either way: the callers
// write and read in plain blocking calls.
bool connectWithin(int fd, const sockaddr_storage &a, socklen_t length, int ms)
{
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&a), length) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int r;
            do
                r = ::poll(&p, 1, ms);
            while (r == -1 && errno == EINTR);
            socklen_t len = sizeof error;
            // The socket turns writable when the attempt fails too, so SO_ERROR tells the outcome:
            // 0 when connected, otherwise the reason.
            if (r == 1)
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            else
                error = ETIMEDOUT;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    // Set last, because the fcntl call above could overwrite it.
    errno = error;
    return error == 0;
}

}  // namespace

int localPort(int fd)
{
    return portOf(fd, ::getsockname);
}

int peerPort(int fd)
{
    return portOf(fd, ::getpeername);
}

int familyOf(int fd)
{
    // Zeroed, so a failed call gives AF_UNSPEC.
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return a.ss_family;
}

socklen_t socketAddress(int family, const char *address, int port, sockaddr_storage &out)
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

Fd connectClient(int port, const char *from, int family, int receiveBuffer, int ms)
{
    // Close-on-exec: a process the caller starts must not keep its clients open.
    Fd s(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.get() == -1)
        return s;
    if (receiveBuffer > 0)
        ::setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_storage a;
    if (from) {
        // Port 0 fixes the client's address but lets the system choose its port.
        const socklen_t length = socketAddress(family, from, 0, a);
        ::bind(s.get(), reinterpret_cast<sockaddr *>(&a), length);
    }
    const socklen_t length = socketAddress(family, nullptr, port, a);
    if (!connectWithin(s.get(), a, length, ms)) {
        // Closing may change errno, so the reason for the failure is put back afterwards.
        const int error = errno;
        s.reset();
        errno = error;
    }
    return s;
}

bool connectTo(int fd, int port)
{
    sockaddr_storage a;
    const socklen_t length = socketAddress(AF_INET, nullptr, port, a);
    // Waits without limit; `fd` stays open and the caller's even on failure.
    return connectWithin(fd, a, length, -1);
}

int freePort()
{
    Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::bind(probe.get(), reinterpret_cast<sockaddr *>(&a), sizeof a);
    // Binding to port 0 made the system pick a port. It is read before `probe` closes and lets it
    // go, so another process may take it before the caller does.
    return localPort(probe.get());
}

TcpPair makeTcpPair()
{
    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_storage a;
    const socklen_t length = socketAddress(AF_INET, nullptr, 0, a);
    ::bind(listener.get(), reinterpret_cast<sockaddr *>(&a), length);
    ::listen(listener.get(), 1);
    TcpPair pair;
    // Connecting before accept() works in one thread: the system completes the handshake for a
    // listening socket and queues the connection. Closing the listener on return leaves both ends
    // open.
    pair.client = connectClient(localPort(listener.get()));
    pair.server = Fd(::accept(listener.get(), nullptr, nullptr));
    return pair;
}

}  // namespace support
