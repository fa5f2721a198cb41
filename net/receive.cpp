// ReceiveLine and ReceiveLines: a connection's lines, read ahead.

#include "net.h"

#include "linecutter.h"
#include "registry.h"
#include "tally.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

using namespace net::internal;

namespace {

// The most text one line or piece holds in ReceiveLines, as in ReceiveLine
// with a buffer of 1000 bytes.
constexpr size_t pieceBytes = 999;

// `socket` as a connection of ours, or null; `ended` says whether it has
// been ended. A shutdown wakes a waiting receive, but bytes that had already
// arrived stay readable after it (and here, bytes read ahead): without this
// look, the lines a client sent before the disconnect would still be shown
// after it.
std::shared_ptr<Connection> connectionOf(int socket, bool &ended)
{
    std::shared_ptr<Connection> found;
    ended = withConnection(socket, [&](const auto &c) {
                found = c;
                return c->ended;
            }).value_or(true);
    return found;
}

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

std::int64_t wallClockMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The client has ended its side (`got` is 0) and may still be reading: the
// lines already sent to it are its last words from us. Or the socket failed.
int endOfStream(int socket, ssize_t got)
{
    const int error = got < 0 ? errno : 0;
    std::shared_ptr<Tally> tally;
    withConnection(socket, [&tally](const auto &c) { tally = c->tally; });
    if (tally)
        noteStreamEnd(*tally, error);
    if (got == 0) {
        awaitQueueLeft(socket);
        if (tally)
            noteEnding(*tally, net::ConnectionState::peerClosed);
    }
    return -1;
}

// A line taken by the connection's own thread, from its socket's bytes
// (`bytes`, when they were not counted as they were read ahead).
void counted(Connection &c, size_t bytes = 0)
{
    add(c.tally->linesIn, 1);
    add(c.tally->bytesIn, bytes);
}

// For a socket that is no connection of ours (there is nowhere to keep bytes
// read ahead), and for one that has no memory for its buffer: reads what has
// arrived without taking it (MSG_PEEK), then takes exactly the bytes up to
// and including the first LF, or all of them when there is none. The bytes of
// the next line stay in the socket.
int receiveWithoutReadingAhead(int socket, char *buffer, int size)
{
    const int limit = size - 1;
    int n = 0;
    while (n < limit) {
        if (isEnded(socket))
            return -1;
        const ssize_t seen = receive(socket, buffer + n, size_t(limit - n), MSG_PEEK);
        if (seen <= 0)
            return endOfStream(socket, seen);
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

enum class Read { more, end, noBuffer };

// Reads what the socket holds, as much as the connection's buffer has room
// for, in one call. The buffer is made only once bytes have come (a peek of
// one byte waits for them): the thousands of clients that connect and say
// nothing cost none.
Read readAhead(int socket, Connection &c)
{
    if (!c.incoming) {
        char first;
        const ssize_t seen = receive(socket, &first, 1, MSG_PEEK);
        if (seen <= 0) {
            endOfStream(socket, seen);
            return Read::end;
        }
        try {
            c.incoming = std::make_unique<net::LineCutter>();
        } catch (const std::bad_alloc &) {
            return Read::noBuffer;
        }
        if (isEnded(socket))
            return Read::end;
    }
    const std::span<char> room = c.incoming->room();
    const ssize_t got = receive(socket, room.data(), room.size(), 0);
    if (got <= 0) {
        endOfStream(socket, got);
        return Read::end;
    }
    add(c.tally->bytesIn, size_t(got));
    c.incoming->filled(size_t(got), wallClockMs());
    return isEnded(socket) ? Read::end : Read::more;
}

}  // namespace

int ReceiveLine(int socket, char *buffer, int size)
{
    bool ended;
    const std::shared_ptr<Connection> c = connectionOf(socket, ended);
    if (!c)
        return receiveWithoutReadingAhead(socket, buffer, size);
    const size_t limit = std::min(size_t(size - 1), net::LineCutter::capacity - 1);
    for (;;) {
        if (ended)
            return -1;
        if (c->incoming) {
            if (const auto line = c->incoming->next(limit)) {
                std::memcpy(buffer, line->text.data(), line->text.size());
                buffer[line->text.size()] = '\0';
                counted(*c);
                return line->taken;
            }
        }
        switch (readAhead(socket, *c)) {
        case Read::more:
            break;
        case Read::end:
            return -1;
        case Read::noBuffer: {
            const int taken = receiveWithoutReadingAhead(socket, buffer, size);
            if (taken != -1)
                counted(*c, size_t(taken));
            return taken;
        }
        }
        ended = isEnded(socket);
    }
}

namespace net {

bool ReceiveLines(int socket, const LineTaker &take)
{
    bool ended;
    const std::shared_ptr<Connection> c = connectionOf(socket, ended);
    if (ended)
        return false;
    // The lines a ReceiveLine before left held come first.
    bool read = false;
    for (;;) {
        if (c->incoming) {
            while (const auto line = c->incoming->next(pieceBytes)) {
                counted(*c);
                take(*line);
                read = true;
            }
        }
        if (read)
            return true;
        switch (readAhead(socket, *c)) {
        case Read::more:
            read = true;  // the lines it brought, or a part of one
            break;
        case Read::end:
            return false;
        case Read::noBuffer: {
            char text[pieceBytes + 1];
            const int taken = receiveWithoutReadingAhead(socket, text, sizeof text);
            if (taken == -1)
                return false;
            counted(*c, size_t(taken));
            take(CutLine{std::string_view(text), taken, wallClockMs()});
            return true;
        }
        }
    }
}

bool IsEnded(int socket)
{
    return isEnded(socket);
}

}  // namespace net
