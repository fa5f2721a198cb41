#include "sender.h"

#include "nettesting.h"
#include "registry.h"
#include "transport.h"

#include "stackthread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

// What the tests hold a write up with.
namespace {

std::atomic<bool> pausing{false};
std::mutex pauseMutex;
std::function<void()> writePause;  // guarded by pauseMutex

void pauseForTesting()
{
    std::function<void()> f;
    {
        std::lock_guard lock(pauseMutex);
        f = writePause;
    }
    if (f)
        f();
}

}  // namespace

namespace net::internal {

void writeQueue(Registry &r, const std::shared_ptr<Connection> &c, std::unique_lock<std::mutex> &lock,
                Writer writer) noexcept
{
    Connection &k = *c;
    while (!k.dropWhenWritten && !k.outgoing.empty()) {
        // The line stays where it is while `writing` is set: a deque moves
        // none of its elements as others are added behind them.
        const std::string &line = k.outgoing.front();
        const char *const from = line.data() + k.sentOfFront;
        const size_t size = line.size() - k.sentOfFront;
        lock.unlock();
        if (pausing.load(std::memory_order_relaxed))
            pauseForTesting();
        const ssize_t sent = sendOn({k.fd, k.tls.get()}, from, size);
        const int error = sent < 0 ? errno : 0;
        lock.lock();
        if (sent < 0) {
            // A peer that has gone takes nothing more; MSG_NOSIGNAL keeps it
            // from ending the program. The connection's thread says what was
            // dropped as it closes.
            if (error != EAGAIN && error != EWOULDBLOCK) {
                k.dropWhenWritten = true;
                noteSendFailed(*k.tally, error);
            }
            break;
        }
        k.sentOfFront += size_t(sent);
        k.queued -= size_t(sent);
        r.queuedTotal -= size_t(sent);
        k.tally->queued.store(k.queued, std::memory_order_relaxed);
        if (size_t(sent) < size)
            break;  // the socket is full
        k.outgoing.pop_front();
        k.sentOfFront = 0;
    }
    k.writing = false;
    if (writer == Writer::queuing)
        --r.writers;
    if (k.dropWhenWritten) {
        k.dropWhenWritten = false;
        dropQueueLocked(r, k);
    } else if (k.outgoing.empty()) {
        stopSendingLocked(r, k);
    } else if (writer == Writer::queuing) {
        r.sending.push_back(c);  // into the room kept for this writer
        wakeSenderLocked(r);
    }
    r.settled.notify_all();
}

namespace {

// Gives the socket what it takes of the connection's lines without waiting.
void flush(Registry &r, const std::shared_ptr<Connection> &c)
{
    std::unique_lock lock(r.mutex);
    // One being written by the thread that queued its line is that thread's
    // to list again; one dropped meanwhile is no longer ours.
    if (c->writing || c->outgoing.empty())
        return;
    c->writing = true;
    writeQueue(r, c, lock, Writer::sender);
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
                polled.push_back(pollfd{pollableFd({c->fd, c->tls.get()}), POLLOUT, 0});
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
                    flush(r, watched[i]);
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
        threads::StartDetached("sender", threads::smallStack, [&r, wake] { sendForEver(r, wake); });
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

void net::PauseWritesForTesting(std::function<void()> f)
{
    std::lock_guard lock(pauseMutex);
    writePause = std::move(f);
    pausing = bool(writePause);
}
