#include "registry.h"

#include "net.h"
#include "nettesting.h"

#include "display.h"
#include "format.h"
#include "session.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace net::internal {

namespace {

std::atomic<std::uint64_t> lastId{0};
std::atomic<size_t> totalQueueLimitSet{0};  // by a test; 0: the machine's share

size_t machineShare()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    size_t share = pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) / 8 : size_t(1) << 30;
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        share = std::min(share, size_t(space.rlim_cur / 4));
    return share;
}

}  // namespace

Connection::Connection(int descriptor)
    : fd(descriptor), id(lastId.fetch_add(1, std::memory_order_relaxed) + 1), tally(std::make_shared<Tally>(fd, id))
{
}

Connection::~Connection()
{
    // A TLS client is told the end (close_notify) before it meets it.
    if (tls)
        tls->Close();
    ::close(fd);
}

size_t totalQueueLimit()
{
    static const size_t share = machineShare();
    const size_t set = totalQueueLimitSet.load(std::memory_order_relaxed);
    return set != 0 ? set : share;
}

Registry &registry()
{
    static auto *r = new Registry;
    return *r;
}

void addConnection(std::shared_ptr<Connection> c)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (r.uses == 0) {
        noteEnding(*c->tally, ConnectionState::stopped);
        endLocked(r, *c);
    }
    const int fd = c->fd;
    r.live[fd] = std::move(c);
}

void wakeSenderLocked(Registry &r)
{
    if (r.wake != -1)
        ::eventfd_write(r.wake, 1);
}

void stopSendingLocked(Registry &r, Connection &c)
{
    std::erase_if(r.sending, [&c](const auto &held) { return held.get() == &c; });
    r.settled.notify_all();
}

void dropQueueLocked(Registry &r, Connection &c)
{
    if (c.outgoing.empty())
        return;
    if (c.writing) {
        c.dropWhenWritten = true;
        return;
    }
    c.dropped += c.queued;
    r.queuedTotal -= c.queued;
    c.outgoing.clear();
    c.sentOfFront = 0;
    c.queued = 0;
    c.tally->queued.store(0, std::memory_order_relaxed);
    stopSendingLocked(r, c);
    wakeSenderLocked(r);  // so that it lets go of the connection
}

void endLocked(Registry &r, Connection &c)
{
    c.ended = true;
    dropQueueLocked(r, c);
    if (c.tls)
        c.tls->Close();
    ::shutdown(c.fd, SHUT_RDWR);
    r.settled.notify_all();
}

void awaitQueueLeft(int socket)
{
    Registry &r = registry();
    std::unique_lock lock(r.mutex);
    const auto it = r.live.find(socket);
    if (it == r.live.end())
        return;
    // Held by the one thread that could close it, so it stays for the wait.
    const Connection &c = *it->second;
    r.settled.wait_for(lock, drainLimit, [&c] { return c.outgoing.empty() || c.ended; });
}

}  // namespace net::internal

namespace net {

using namespace internal;

bool EndConnection(int socket)
{
    return withConnection(socket, [](const auto &c) {
        noteEnding(*c->tally, ConnectionState::ended);
        endLocked(registry(), *c);
    });
}

void CloseConnection(int socket)
{
    size_t dropped;
    std::shared_ptr<Tally> tally;
    {
        std::shared_ptr<Connection> c;
        Registry &r = registry();
        std::unique_lock lock(r.mutex);
        const auto it = r.live.find(socket);
        if (it == r.live.end())
            return;
        c = std::move(it->second);
        r.live.erase(it);
        // A line being written is finished first (its send does not wait),
        // so that what the socket did not take is counted below.
        r.settled.wait(lock, [&c] { return !c->writing; });
        dropQueueLocked(r, *c);
        dropped = c->dropped;
        tally = c->tally;
    }
    retire(*tally);
    // c has gone: the descriptor closes now, or when the sender, woken, lets
    // go. The log is told after, without the registry (the window-thread
    // rule, display.h).
    if (dropped == 0)
        return;
    try {
        display::AppendLine(StatusMemo, text::Format("%zu bytes queued for socket %d dropped", dropped, socket));
    } catch (...) {
        // The status log itself is out of memory: there is nowhere left to
        // say it, and the callers release connections where nothing may throw.
    }
}

std::uint64_t ConnectionId(int socket)
{
    return withConnection(socket, [](const auto &c) { return c->id; }).value_or(0);
}

bool IsConnection(int socket)
{
    return withConnection(socket, [](const auto &) {});
}

size_t QueuedBytes(int socket)
{
    return withConnection(socket, [](const auto &c) { return c->queued; }).value_or(0);
}

void SetTotalQueueLimitForTesting(size_t bytes)
{
    totalQueueLimitSet = bytes;
}

int ConnectionCount()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return int(r.live.size());
}

}  // namespace net
