#pragma once
// A connection's counts and how it ended, kept beside it while it lives and
// for a while after (connections.h). Private to net/.

#include "connections.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace net::internal {

struct Tally {
    Tally(int s, std::uint64_t connectionId) : socket(s), id(connectionId) {}

    const int socket;
    const std::uint64_t id;
    // Set before it is tracked, never after.
    std::string address;
    unsigned peerPort = 0;
    unsigned listenPort = 0;
    std::int64_t sinceMs = 0;
    std::string name;  // guarded by the tracking's mutex (tally.cpp)

    // Each written by one thread at a time, and read by anyone: the in
    // counts by the connection's own thread, the out counts with the
    // registry's mutex held.
    std::atomic<std::uint64_t> linesIn{0};
    std::atomic<std::uint64_t> bytesIn{0};
    std::atomic<std::uint64_t> linesOut{0};
    std::atomic<std::uint64_t> bytesOut{0};
    std::atomic<std::uint64_t> queued{0};
    // When the last line was queued for it, and when its last read came:
    // ms since the epoch, 0 for none. Written as the out and in counts are.
    std::atomic<std::int64_t> lastSentMs{0};
    std::atomic<std::int64_t> lastReadMs{0};
    // The state, and the errno of a failed socket above its low byte: one
    // word, so that a state is never read with another state's errno.
    std::atomic<std::uint32_t> ending{std::uint32_t(ConnectionState::open)};
};

inline ConnectionState stateOf(std::uint32_t ending)
{
    return ConnectionState(ending & 0xff);
}

inline int errorOf(std::uint32_t ending)
{
    return int(ending >> 8);
}

// Adds to a count that only one thread writes at a time: a plain load and
// store, no locked instruction on the path of a flood.
inline void add(std::atomic<std::uint64_t> &count, std::uint64_t n)
{
    count.store(count.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Makes the connection's counts part of the snapshot. Throws std::bad_alloc.
void track(const std::shared_ptr<Tally> &tally);

// The peer's name, once looked up.
void nameFound(Tally &tally, const std::string &name) noexcept;

// Why it is ending, if no reason has been given before (the first one
// stands): open or half-closed, it takes `why`.
void noteEnding(Tally &tally, ConnectionState why, int error = 0);

// Its socket's receive came to an end: 0 (the peer has ended its side) or
// an errno.
void noteStreamEnd(Tally &tally, int error);

// A send failed with `error` (neither EAGAIN nor EINTR).
void noteSendFailed(Tally &tally, int error);

// Released: into the recently closed, as it ended. Nothing throws.
void retire(Tally &tally) noexcept;

}  // namespace net::internal
