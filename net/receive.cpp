// ReceiveLine: one line from a connection, taken without reading past it.

#include "net.h"

#include "registry.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

using namespace net::internal;

namespace {

// Whether `socket` is a connection of ours that has been ended. A shutdown
// wakes a waiting receive, but bytes that had already arrived stay readable
// after it: without this, the lines a client sent before the disconnect (a
// whole receive buffer of them) would still be shown after it.
bool isEnded(int socket)
{
    return withConnection(socket, [](const auto &c) { return c->ended; }).value_or(false);
}

ssize_t receive(int socket, char *into, size_t length, int flags)
{
    for (;;) {
        const ssize_t r = ::recv(socket, into, length, flags);
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

}  // namespace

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
        if (seen == 0) {
            // The client has ended its side, and may still be reading: the
            // lines already sent to it are its last words from us.
            awaitQueueLeft(socket);
            return -1;
        }
        if (seen < 0)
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
