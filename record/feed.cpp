// The one way into the recording for every connection thread.

#include "feed.h"

#include "record.h"

#include <atomic>
#include <mutex>

namespace record {

namespace {

std::atomic<bool> anyAttached{false};
// Held while a line goes into the recorder: detaching waits for that, so a
// recorder is never used after it has gone.
std::mutex feedMutex;
Recorder *attached = nullptr;

}  // namespace

bool Recording()
{
    return anyAttached.load(std::memory_order_relaxed);
}

void Lines(std::span<const Received> lines)
{
    if (!Recording() || lines.empty())
        return;
    const std::lock_guard lock(feedMutex);
    if (attached)
        attached->add(lines);
}

namespace internal {

void Attach(Recorder *recorder)
{
    const std::lock_guard lock(feedMutex);
    attached = recorder;
    anyAttached.store(true, std::memory_order_relaxed);
}

void Detach(Recorder *recorder)
{
    const std::lock_guard lock(feedMutex);
    if (attached != recorder)
        return;
    attached = nullptr;
    anyAttached.store(false, std::memory_order_relaxed);
}

}  // namespace internal
}  // namespace record
