// MakeListenSocket and CloseListenSocket: a listening socket and its use of
// the socket layer.

#include "net.h"
#include "nettesting.h"

#include "address.h"
#include "descriptor.h"
#include "listeners.h"
#include "tlslisteners.h"
#include "uses.h"

#include "display.h"
#include "format.h"
#include "tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

using display::AppendLine;
using text::Format;
using namespace net::internal;

namespace {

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
    return net::MakeListenSocket(port, nullptr);
}

int net::MakeListenSocket(int port, std::shared_ptr<const tls::Context> tls)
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
    // The port as it is, not as typed: 70000 is 4464, and 0 the system's pick.
    AppendLine(StatusMemo, Format("listen socket %d listens on port %u", s.get(), boundPort(s.get())));
    // In the words of `openssl x509 -fingerprint -sha256`, for a client to
    // compare with the certificate it pins.
    if (tls)
        AppendLine(StatusMemo, Format("listen socket %d speaks TLS: sha256 Fingerprint=%s", s.get(),
                                      tls::Fingerprint(*tls).c_str()));
    listenWith(s.get(), std::move(tls));
    addListener(s.get());
    return s.release();
}

void net::CloseListenSocket(int listenSocket)
{
    removeListener(listenSocket);
    forgetListener(listenSocket);
    ::close(listenSocket);
    endUse();
}

void net::SetIPv6ForTesting(bool on)
{
    ipv6Off = !on;
}
