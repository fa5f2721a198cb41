#include "lookout.h"

#include <atomic>

namespace display {
namespace {

// Relaxed: the switch orders nothing else; either setting is correct at any
// moment, only slower or faster.
std::atomic<bool> lookingOut{true};

}  // namespace

void LookOut::setEnabled(bool on)
{
    lookingOut.store(on, std::memory_order_relaxed);
}

bool LookOut::enabled()
{
    return lookingOut.load(std::memory_order_relaxed);
}

}  // namespace display
