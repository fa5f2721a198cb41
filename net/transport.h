#pragma once
// How a connection's bytes go in and out: recv(2) and send(2) on its socket,
// or, for a client of a TLS listener, its TLS session on that socket. One
// branch a call; the plain path is the system call it always was. Private
// to net/.

#include <sys/types.h>

namespace tls {
class Session;
}

namespace net::internal {

struct Transport {
    int fd;
    tls::Session *tls = nullptr;  // the connection's, which outlives every call made with it
};

// As recv(2) with `flags` (MSG_PEEK, MSG_DONTWAIT, MSG_WAITALL), retried on
// EINTR. For the connection's own thread.
ssize_t receiveOn(Transport t, char *into, size_t length, int flags);

// As send(2) with MSG_DONTWAIT and MSG_NOSIGNAL, retried on EINTR. Before a
// TLS session's handshake has finished it takes nothing (EAGAIN). Thread
// safe.
ssize_t sendOn(Transport t, const char *from, size_t length);

// Whether bytes, or the stream's end, come within `ms`.
bool readableWithin(Transport t, int ms);

// The descriptor for the sender to poll for room: none (-1) while a TLS
// handshake goes on, as there is nothing it may write yet (the handshake's
// end wakes it, see handshake.cpp).
int pollableFd(Transport t);

}  // namespace net::internal
