#include "sender.h"

#include "registry.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace net::internal {

// One send(2) of the first line queued, without waiting.
bool sendSomeLocked(Registry &r, Connection &c)
{
    for (;;) {
        if (c.outgoing.empty())
            return false;
        const std::string &line = c.outgoing.front();
        const ssize_t sent =
            ::send(c.fd, line.data() + c.sentOfFront, line.size() - c.sentOfFront, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // A peer that has gone takes nothing more; MSG_NOSIGNAL keeps it
            // from ending the program. The connection's thread says what was
            // dropped as it closes.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                dropQueueLocked(r, c);
            return false;
        }
        c.sentOfFront += size_t(sent);
        c.queued -= size_t(sent);
        if (c.sentOfFront == line.size()) {
            c.outgoing.pop_front();
            c.sentOfFront = 0;
        }
        if (c.outgoing.empty()) {
            stopSendingLocked(r, c);
            return false;
        }
        return true;
    }
}

namespace {

// Gives the socket what it takes of the connection's lines without waiting,
// one send(2) at a time, so that nobody waits long for the mutex.
void flush(Registry &r, Connection &c)
{
    for (;;) {
        std::lock_guard lock(r.mutex);
        if (!sendSomeLocked(r, c))
            return;
    }
}

// Waits until a socket with lines queued has room, or until it is told of
// new lines on `wake`. Nothing waits for it at exit.
[[noreturn]] void sendForEver(Registry &r, int wake)
{
    std::vector<std::shared_ptr<Connection>> watched;
    std::vector<pollfd> polled;
    for (;;) {
        try {
            std::lock_guard lock(r.mutex);
            watched = r.sending;
            polled.assign(1, pollfd{wake, POLLIN, 0});
            for (const auto &c : watched)
                polled.push_back(pollfd{c->fd, POLLOUT, 0});
        } catch (const std::bad_alloc &) {
            // Memory runs short for the moment: every connection's sends
            // wait and try again, rather than the whole program ending here.
            watched.clear();
            ::poll(nullptr, 0, 10);
            continue;
        }
        if (::poll(polled.data(), polled.size(), -1) > 0) {
            eventfd_t told;
            ::eventfd_read(wake, &told);
            for (size_t i = 0; i < watched.size(); ++i)
                if (polled[i + 1].revents != 0)
                    flush(r, *watched[i]);
        }
        watched.clear();  // a connection closed meanwhile closes its descriptor here
    }
}

}  // namespace

void startSender()
{
    Registry &r = registry();
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake == -1)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        std::thread(sendForEver, std::ref(r), wake).detach();
    } catch (...) {
        ::close(wake);
        throw;
    }
    std::lock_guard lock(r.mutex);
    r.wake = wake;
    // Lines queued after the sender's first look but before it could be
    // told of them.
    wakeSenderLocked(r);
}

}  // namespace net::internal
