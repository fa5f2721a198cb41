// ReceiveLine and ReceiveLines: a connection's lines, read ahead.

#include "net.h"

#include "linecutter.h"
#include "lineends.h"
#include "registry.h"
#include "tally.h"
#include "transport.h"

#include "clocktime.h"
#include "sentline.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

Transport transportOf(int socket, const Connection *c)
{
    return {socket, c ? c->tls.get() : nullptr};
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

// With net::LineEnds::At::any, a CR that ended what had come: an LF that
// has come since is the rest of its end, taken with it.
bool takeLfAfterCr(Transport t)
{
    char c;
    if (receiveOn(t, &c, 1, MSG_PEEK | MSG_DONTWAIT) != 1 || c != '\n')
        return false;
    return receiveOn(t, &c, 1, 0) == 1;
}

struct Text {
    size_t length = 0;  // zero bytes may be among it
    LineEnd end = LineEnd::cut;
};

// For a socket that is no connection of ours (there is nowhere to keep bytes
// read ahead), and for one that has no memory for its buffer: reads what has
// arrived without taking it (MSG_PEEK), then takes exactly the bytes up to
// and including the first line end, or all of them when there is none. The
// bytes of the next line stay in the socket; so a CR LF of At::any whose LF
// had not come when its CR was taken makes two ends here.
int receiveWithoutReadingAhead(Transport t, char *buffer, int size, const net::LineEnds &ends, Text &text)
{
    const int socket = t.fd;
    const int limit = size - 1;
    int n = 0;
    while (n < limit) {
        if (isEnded(socket))
            return -1;
        const ssize_t seen = receiveOn(t, buffer + n, size_t(limit - n), MSG_PEEK);
        if (seen <= 0)
            return endOfStream(socket, seen);
        // From the line's start: a delimiter may begin in the bytes taken before.
        const auto found = net::FindLineEnd({buffer, size_t(n + seen)}, size_t(limit), ends);
        const int take = found ? int(found->taken) - n : int(seen);
        const ssize_t taken = receiveOn(t, buffer + n, size_t(take), MSG_WAITALL);
        if (taken != take)
            return -1;
        if (found) {
            const int used = int(found->taken) + (found->crLast && takeLfAfterCr(t) ? 1 : 0);
            buffer[found->length] = '\0';
            text = {found->length, found->end};
            return used;
        }
        n += take;
    }
    buffer[n] = '\0';
    text = {size_t(n), LineEnd::cut};
    return n;
}

enum class Read {
    more,
    quiet,   // a part of a line is held, and nothing came for the idle flush's time
    closed,  // by the peer
    failed,
    ended,   // by EndConnection or the socket layer's last use
    noBuffer,
};

Read readEnd(int socket, ssize_t got)
{
    return isEnded(socket) ? Read::ended : got == 0 ? Read::closed : Read::failed;
}

// Reads what the socket holds, as much as the connection's buffer has room
// for, in one call; with `idleMs` and a part of a line held, waits no
// longer than that for it. The buffer is made only once bytes have come (a
// peek of one byte waits for them): the thousands of clients that connect
// and say nothing cost none. `beforeWait` as for ReceiveLines.
Read readAhead(int socket, Connection &c, int idleMs, const std::function<void()> &beforeWait = {})
{
    const Transport t = transportOf(socket, &c);
    if (beforeWait && !readableWithin(t, 0))
        beforeWait();
    if (!c.incoming) {
        char first;
        const ssize_t seen = receiveOn(t, &first, 1, MSG_PEEK);
        if (seen <= 0)
            return readEnd(socket, seen);
        try {
            c.incoming = std::make_unique<net::LineCutter>();
        } catch (const std::bad_alloc &) {
            return Read::noBuffer;
        }
        if (isEnded(socket))
            return Read::ended;
    }
    if (idleMs > 0 && c.incoming->held() > 0 && !readableWithin(t, idleMs))
        return Read::quiet;
    const std::span<char> room = c.incoming->room();
    const ssize_t got = receiveOn(t, room.data(), room.size(), 0);
    if (got <= 0)
        return readEnd(socket, got);
    add(c.tally->bytesIn, size_t(got));
    const std::int64_t now = text::WallClockMs();
    c.tally->lastReadMs.store(now, std::memory_order_relaxed);
    c.incoming->filled(size_t(got), now);
    return isEnded(socket) ? Read::ended : Read::more;
}

}  // namespace

int ReceiveLine(int socket, char *buffer, int size)
{
    bool ended;
    const std::shared_ptr<Connection> c = connectionOf(socket, ended);
    Text text;
    if (!c)
        return receiveWithoutReadingAhead(transportOf(socket, nullptr), buffer, size, lineEndsOfThisThread(), text);
    const size_t limit = std::min(size_t(size - 1), net::LineCutter::capacity - 1);
    for (;;) {
        if (ended)
            return -1;
        // Looked at after every read: a new choice holds for the bytes that come after it.
        const net::LineEnds &ends = lineEndsOfThisThread();
        if (c->incoming) {
            if (c->incoming->finished())
                return endOfStream(socket, 0);
            if (const auto line = c->incoming->next(limit, ends)) {
                std::memcpy(buffer, line->text.data(), line->text.size());
                buffer[line->text.size()] = '\0';
                counted(*c);
                return line->taken;
            }
        }
        switch (const Read r = readAhead(socket, *c, 0)) {
        case Read::more:
        case Read::quiet:
            break;
        case Read::closed:
        case Read::failed:
        case Read::ended:
            return endOfStream(socket, r == Read::closed ? 0 : -1);
        case Read::noBuffer: {
            const int taken = receiveWithoutReadingAhead(transportOf(socket, c.get()), buffer, size, ends, text);
            if (taken != -1)
                counted(*c, size_t(taken));
            return taken;
        }
        }
        ended = isEnded(socket);
    }
}

namespace {

// What has come of a line, handed over without its end.
void takeRest(Connection &c, const net::LineTaker &take)
{
    counted(c);
    net::CutLine rest = *c.incoming->rest();
    rest.sinceSentMs = text::SinceMs(c.tally->lastSentMs.load(std::memory_order_relaxed), rest.arrivalMs);
    take(rest);
}

}  // namespace

namespace net {

bool ReceiveLines(int socket, const LineTaker &take, const std::function<void()> &beforeWait)
{
    bool ended;
    const std::shared_ptr<Connection> c = connectionOf(socket, ended);
    if (ended)
        return false;
    // The lines a ReceiveLine before left held come first.
    bool read = false;
    for (;;) {
        // Looked at after every read: a new choice holds for the bytes that come after it.
        const LineEnds &ends = lineEndsOfThisThread();
        if (c->incoming) {
            if (c->incoming->finished()) {
                endOfStream(socket, 0);
                return false;
            }
            // Read once for all the lines of a read: what is queued while
            // they are taken went after they came.
            const std::int64_t lastSent = c->tally->lastSentMs.load(std::memory_order_relaxed);
            while (auto line = c->incoming->next(pieceBytes, ends)) {
                counted(*c);
                line->sinceSentMs = text::SinceMs(lastSent, line->arrivalMs);
                take(*line);
                read = true;
            }
        }
        if (read)
            return true;
        const int idleMs = IdleFlushMs();
        switch (const Read r = readAhead(socket, *c, idleMs, beforeWait)) {
        case Read::more:
            read = true;  // the lines it brought, or a part of one
            break;
        case Read::quiet:
            takeRest(*c, take);
            return true;
        case Read::closed:
        case Read::failed:
            // What came of a line is shown, when the operator asked for
            // it, though its end never will; the end of the stream is
            // for the next call, once this line has been taken.
            if (idleMs > 0 && c->incoming && c->incoming->held() > 0) {
                c->incoming->finish();
                takeRest(*c, take);
                return true;
            }
            endOfStream(socket, r == Read::closed ? 0 : -1);
            return false;
        case Read::ended:
            return false;
        case Read::noBuffer: {
            char bytes[pieceBytes + 1];
            Text text;
            const int taken = receiveWithoutReadingAhead(transportOf(socket, c.get()), bytes, sizeof bytes, ends, text);
            if (taken == -1)
                return false;
            counted(*c, size_t(taken));
            take(CutLine{std::string_view(bytes, text.length), taken, text::WallClockMs(), text.end});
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
