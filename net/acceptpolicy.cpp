#include "acceptpolicy.h"

#include "display.h"
#include "format.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

using display::AppendLine;
using text::Format;

namespace net::internal {

namespace {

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

// Failures of accept(2) that say the process or the system is out of
// descriptors or memory at this moment. The listening socket is sound; the
// client waiting in its backlog would wait there until one came free.
bool isShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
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
    return isShortage(error) || isTransientAcceptError(error) ? Refusal::NoSpare : Refusal::ListenerFailed;
}

// At the limit accept(2) fails at once, whether a client waits or not. True
// when the listener is to try again, which serves clients as soon as a
// descriptor has come free (without a spare it waits first, rather than
// spinning).
bool waitOutShortage(int listenSocket, int error)
{
    pollfd waiting{listenSocket, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 100);
    if (ready > 0 && (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return false;
    if (ready <= 0)
        return true;
    switch (refuseWaitingClient(listenSocket)) {
    case Refusal::Refused:
        AppendLine(StatusMemo, Format("accept error: %s, connection refused",
                                      error == EMFILE || error == ENFILE ? "too many open files" : "out of memory"));
        return true;
    case Refusal::NotNeeded:
        return true;
    case Refusal::NoSpare:
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
    case Refusal::ListenerFailed:
        break;
    }
    return false;
}

}  // namespace

void openSpare()
{
    Spare &sp = spare();
    std::lock_guard lock(sp.mutex);
    if (sp.fd == -1)
        sp.fd = openDevNull();
}

bool retryAccept(int listenSocket, int error)
{
    return isShortage(error) ? waitOutShortage(listenSocket, error) : isTransientAcceptError(error);
}

}  // namespace net::internal
