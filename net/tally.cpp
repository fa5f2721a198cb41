// The connections' counts: tracked while they live, kept a while after,
// read in one snapshot; how each ended, and the line that says so.

#include "tally.h"

#include "connections.h"
#include "registry.h"

#include "format.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace net::internal {

namespace {

// How long, and how many, closed connections are kept: enough to see why
// one went a moment ago, bounded under a churn of thousands a second.
constexpr std::int64_t keptMs = 5 * 60 * 1000;
constexpr size_t keptClosed = 10000;

struct Tracking {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<Tally>> live;  // by id
    std::deque<ConnectionInfo> closed;                              // oldest first
};

// Made at its first use and kept for ever, as the registry is.
Tracking &tracking()
{
    static auto *t = new Tracking;
    return *t;
}

std::int64_t nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Called with the tracking's mutex held, for the name.
ConnectionInfo infoOf(const Tally &t)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    ConnectionInfo i;
    i.socket = t.socket;
    i.id = t.id;
    i.address = t.address;
    i.peerPort = t.peerPort;
    i.name = t.name;
    i.listenPort = t.listenPort;
    i.sinceMs = t.sinceMs;
    i.linesIn = t.linesIn.load(relaxed);
    i.bytesIn = t.bytesIn.load(relaxed);
    i.linesOut = t.linesOut.load(relaxed);
    i.bytesOut = t.bytesOut.load(relaxed);
    i.queued = t.queued.load(relaxed);
    const std::uint32_t ending = t.ending.load(relaxed);
    i.state = stateOf(ending);
    i.error = errorOf(ending);
    return i;
}

void trimLocked(Tracking &t, std::int64_t now)
{
    while (!t.closed.empty() && (t.closed.size() > keptClosed || t.closed.front().closedMs < now - keptMs))
        t.closed.pop_front();
}

// Moves the state from `from` to `to` (with `error`), if it is `from`.
bool shift(Tally &t, ConnectionState from, ConnectionState to, int error = 0)
{
    std::uint32_t was = std::uint32_t(from);
    return t.ending.compare_exchange_strong(was, std::uint32_t(to) | std::uint32_t(error) << 8,
                                            std::memory_order_relaxed);
}

}  // namespace

void track(const std::shared_ptr<Tally> &tally)
{
    Tracking &t = tracking();
    std::lock_guard lock(t.mutex);
    t.live.emplace(tally->id, tally);
}

void nameFound(Tally &tally, const std::string &name) noexcept
{
    Tracking &t = tracking();
    std::lock_guard lock(t.mutex);
    try {
        tally.name = name;
    } catch (...) {
        // No memory for it: the table shows its address alone.
    }
}

void noteEnding(Tally &tally, ConnectionState why, int error)
{
    if (!shift(tally, ConnectionState::open, why, error))
        shift(tally, ConnectionState::halfClosed, why, error);
}

void noteStreamEnd(Tally &tally, int error)
{
    if (error == 0)
        shift(tally, ConnectionState::open, ConnectionState::halfClosed);
    else if (error == ECONNRESET)
        noteEnding(tally, ConnectionState::reset);
    else
        noteEnding(tally, ConnectionState::failed, error);
}

void noteSendFailed(Tally &tally, int error)
{
    // A peer that has closed its side answers a later line with a reset: it
    // ended as it had begun to, in order.
    if (error == ECONNRESET || error == EPIPE) {
        if (!shift(tally, ConnectionState::halfClosed, ConnectionState::peerClosed))
            shift(tally, ConnectionState::open, ConnectionState::reset);
    } else {
        noteEnding(tally, ConnectionState::failed, error);
    }
}

void retire(Tally &tally) noexcept
{
    // Its thread ended it for its own reason (said as it failed), or it was
    // never served; or its peer's close was the last word.
    shift(tally, ConnectionState::open, ConnectionState::failed);
    shift(tally, ConnectionState::halfClosed, ConnectionState::peerClosed);
    Tracking &t = tracking();
    std::lock_guard lock(t.mutex);
    const auto it = t.live.find(tally.id);
    if (it == t.live.end())
        return;
    const std::int64_t now = nowMs();
    try {
        ConnectionInfo info = infoOf(tally);
        info.closedMs = now;
        t.closed.push_back(std::move(info));
    } catch (...) {
        // No memory to keep its record: it goes from the table at once.
    }
    t.live.erase(it);
    trimLocked(t, now);
}

}  // namespace net::internal

namespace net {

using namespace internal;

std::string StateText(ConnectionState state, int error)
{
    switch (state) {
    case ConnectionState::open:
        return "open";
    case ConnectionState::halfClosed:
        return "half-closed";
    case ConnectionState::peerClosed:
        return "closed by the peer";
    case ConnectionState::disconnected:
        return "disconnected by the operator";
    case ConnectionState::reset:
        return "reset by the peer";
    case ConnectionState::failed:
        return error == 0 ? std::string("failed") : text::Format("failed: %s", std::strerror(error));
    case ConnectionState::stopped:
        return "closed with the last listening socket";
    case ConnectionState::ended:
        return "ended by the server";
    }
    return {};
}

std::vector<ConnectionInfo> Connections()
{
    Tracking &t = tracking();
    std::lock_guard lock(t.mutex);
    trimLocked(t, nowMs());
    std::vector<ConnectionInfo> all;
    all.reserve(t.live.size() + t.closed.size());
    for (const auto &[id, tally] : t.live)
        all.push_back(infoOf(*tally));
    all.insert(all.end(), t.closed.begin(), t.closed.end());
    return all;
}

bool Disconnect(int socket, std::uint64_t id)
{
    return withConnection(socket, [id](const std::shared_ptr<Connection> &c) {
               if (id != 0 && c->id != id)
                   return false;
               noteEnding(*c->tally, ConnectionState::disconnected);
               endLocked(registry(), *c);
               return true;
           }).value_or(false);
}

std::string EndingNote(int socket)
{
    const auto ending = withConnection(socket, [](const std::shared_ptr<Connection> &c) {
        return c->tally->ending.load(std::memory_order_relaxed);
    });
    if (!ending)
        return {};
    const int error = errorOf(*ending);
    switch (stateOf(*ending)) {
    case ConnectionState::disconnected:
        return text::Format("socket %d was disconnected by the operator", socket);
    case ConnectionState::reset:
        return text::Format("socket %d was reset by the peer", socket);
    case ConnectionState::failed:
        return error == 0 ? std::string() : text::Format("socket %d failed: %s", socket, std::strerror(error));
    case ConnectionState::stopped:
        return text::Format("socket %d was closed with the last listening socket", socket);
    case ConnectionState::open:        // its thread's own failure, said as it failed
    case ConnectionState::halfClosed:  // its peer's close
    case ConnectionState::peerClosed:
    case ConnectionState::ended:       // said by whoever ended it
        break;
    }
    return {};
}

}  // namespace net
