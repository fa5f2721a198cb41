#include "later.h"

#include "replies.h"
#include "repliestesting.h"
#include "send.h"

#include "stackthread.h"

#include "notices.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace replies::internal {

namespace {

using Clock = std::chrono::steady_clock;

// What the replies waiting may hold, in DelayedCost's bytes: a client that
// sends faster than its replies come due (an hour's delay, say) is refused
// past them, rather than taking the memory of the whole machine.
constexpr size_t perConnectionBound = size_t(1) << 20;
constexpr size_t inAllBound = size_t(64) << 20;
// Replies sent in one round of the thread: those of a connection together,
// with one look-up of it and one hand-over to the status log.
constexpr size_t batch = 1024;

struct Key {
    Clock::time_point due;
    std::uint64_t order;  // the same due time: in the order they were made
    auto operator<=>(const Key &) const = default;
};

struct Pending {
    int socket;
    std::uint64_t id;
    std::string reply;
    std::string origin;
};

// A connection's replies waiting, so that they go with it.
struct Held {
    std::set<Key> keys;
    size_t bytes = 0;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<Key, Pending> pending;
    std::unordered_map<std::uint64_t, Held> byConnection;
    size_t bytes = 0;
    size_t perConnection = perConnectionBound;
    size_t inAll = inAllBound;
    std::uint64_t made = 0;
    bool running = false;
};

Queue &queue()
{
    static auto *q = new Queue;  // lives for ever, as its thread does
    return *q;
}

// Takes the reply waiting at `entry` out of the queue's count and its
// connection's. Never throws.
void uncountLocked(Queue &q, const std::pair<const Key, Pending> &entry)
{
    const size_t cost = DelayedCost(entry.second.reply.size());
    q.bytes -= cost;
    if (auto held = q.byConnection.find(entry.second.id); held != q.byConnection.end()) {
        held->second.keys.erase(entry.first);
        held->second.bytes -= cost;
        if (held->second.keys.empty())
            q.byConnection.erase(held);
    }
}

// Sends `due` in order, each run of one connection's replies together.
void sendAll(std::vector<Pending> &due, std::vector<std::string_view> &run, std::vector<std::string_view> &origins,
             Outbox &outbox)
{
    for (size_t first = 0; first < due.size();) {
        size_t end = first;
        run.clear();
        origins.clear();
        for (; end < due.size() && due[end].id == due[first].id && due[end].socket == due[first].socket; ++end) {
            run.push_back(due[end].reply);
            origins.push_back(due[end].origin);
        }
        SendReplies(due[first].socket, due[first].id, run, origins, outbox);
        first = end;
    }
}

[[noreturn]] void sendWhenDue()
{
    Queue &q = queue();
    // Made here, once: taking the due replies out allocates nothing.
    std::vector<Pending> due;
    due.reserve(batch);
    std::vector<std::string_view> run;
    run.reserve(batch);
    std::vector<std::string_view> origins;
    origins.reserve(batch);
    Outbox outbox;
    std::unique_lock lock(q.mutex);
    for (;;) {
        if (q.pending.empty()) {
            q.changed.wait(lock);
            continue;
        }
        // A copy: the wait lets others in, and an insert may come first.
        const Clock::time_point next = q.pending.begin()->first.due;
        const Clock::time_point now = Clock::now();
        if (now < next) {
            q.changed.wait_until(lock, next);
            continue;
        }
        for (auto at = q.pending.begin(); at != q.pending.end() && at->first.due <= now && due.size() < batch;) {
            uncountLocked(q, *at);
            due.push_back(std::move(at->second));
            at = q.pending.erase(at);
        }
        lock.unlock();
        sendAll(due, run, origins, outbox);
        due.clear();
        lock.lock();
    }
}

}  // namespace

bool SendLater(Clock::time_point due, int socket, std::uint64_t id, std::string reply, std::string origin)
{
    Queue &q = queue();
    const size_t cost = DelayedCost(reply.size());
    std::unique_lock lock(q.mutex);
    if (!q.running) {
        threads::StartDetached("later replies", threads::smallStack, sendWhenDue);
        q.running = true;
    }
    const auto held = q.byConnection.find(id);
    const char *refused = nullptr;
    if ((held == q.byConnection.end() ? 0 : held->second.bytes) + cost > q.perConnection)
        refused = "too many waiting for its connection";
    else if (q.bytes + cost > q.inAll)
        refused = "too many waiting in all";
    if (refused) {
        lock.unlock();
        display::Tell(display::Notice::ReplyRefused, socket, refused);
        return false;
    }
    const Key key{due, q.made++};
    const auto at = q.pending.emplace(key, Pending{socket, id, std::move(reply), std::move(origin)}).first;
    try {
        Held &h = q.byConnection[id];
        h.keys.insert(key);
        h.bytes += cost;
    } catch (...) {
        q.pending.erase(at);
        throw;
    }
    q.bytes += cost;
    // Only a reply due before all the others changes the thread's wait.
    if (at == q.pending.begin())
        q.changed.notify_one();
    return true;
}

}  // namespace replies::internal

namespace replies {

void ConnectionEnded(int socket, std::uint64_t id) noexcept
{
    internal::Queue &q = internal::queue();
    std::set<internal::Key> keys;  // let go of once the lock is
    {
        std::lock_guard lock(q.mutex);
        const auto held = q.byConnection.find(id);
        if (held == q.byConnection.end())
            return;
        keys = std::move(held->second.keys);
        q.bytes -= held->second.bytes;
        q.byConnection.erase(held);
        for (const internal::Key &key : keys)
            q.pending.erase(key);
    }
    display::Tell(display::Notice::ReplyDropped, socket, "its connection has ended",
              int(std::min<size_t>(keys.size(), INT_MAX)));
}

size_t DelayedWaiting(std::uint64_t id)
{
    internal::Queue &q = internal::queue();
    std::lock_guard lock(q.mutex);
    if (id == 0)
        return q.pending.size();
    const auto held = q.byConnection.find(id);
    return held == q.byConnection.end() ? 0 : held->second.keys.size();
}

size_t DelayedCost(size_t bytes)
{
    // The reply and, roughly, its entries in the queue and in its
    // connection's set, with the allocator's own.
    return bytes + 192;
}

void BoundDelayedForTesting(size_t perConnection, size_t inAll)
{
    internal::Queue &q = internal::queue();
    std::lock_guard lock(q.mutex);
    q.perConnection = perConnection > 0 ? perConnection : internal::perConnectionBound;
    q.inAll = inAll > 0 ? inAll : internal::inAllBound;
}

}  // namespace replies
