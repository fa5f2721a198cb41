#include "later.h"

#include "send.h"

#include "stackthread.h"

#include <condition_variable>
#include <mutex>
#include <queue>
#include <vector>

namespace replies::internal {

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
    Clock::time_point due;
    std::uint64_t order;  // the same due time: in the order they were made
    int socket;
    std::uint64_t id;
    std::string reply;
    bool operator>(const Pending &other) const
    {
        return due != other.due ? due > other.due : order > other.order;
    }
};

struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
    std::uint64_t made = 0;
    bool running = false;
};

Queue &queue()
{
    static auto *q = new Queue;  // lives for ever, as its thread does
    return *q;
}

[[noreturn]] void sendWhenDue()
{
    Queue &q = queue();
    std::unique_lock lock(q.mutex);
    for (;;) {
        if (q.pending.empty()) {
            q.changed.wait(lock);
            continue;
        }
        // A copy: the wait lets others in, and a push may move the queue.
        const Clock::time_point due = q.pending.top().due;
        if (Clock::now() < due) {
            q.changed.wait_until(lock, due);
            continue;
        }
        Pending p = std::move(const_cast<Pending &>(q.pending.top()));
        q.pending.pop();
        lock.unlock();
        SendReply(p.socket, p.id, p.reply);
        lock.lock();
    }
}

}  // namespace

void SendLater(Clock::time_point due, int socket, std::uint64_t id, std::string reply)
{
    Queue &q = queue();
    std::lock_guard lock(q.mutex);
    if (!q.running) {
        threads::StartDetached("later replies", threads::smallStack, sendWhenDue);
        q.running = true;
    }
    q.pending.push({due, q.made++, socket, id, std::move(reply)});
    q.changed.notify_one();
}

}  // namespace replies::internal
