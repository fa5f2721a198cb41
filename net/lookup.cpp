// The peer's name within a bound: getnameinfo has no timeout of its own, and
// a name service that answers late (or never) must hold up no connection
// for longer than the bound.

#include "lookup.h"

#include "address.h"
#include "nettesting.h"

#include "stackthread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace net::internal {

namespace {

using Lookup = std::function<std::string(const sockaddr_storage &peer)>;

// The lookup in force: the system's, or the one a test put in its place.
// Looked at by every connection: the lock is taken only while replaced.
struct Lookups {
    const std::shared_ptr<const Lookup> system = std::make_shared<const Lookup>(hostName);
    std::atomic<bool> replaced{false};
    std::mutex mutex;
    std::shared_ptr<const Lookup> current = system;
};

Lookups &lookups()
{
    static auto *l = new Lookups;  // never freed: connection threads may still look up while the process exits
    return *l;
}

std::shared_ptr<const Lookup> currentLookup()
{
    Lookups &l = lookups();
    if (!l.replaced.load(std::memory_order_relaxed))
        return l.system;
    std::lock_guard lock(l.mutex);
    return l.current;
}

// One lookup, shared by the connection that waits for it and the helper that
// runs it: whichever lets go last frees it, so a helper that finishes after
// the wait has given up writes into memory that is still its own.
struct Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::string name;
};

// Helpers still out. A name service that never answers keeps each of them
// for good; past this many, clients are shown by address at once rather
// than leaving one more thread behind for each.
std::atomic<int> helpers{0};
constexpr int helperLimit = 64;

void lookUp(const std::shared_ptr<Pending> &pending, const Lookup &lookup, const sockaddr_storage &peer)
{
    std::string name;
    try {
        name = lookup(peer);
    } catch (...) {
        // No memory for the name, say: the peer is shown by address.
    }
    {
        std::lock_guard lock(pending->mutex);
        pending->name = std::move(name);
        pending->done = true;
    }
    pending->finished.notify_all();
}

}  // namespace

std::string hostNameWithin(const sockaddr_storage &peer, std::chrono::milliseconds bound)
{
    auto pending = std::make_shared<Pending>();
    if (helpers.fetch_add(1) >= helperLimit) {
        --helpers;
        return numericHost(peer);
    }
    try {
        threads::StartDetached("lookup", threads::lookupStack, [pending, lookup = currentLookup(), peer] {
            lookUp(pending, *lookup, peer);
            --helpers;
        });
    } catch (const std::exception &) {  // no room for one more thread
        --helpers;
        return numericHost(peer);
    }
    std::unique_lock lock(pending->mutex);
    if (pending->finished.wait_for(lock, bound, [&] { return pending->done; }) && !pending->name.empty())
        return pending->name;
    return numericHost(peer);
}

}  // namespace net::internal

namespace net {

void SetNameLookupForTesting(std::function<std::string(const std::string &address)> lookup)
{
    using namespace internal;
    Lookups &l = lookups();
    auto replacement = l.system;
    if (lookup)
        replacement = std::make_shared<const Lookup>(
            [lookup = std::move(lookup)](const sockaddr_storage &peer) { return lookup(numericHost(peer)); });
    std::lock_guard lock(l.mutex);
    l.current = std::move(replacement);
    l.replaced = l.current != l.system;
}

}  // namespace net
