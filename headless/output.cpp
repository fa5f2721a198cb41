#include "output.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace headless {

using Clock = std::chrono::steady_clock;

struct Output::Shared {
    explicit Shared(int descriptor) : fd(descriptor), idleBell(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared()
    {
        if (idleBell != -1)
            ::close(idleBell);
    }
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;

    const int fd;
    // Rung each time the writer has written what it was handed, so that the
    // window's thread can wait for it in poll(2) beside the stop descriptor.
    const int idleBell;
    std::mutex mutex;  // guards what follows
    std::condition_variable handedOver;
    std::string handed;  // for the writer, not yet taken
    bool busy = false;   // bytes handed over and not yet written
    bool quit = false;
    int error = 0;
};

namespace {

// Every byte of `bytes`, or the errno of the write that failed. A
// descriptor left non-blocking by whoever gave it to us is waited for.
int writeAll(int fd, const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n >= 0) {
            at += size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return errno;
        pollfd room{fd, POLLOUT, 0};
        ::poll(&room, 1, -1);
    }
    return 0;
}

void ring(int bell)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t rung = ::write(bell, &one, sizeof one);
}

}  // namespace

void Output::writer(const std::shared_ptr<Shared> &shared)
{
    std::string taken;
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->handedOver.wait(lock, [&] { return !shared->handed.empty() || shared->quit; });
        if (shared->handed.empty())
            return;
        taken.swap(shared->handed);
        const bool failed = shared->error != 0;
        lock.unlock();
        // After a failure the rest goes nowhere: the reader has gone, or
        // the disk is full, and whoever flushes has been told.
        const int error = failed ? 0 : writeAll(shared->fd, taken);
        taken.clear();
        lock.lock();
        if (error)
            shared->error = error;
        if (shared->handed.empty())
            shared->busy = false;
        ring(shared->idleBell);
    }
}

Output::Output(int fd) : shared_(std::make_shared<Shared>(fd))
{
    // Detached: a writer blocked for good on a pipe nobody reads must not
    // hold up the program's end. It keeps what it shares alive itself.
    std::thread([shared = shared_] { writer(shared); }).detach();
}

Output::~Output()
{
    const std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
    shared_->handedOver.notify_one();
}

Flushed Output::waitIdle(const Patience &patience)
{
    for (;;) {
        {
            const std::lock_guard lock(shared_->mutex);
            if (shared_->error)
                return Flushed::failed;
            if (!shared_->busy)
                return Flushed::done;
        }
        int timeoutMs = -1;
        if (patience.until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*patience.until - Clock::now());
            if (left.count() <= 0)
                return Flushed::late;
            timeoutMs = int(left.count());
        }
        // Without a bell (no descriptor was left for it) the writer is looked at.
        if (shared_->idleBell == -1 && (timeoutMs == -1 || timeoutMs > 1))
            timeoutMs = 1;
        pollfd fds[2] = {{shared_->idleBell, POLLIN, 0}, {patience.stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, patience.stopFd == -1 ? 1 : 2, timeoutMs);
        if (ready > 0 && (fds[1].revents & POLLIN))
            return Flushed::stopped;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            std::uint64_t rings;
            [[maybe_unused]] const ssize_t heard = ::read(shared_->idleBell, &rings, sizeof rings);
        }
    }
}

Flushed Output::flush(const Patience &patience)
{
    if (pending_.empty())
        return error() ? Flushed::failed : Flushed::done;
    const Flushed idle = waitIdle(patience);
    if (idle == Flushed::failed)
        pending_.clear();  // it would go nowhere
    if (idle != Flushed::done)
        return idle;
    const std::lock_guard lock(shared_->mutex);
    // The writer's last buffer, emptied, comes back: neither side
    // allocates once both have grown.
    shared_->handed.swap(pending_);
    shared_->busy = true;
    shared_->handedOver.notify_one();
    return Flushed::done;
}

Flushed Output::drain(const Patience &patience)
{
    const Flushed flushed = flush(patience);
    return flushed == Flushed::done ? waitIdle(patience) : flushed;
}

int Output::error() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->error;
}

}  // namespace headless
