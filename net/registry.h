#pragma once
// The connections accepted here and what each has queued to send. Private to
// net/.
//
// Every member of a Connection but its descriptor and its incoming bytes,
// and every member of the Registry but its mutex, is guarded by that mutex;
// functions named ...Locked expect the caller to hold it.
//
// How a connection's queued lines go out (send.cpp queues, sender.cpp
// writes, dropQueueLocked drops), by the fields that make each state:
//
// state          outgoing writing listed*  set by                  who may send            a drop
// -------------  -------- ------- -------  ----------------------  ----------------------  -----------------------
// idle           empty    no      no       its making; a write     nobody: the next line's nothing to drop
//                                          that took all; a drop   queuer becomes writer
// held           lines    no      yes      a queuer before         nobody until the        counted, cleared,
//                                          net::Start              sender runs (then as    unlisted: idle
//                                                                  listed)
// queuer writes  lines    yes     no**     a queuer that found it  that thread alone       dropWhenWritten: the
//                                          idle, after the start                           writer drops it after
//                                                                                          its send: idle
// listed         lines    no      yes      a queuer's write that   the sender, once the    counted, cleared,
//                                          left bytes              socket takes more       unlisted, the sender
//                                                                                          woken to let go: idle
// sender writes  lines    yes     yes      the sender's flush of   the sender alone        dropWhenWritten, as
//                                          a listed one                                    for a queuer's write
//
// *  in Registry::sending, which the sender polls.
// ** counted in Registry::writers, with room kept in `sending` for listing
//    what its write leaves, so that listing it cannot fail.
//
// A writer sends the first line, one line after another, with the mutex
// let go: the line stays put while `writing` is set, and other threads
// meanwhile only append. At the end of a write, under the mutex, `writing`
// is cleared (and a queuer's room given back); then dropWhenWritten makes
// it idle by a drop, an empty queue makes it idle, and bytes left make it
// listed (a queuer lists it and wakes the sender; the sender's own stays
// listed). A send that fails but for a full socket (the peer has gone)
// sets dropWhenWritten. An ended connection takes no more lines;
// CloseConnection waits for `writing` to clear (a send never waits), then
// drops.

#include "linecutter.h"
#include "tally.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace tls {
class Session;
}

namespace net::internal {

// What one connection may have queued beyond what its socket holds: a client
// that never reads costs at most this much memory.
inline constexpr size_t queueLimit = size_t(16) << 20;

// What all connections together may have queued, as queueLimit for one: a
// crowd of clients that never read costs at most this much memory. An
// eighth of the machine's memory, a quarter of the address-space limit if
// that is less.
size_t totalQueueLimit();

// How long a client that has ended its side still gets the lines queued for
// it: one that never reads holds its descriptor no longer than this.
inline constexpr std::chrono::seconds drainLimit{5};

// An accepted connection. The descriptor is closed when the last holder lets
// go: normally the connection's own thread in CloseConnection, or the sender
// while it waits on the socket, which lets go as soon as it is woken. Until
// then the number cannot be handed out to anyone else.
struct Connection {
    explicit Connection(int descriptor);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const int fd;
    // Never the same for two connections of this process, though their
    // numbers may be: what a late reply checks that its client is still there.
    const std::uint64_t id;
    // What it has sent and been sent, and how it ended; outlives it.
    const std::shared_ptr<Tally> tally;
    bool ended = false;  // shut down
    // Lines on their way out, oldest first; the socket has taken `sentOfFront`
    // bytes of the first. `queued` counts the bytes it has not taken.
    std::deque<std::string> outgoing;
    size_t sentOfFront = 0;
    size_t queued = 0;
    size_t dropped = 0;  // bytes queued that never went out, said when it closes
    // A thread is giving the socket the first queued line outside the
    // registry's lock (writeQueue); see the table above.
    bool writing = false;
    // A drop came while `writing`: the writer drops once its send returns.
    bool dropWhenWritten = false;
    // Bytes read ahead and not yet cut into lines: made at the first bytes,
    // used by the connection's own thread alone, without the mutex. Kept
    // here rather than by that thread because ReceiveLine's callers hold
    // only the socket number, and so that these bytes end with the entry,
    // as the socket's unread bytes do, whoever ends it.
    std::unique_ptr<LineCutter> incoming;
    // A TLS listener's client: its session, through which every byte goes
    // (transport.h). Set before the connection is added, never changed;
    // the session guards itself.
    std::unique_ptr<tls::Session> tls;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<int, std::shared_ptr<Connection>> live;
    // The held and listed connections, and those the sender writes (the
    // table above).
    std::vector<std::shared_ptr<Connection>> sending;
    // Queuers writing now, each with room kept for it in `sending`.
    int writers = 0;
    size_t queuedTotal = 0;  // every connection's `queued`, added up
    int uses = 0;   // open uses of the socket layer
    int wake = -1;  // the sender's eventfd, once net::Start has made it
    // Told when a queue empties or is dropped, or a connection is ended.
    std::condition_variable settled;
};

// The one registry. Made at its first use, which opens nothing and starts
// nothing; it lives for ever, as connection threads may still be in here
// while the process exits.
Registry &registry();

// Runs f(connection) with the registry locked, if `socket` is a live
// connection of ours (ended or not). Returns whether it ran, or, when f
// returns a value, that value or nothing.
template <class F>
auto withConnection(int socket, F &&f)
{
    using Result = std::invoke_result_t<F &, const std::shared_ptr<Connection> &>;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.live.find(socket);
    if constexpr (std::is_void_v<Result>) {
        if (it == r.live.end())
            return false;
        f(it->second);
        return true;
    } else {
        if (it == r.live.end())
            return std::optional<Result>();
        return std::optional<Result>(f(it->second));
    }
}

// Adds a connection just accepted, ended at once if the socket layer's last
// use has ended meanwhile.
void addConnection(std::shared_ptr<Connection> c);

// Tells the sender that `sending` has changed; nothing before net::Start.
void wakeSenderLocked(Registry &r);

// The connection's queue is empty: the sender lets go of it.
void stopSendingLocked(Registry &r, Connection &c);

// The lines not yet taken go nowhere, now or later; while a line is being
// written, once its send has returned.
void dropQueueLocked(Registry &r, Connection &c);

// Shuts the connection down: its receives fail, its queue is dropped.
void endLocked(Registry &r, Connection &c);

// Waits, at most drainLimit, until the lines queued for `socket` have gone
// into its socket or been dropped, or the connection is ended. For the
// connection's own thread, once its client has ended its side.
void awaitQueueLeft(int socket);

}  // namespace net::internal
