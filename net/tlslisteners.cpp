#include "tlslisteners.h"

#include "session.h"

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

}  // namespace

void listenWith(int listenSocket, std::shared_ptr<const tls::Context> context)
{
    Listeners &l = listeners();
    std::lock_guard lock(l.mutex);
    if (context)
        l.tls[listenSocket] = std::move(context);
    else
        l.tls.erase(listenSocket);
}

void forgetListener(int listenSocket)
{
    listenWith(listenSocket, nullptr);
}

std::unique_ptr<tls::Session> sessionFor(int listenSocket, int fd)
{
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
