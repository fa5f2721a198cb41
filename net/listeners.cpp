// The listening sockets still listening, and the operator's stop.

#include "listeners.h"

#include "address.h"
#include "connections.h"

#include <sys/socket.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace net::internal {

namespace {

struct Listed {
    unsigned port = 0;
    int family = 0;
    std::uint64_t taken = 0;
    bool stopping = false;  // shut down by the operator
};

struct Listening {
    std::mutex mutex;
    // By socket number: the order they were made in, but for a number reused.
    std::map<int, Listed> sockets;
};

// Made at its first use and kept for ever: listeners may still be in here
// as the process exits.
Listening &listening()
{
    static auto *l = new Listening;
    return *l;
}

}  // namespace

unsigned boundPort(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return portOf(address);
}

void addListener(int listenSocket) noexcept
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(listenSocket, reinterpret_cast<sockaddr *>(&address), &length);
    Listening &l = listening();
    std::lock_guard lock(l.mutex);
    try {
        l.sockets[listenSocket] = Listed{portOf(address), address.ss_family, 0, false};
    } catch (...) {
        // Unlisted: it listens all the same.
    }
}

void noteTaken(int listenSocket) noexcept
{
    Listening &l = listening();
    std::lock_guard lock(l.mutex);
    if (const auto it = l.sockets.find(listenSocket); it != l.sockets.end())
        ++it->second.taken;
}

bool removeListener(int listenSocket) noexcept
{
    Listening &l = listening();
    std::lock_guard lock(l.mutex);
    const auto it = l.sockets.find(listenSocket);
    if (it == l.sockets.end())
        return false;
    const bool stopped = it->second.stopping;
    l.sockets.erase(it);
    return stopped;
}

}  // namespace net::internal

namespace net {

using namespace internal;

std::vector<ListenerInfo> Listeners()
{
    Listening &l = listening();
    std::lock_guard lock(l.mutex);
    std::vector<ListenerInfo> all;
    all.reserve(l.sockets.size());
    for (const auto &[socket, listed] : l.sockets)
        all.push_back({socket, listed.port, listed.family, listed.taken});
    return all;
}

bool StopListener(int listenSocket)
{
    Listening &l = listening();
    std::lock_guard lock(l.mutex);
    const auto it = l.sockets.find(listenSocket);
    if (it == l.sockets.end() || it->second.stopping)
        return false;
    it->second.stopping = true;
    // Under the lock: the number cannot be closed, and given to another
    // socket, before this. Its accept fails now, as it would on its own.
    ::shutdown(listenSocket, SHUT_RDWR);
    return true;
}

}  // namespace net
