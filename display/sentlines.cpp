/*
 * Holds one process-wide flag, off at start, whose relaxed accesses order no other data between
 * threads.
 */
#include "sentlines.h"

#include <atomic>

namespace {

std::atomic<bool> shown{false};

}  // namespace

namespace display {

void ShowSentLines(bool on)
{
    shown.store(on, std::memory_order_relaxed);
}

bool SentLinesShown()
{
    return shown.load(std::memory_order_relaxed);
}

}  // namespace display
