/*
 * Counts uses under the registry's mutex; the end of the last one marks and ends every live
 * connection under that same lock.
 */
#include "uses.h"

#include "nettesting.h"
#include "registry.h"

namespace net::internal {

void startUse()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    ++r.uses;
}

void endUse()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // An end with the count already at zero changes nothing.
    if (r.uses > 0 && --r.uses == 0)
        for (auto &[fd, c] : r.live) {
            noteEnding(*c->tally, ConnectionState::stopped);
            endLocked(r, *c);
        }
}

}  // namespace net::internal

int net::OpenUses()
{
    internal::Registry &r = internal::registry();
    std::lock_guard lock(r.mutex);
    return r.uses;
}
