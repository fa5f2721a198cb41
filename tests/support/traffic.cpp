/*
 * Moves bytes over plain sockets, looping over partial results until the count, an end or the
 * deadline is reached. Where the event loop must go on running, a short look at the socket is
 * repeated inside waitFor. peerEnded, and so seesEnd, consumes pending data to reach the end, so
 * take what a test still wants first.
 */
#include "traffic.h"

#include "waitfor.h"

#include <QElapsedTimer>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

namespace support {

bool sendAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void resetClose(Fd &client)
{
    const linger abort{1, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    client.reset();
}

std::string receiveBytes(int fd, size_t count, int ms)
{
    std::string out;
    QElapsedTimer timer;
    timer.start();
    while (out.size() < count) {
        const int left = ms - int(timer.elapsed());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            break;
        char buf[65536];
        // Takes no more than is missing, so that bytes after the count stay in the socket for the
        // next read.
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, count - out.size()), 0);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

std::string receiveBytesServing(int fd, size_t count, int ms)
{
    std::string out;
    waitFor([&] {
        out += receiveBytes(fd, count - out.size(), 1);
        return out.size() >= count;
    }, ms);
    return out;
}

bool nothingWaiting(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

int unread(int fd)
{
    // Stays -1 when the ioctl fails, which tells that from an empty socket.
    int n = -1;
    ::ioctl(fd, SIOCINQ, &n);
    return n;
}

bool peerEnded(int fd)
{
    for (;;) {
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0)
            return true;
        // Nothing there yet, or a signal, is no end; another error, such as a reset, is.
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
}

bool seesEnd(int fd, int ms)
{
    return waitFor([fd] { return peerEnded(fd); }, ms);
}

long sendBufferMax()
{
    long least = 0, initial = 0, most = 0;
    std::ifstream("/proc/sys/net/ipv4/tcp_wmem") >> least >> initial >> most;
    return most;
}

std::string numberedLine(int k, size_t size)
{
    char number[16];
    std::snprintf(number, sizeof number, "%05d", k % 100000);
    std::string line(number);
    // With k 27 and size 10: "00027", then letter 27 % 26 = 1, a space at i 7: "00027bb bb".
    for (size_t i = 5; i < size; ++i)
        line += i % 8 == 7 ? ' ' : char('a' + k % 26);
    return line;
}

}  // namespace support
