#include "transport.h"

#include "session.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace net::internal {

ssize_t receiveOn(Transport t, char *into, size_t length, int flags)
{
    if (t.tls)
        return t.tls->Receive(into, length, flags);
    for (;;) {
        const ssize_t r = ::recv(t.fd, into, length, flags);
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

ssize_t sendOn(Transport t, const char *from, size_t length)
{
    if (t.tls)
        return t.tls->Send(from, length);
    ssize_t sent;
    do
        sent = ::send(t.fd, from, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

bool readableWithin(Transport t, int ms)
{
    // Text a TLS record brought beyond what the last receive took is in the
    // session, not the socket.
    if (t.tls && t.tls->Pending())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{t.fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r != -1 || errno != EINTR)
            return r != 0;  // a failure is for the receive to meet
    }
}

int pollableFd(Transport t)
{
    return t.tls && !t.tls->Ready() ? -1 : t.fd;
}

}  // namespace net::internal
