#include "tlslisteners.h"

#include "session.h"

#include <atomic>
#include <map>
#include <mutex>

namespace net::internal {

namespace {

struct Listeners {
    std::mutex mutex;
    std::map<int, std::shared_ptr<const tls::Context>> tls;  // the TLS listeners alone
};

// Lives for ever: listeners may still accept while the process exits.
Listeners &listeners()
{
    static auto *l = new Listeners;
    return *l;
}

// Until the first TLS listener, plain ones touch nothing here: no lock for
// a plain client, and nothing made where a start has no memory to spare.
std::atomic<bool> anyTls{false};

}  // namespace

void listenWith(int listenSocket, std::shared_ptr<const tls::Context> context)
{
    if (!context && !anyTls.load(std::memory_order_acquire))
        return;
    Listeners &l = listeners();
    std::lock_guard lock(l.mutex);
    if (context) {
        l.tls[listenSocket] = std::move(context);
        anyTls.store(true, std::memory_order_release);
    } else {
        l.tls.erase(listenSocket);
    }
}

void forgetListener(int listenSocket)
{
    listenWith(listenSocket, nullptr);
}

std::unique_ptr<tls::Session> sessionFor(int listenSocket, int fd)
{
    if (!anyTls.load(std::memory_order_acquire))
        return nullptr;
    std::shared_ptr<const tls::Context> context;
    {
        Listeners &l = listeners();
        std::lock_guard lock(l.mutex);
        const auto it = l.tls.find(listenSocket);
        if (it == l.tls.end())
            return nullptr;
        context = it->second;
    }
    return std::make_unique<tls::Session>(std::move(context), fd);
}

}  // namespace net::internal
