#include "registry.h"

#include "net.h"
#include "nettesting.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace net::internal {

Connection::Connection(int descriptor) : fd(descriptor) {}

Connection::~Connection()
{
    ::close(fd);
}

Registry &registry()
{
    static auto *r = new Registry;
    return *r;
}

void addConnection(std::shared_ptr<Connection> c)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (r.uses == 0)
        endLocked(r, *c);
    const int fd = c->fd;
    r.live[fd] = std::move(c);
}

void wakeSenderLocked(Registry &r)
{
    if (r.wake != -1)
        ::eventfd_write(r.wake, 1);
}

void stopSendingLocked(Registry &r, Connection &c)
{
    std::erase_if(r.sending, [&c](const auto &held) { return held.get() == &c; });
}

void dropQueueLocked(Registry &r, Connection &c)
{
    if (c.outgoing.empty())
        return;
    c.outgoing.clear();
    c.sentOfFront = 0;
    c.queued = 0;
    stopSendingLocked(r, c);
    wakeSenderLocked(r);  // so that it lets go of the connection
}

void endLocked(Registry &r, Connection &c)
{
    c.ended = true;
    dropQueueLocked(r, c);
    ::shutdown(c.fd, SHUT_RDWR);
}

}  // namespace net::internal

namespace net {

using namespace internal;

bool EndConnection(int socket)
{
    return withConnection(socket, [](const auto &c) { endLocked(registry(), *c); });
}

void CloseConnection(int socket)
{
    std::shared_ptr<Connection> c;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.live.find(socket);
        if (it == r.live.end())
            return;
        c = std::move(it->second);
        r.live.erase(it);
        dropQueueLocked(r, *c);
    }
    // c goes here: the descriptor closes now, or when the sender, woken, lets go.
}

bool IsConnection(int socket)
{
    return withConnection(socket, [](const auto &) {});
}

size_t QueuedBytes(int socket)
{
    return withConnection(socket, [](const auto &c) { return c->queued; }).value_or(0);
}

int ConnectionCount()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return int(r.live.size());
}

}  // namespace net
