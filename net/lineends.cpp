#include "lineends.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace net {

namespace {

// The choice behind a lock, with a count of the choices made, so that a
// connection thread takes the lock only when the choice has changed since
// its last line, as the reply rules in force are shared.
std::mutex inForceMutex;
LineEnds inForce;
std::atomic<std::uint64_t> made{0};
std::atomic<int> idleFlushMs{0};

}  // namespace

void SetLineEnds(const LineEnds &ends)
{
    std::lock_guard lock(inForceMutex);
    inForce = ends.at == LineEnds::At::delimiter && ends.delimiter.empty() ? LineEnds{} : ends;
    if (inForce.at != LineEnds::At::delimiter)
        inForce.delimiter.clear();
    made.fetch_add(1, std::memory_order_release);
}

LineEnds LineEndsInForce()
{
    std::lock_guard lock(inForceMutex);
    return inForce;
}

void SetIdleFlush(int ms)
{
    idleFlushMs.store(ms > 0 ? ms : 0, std::memory_order_relaxed);
}

int IdleFlushMs()
{
    return idleFlushMs.load(std::memory_order_relaxed);
}

namespace internal {

const LineEnds &lineEndsOfThisThread()
{
    thread_local LineEnds cached;
    thread_local std::uint64_t seen = 0;
    if (made.load(std::memory_order_acquire) != seen) {
        std::lock_guard lock(inForceMutex);
        cached = inForce;
        seen = made.load(std::memory_order_relaxed);
    }
    return cached;
}

}  // namespace internal

}  // namespace net
