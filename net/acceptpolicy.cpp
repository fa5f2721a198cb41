#include "acceptpolicy.h"
#include "nettesting.h"

#include "notices.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

using Clock = std::chrono::steady_clock;

namespace net::internal {

namespace {

// Descriptors that connections never take: what the window may still open
// beside them. Seen with Qt 6.4 (offscreen and xcb on Xvfb), by counting
// /proc/self/fd: each running QThread holds one (its event dispatcher's
// wakeup), and the global thread pool may run as many as the machine has
// cores; an open file dialog takes six more, a file being saved, a
// recording and each log's file of older lines one each. What the process
// holds at start (the display's connection, the application's own) is
// taken for as much again of what the window opens later.
constexpr int laterFiles = 10;
// Under a small limit the window gets no more than a share of it: at 64
// descriptors a reserve of 64 left no client served at all.
constexpr rlim_t reserveShare = 4;

std::atomic<int> need{-1};  // measured by measureReserve()

int openDescriptors()
{
    int n = 0;
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (const dirent *e = ::readdir(fds))
            n += e->d_name[0] != '.';
        ::closedir(fds);
        return n - 1;  // less the folder's own
    }
    for (int fd = 0; fd < 4096; ++fd)
        n += ::fcntl(fd, F_GETFD) != -1;
    return n;
}

// The descriptors kept free under `limit`.
rlim_t reserveUnder(rlim_t limit)
{
    if (need < 0)
        measureReserve();
    return std::min(rlim_t(need.load()), limit / reserveShare);
}

// Failures of accept(2) that belong to one pending connection, not to the
// listening socket: retry them, or one client's reset would end them all.
bool isTransientAcceptError(int error)
{
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

bool isOutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

bool isOutOfMemory(int error)
{
    return error == ENOBUFS || error == ENOMEM;
}

// Descriptors are handed out lowest first: a new one numbered within the
// reserve means that fewer than the reserve are left free.
bool eatsIntoReserve(int fd)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    return rlim_t(fd) + reserveUnder(limit.rlim_cur) >= limit.rlim_cur;
}

// accept(2) takes the number of its descriptor when it begins to wait: one
// that waited while connections filled the process may be numbered within
// the reserve though lower numbers have come free since. The socket under
// the lowest free number, the other closed; -1 (and `s` kept) when that
// too is within the reserve.
int renumberedDown(int s)
{
    const int lower = ::fcntl(s, F_DUPFD_CLOEXEC, 0);
    if (lower == -1)
        return -1;
    if (lower > s || eatsIntoReserve(lower)) {
        ::close(lower);
        return -1;
    }
    ::close(s);
    return lower;
}

// The failures a test has asked for: every accept fails with `error` until
// `until`. Looked at on every accept: the lock is taken only while armed.
struct Injected {
    std::atomic<bool> armed{false};
    std::mutex mutex;
    int error = 0;
    Clock::time_point until;
    std::atomic<int> failed{0};
};

Injected &injected()
{
    static auto *i = new Injected;  // lives for ever, as the listeners may
    return *i;
}

int acceptOnce(int listenSocket, sockaddr_storage &peer)
{
    Injected &i = injected();
    if (i.armed.load(std::memory_order_relaxed)) {
        std::lock_guard lock(i.mutex);
        if (i.error != 0 && Clock::now() < i.until) {
            ++i.failed;
            errno = i.error;
            return -1;
        }
        i.armed = false;  // its time is over
    }
    socklen_t length = sizeof peer;
    return ::accept4(listenSocket, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
}

// One descriptor kept in reserve for the moment the process runs out, shared
// by every listener.
struct Spare {
    std::mutex mutex;
    int fd = -1;
};

Spare &spare()
{
    static auto *s = new Spare;  // lives for ever, as the listeners may
    return *s;
}

int openDevNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

enum class Refusal { Refused, NotNeeded, NoSpare, ListenerFailed };

// Lets the spare go, so that the client waiting first is accepted and closed
// at once (it learns at once that it was refused, and the backlog does not
// fill), then takes the spare again. Not needed when a descriptor has come
// free meanwhile: the listener's own accept takes it.
Refusal refuseWaitingClient(int listenSocket)
{
    Spare &sp = spare();
    std::lock_guard lock(sp.mutex);
    const int probe = openDevNull();
    if (probe != -1) {
        if (sp.fd == -1)
            sp.fd = probe;
        else
            ::close(probe);
        return Refusal::NotNeeded;
    }
    if (sp.fd == -1)
        return Refusal::NoSpare;
    ::close(sp.fd);
    const int s = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    const int error = errno;
    if (s != -1)
        ::close(s);
    sp.fd = openDevNull();
    if (s != -1)
        return Refusal::Refused;
    return isOutOfDescriptors(error) || isOutOfMemory(error) || isTransientAcceptError(error) ? Refusal::NoSpare
                                                                                                : Refusal::ListenerFailed;
}

// The pause between two tries while the process is short of something: it
// grows, so that a shortage that lasts costs next to nothing, and stays
// short enough that a client is served soon after it ends.
class BackOff {
public:
    void wait()
    {
        std::this_thread::sleep_for(pause_);
        grow();
    }
    void grow() { pause_ = std::min(pause_ * 2, std::chrono::milliseconds(1000)); }
    std::chrono::milliseconds pause() const { return pause_; }
    void reset() { pause_ = std::chrono::milliseconds(10); }

private:
    std::chrono::milliseconds pause_{10};
};

// Out of descriptors, accept(2) fails at once whether a client waits or
// not. Waits for one (a while: a descriptor may come free meanwhile) and
// refuses it; false when the listening socket has failed meanwhile.
bool refuseWhileOut(int listenSocket, int error, BackOff &backOff)
{
    pollfd waiting{listenSocket, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, int(backOff.pause().count()));
    if (ready > 0 && (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return false;
    if (ready <= 0) {
        backOff.grow();
        return true;
    }
    switch (refuseWaitingClient(listenSocket)) {
    case Refusal::Refused:
        display::Tell(display::Notice::ClientRefused, -1, display::ReasonOf(error));
        backOff.reset();
        return true;
    case Refusal::NotNeeded:
    case Refusal::NoSpare:
        backOff.wait();
        return true;
    case Refusal::ListenerFailed:
        break;
    }
    return false;
}

}  // namespace

void measureReserve()
{
    int expected = -1;
    need.compare_exchange_strong(expected, openDescriptors() + int(std::thread::hardware_concurrency()) + laterFiles);
}

void openSpare()
{
    Spare &sp = spare();
    std::lock_guard lock(sp.mutex);
    if (sp.fd == -1)
        sp.fd = openDevNull();
}

int acceptServable(int listenSocket, sockaddr_storage &peer)
{
    BackOff backOff;
    bool toldWaiting = false;  // once for as long as memory stays short
    for (;;) {
        const int s = acceptOnce(listenSocket, peer);
        if (s != -1) {
            if (!eatsIntoReserve(s))
                return s;
            if (const int lower = renumberedDown(s); lower != -1)
                return lower;
            ::close(s);
            display::Tell(display::Notice::ClientRefused, -1, display::ReasonOf(EMFILE));
            continue;
        }
        const int error = errno;
        if (isTransientAcceptError(error))
            continue;
        if (isOutOfMemory(error)) {
            if (!std::exchange(toldWaiting, true))
                display::Tell(display::Notice::ClientWaits, -1, display::ReasonOf(error));
            backOff.wait();
            continue;
        }
        if (!isOutOfDescriptors(error) || !refuseWhileOut(listenSocket, error, backOff)) {
            errno = error;
            return -1;
        }
    }
}

}  // namespace net::internal

namespace net {

int ReservedDescriptors()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return int(internal::reserveUnder(limit.rlim_cur));
}

void FailAccepts(int error, int ms)
{
    internal::Injected &i = internal::injected();
    std::lock_guard lock(i.mutex);
    i.error = error;
    i.until = Clock::now() + std::chrono::milliseconds(ms);
    i.failed = 0;
    i.armed = error != 0;
}

int FailedAccepts()
{
    return internal::injected().failed;
}

}  // namespace net
