// The notices' rate limit, and the thread that writes the count of those
// held back once their second has passed.

#include "notices.h"
#include "displaytesting.h"

#include "display.h"
#include "stackthread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

using Clock = std::chrono::steady_clock;

namespace display {
namespace {

constexpr auto interval = std::chrono::seconds(1);
constexpr int kinds = int(Notice::ReplyStorm) + 1;

// One notice's own text: no allocation, so that a line can be made when
// memory is short.
struct Text {
    char chars[160] = {};
};

// One kind: when its last line was written, and what was held back since.
struct Kind {
    bool written = false;
    Clock::time_point last;
    int heldBack = 0;
    int socket = -1;  // of the latest held back
    char reason[96] = {};
};

struct Notices {
    std::mutex mutex;
    std::condition_variable due;  // a notice was held back
    Kind kind[kinds];
    int writing = 0;  // held-back notices the writing thread is writing now
};

Notices &notices()
{
    static auto *n = new Notices;  // lives for ever, as the writing thread does
    return *n;
}

Text compose(Notice kind, int socket, const char *reason, int more)
{
    Text t;
    int n = 0;
    const size_t size = sizeof t.chars;
    switch (kind) {
    case Notice::LineDropped:
        n = std::snprintf(t.chars, size, "line from socket %d dropped: %s", socket, reason);
        break;
    case Notice::ClientRefused:
        n = std::snprintf(t.chars, size, "accept error: %s, connection refused", reason);
        break;
    case Notice::ClientWaits:
        n = std::snprintf(t.chars, size, "accept error: %s, connection waits", reason);
        break;
    case Notice::ThreadError:
        n = std::snprintf(t.chars, size, "thread error: socket %d not served: %s", socket, reason);
        break;
    case Notice::SocketKept:
        n = std::snprintf(t.chars, size, "socket %d is kept open: its entry cannot be removed: %s", socket, reason);
        break;
    case Notice::QueueFull:
        n = std::snprintf(t.chars, size, "send buffer of socket %d is full", socket);
        break;
    case Notice::QueueNoMemory:
        n = std::snprintf(t.chars, size, "line to socket %d not sent: %s", socket, reason);
        break;
    case Notice::QueuesFull:
        n = std::snprintf(t.chars, size, "send buffers full: %s queued for all sockets together", reason);
        break;
    case Notice::ReplyRefused:
        n = std::snprintf(t.chars, size, "delayed reply to socket %d refused: %s", socket, reason);
        break;
    case Notice::ReplyDropped:
        n = std::snprintf(t.chars, size, "delayed reply to socket %d dropped: %s", socket, reason);
        break;
    case Notice::PatternTooComplex:
        n = std::snprintf(t.chars, size, "rule %s: pattern too complex for a line from socket %d", reason, socket);
        break;
    case Notice::OverRate:
        n = std::snprintf(t.chars, size, "rule %s: a line from socket %d over its rate", reason, socket);
        break;
    case Notice::ReplyStorm:
        n = std::snprintf(t.chars, size, "reply storm to socket %d: %s", socket, reason);
        break;
    }
    if (more > 0 && n >= 0 && size_t(n) < size)
        std::snprintf(t.chars + n, size - size_t(n), " (%d more in the last second)", more);
    return t;
}

void holdBackLocked(Kind &k, int socket, const char *reason, int count)
{
    k.heldBack += count;
    k.socket = socket;
    std::snprintf(k.reason, sizeof k.reason, "%s", reason);
}

// Writes the line; if it cannot be written, `count` notices of it wait for
// the next second instead.
void write(Notice kind, const Text &t, int socket, const char *reason, int count) noexcept
{
    try {
        display::AppendLine(StatusMemo, t.chars);
        return;
    } catch (...) {
    }
    Notices &n = notices();
    std::lock_guard lock(n.mutex);
    holdBackLocked(n.kind[int(kind)], socket, reason, count);
    n.due.notify_one();
}

// Writes each kind's held-back notices once their second has passed.
[[noreturn]] void writeHeldBack()
{
    Notices &n = notices();
    std::unique_lock lock(n.mutex);
    for (;;) {
        Clock::time_point next = Clock::time_point::max();
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < kinds; ++i) {
            Kind &k = n.kind[i];
            if (k.heldBack == 0)
                continue;
            if (now < k.last + interval) {
                next = std::min(next, k.last + interval);
                continue;
            }
            // The latest of them, counting the others.
            const int count = k.heldBack;
            const int socket = k.socket;
            char reason[sizeof k.reason];
            std::memcpy(reason, k.reason, sizeof reason);
            k.heldBack = 0;
            k.last = now;
            n.writing += count;
            lock.unlock();
            write(Notice(i), compose(Notice(i), socket, reason, count - 1), socket, reason, count);
            lock.lock();
            n.writing -= count;
            next = Clock::now();  // look again: others may have come meanwhile
            break;
        }
        if (next == Clock::time_point::max())
            n.due.wait(lock);
        else
            n.due.wait_until(lock, next);
    }
}

}  // namespace

void Tell(Notice kind, int socket, const char *reason, int count) noexcept
{
    if (count <= 0)
        return;
    Notices &n = notices();
    int more = 0;
    {
        std::lock_guard lock(n.mutex);
        Kind &k = n.kind[int(kind)];
        const Clock::time_point now = Clock::now();
        if (k.written && now < k.last + interval) {
            holdBackLocked(k, socket, reason, count);
            n.due.notify_one();
            return;
        }
        // The others of this call, and any held back if the writing thread
        // is late.
        more = k.heldBack + count - 1;
        k.heldBack = 0;
        k.written = true;
        k.last = now;
    }
    write(kind, compose(kind, socket, reason, more), socket, reason, more + 1);
}

int NoticesHeldBack()
{
    Notices &n = notices();
    std::lock_guard lock(n.mutex);
    int held = n.writing;
    for (const Kind &k : n.kind)
        held += k.heldBack;
    return held;
}

const char *ReasonOf(int error) noexcept
{
    switch (error) {
    case EMFILE:
    case ENFILE:
        return "too many open files";
    case ENOMEM:
    case ENOBUFS:
        return "out of memory";
    default:
        return "system error";
    }
}

void StartNotices()
{
    threads::StartDetached("notices", threads::smallStack, writeHeldBack);
}

}  // namespace display
