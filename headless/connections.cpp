// Until the socket layer keeps each connection's figures itself, they are
// made here, in this file alone, from what there is today:
// - peer: getpeername(2) on the connection's descriptor when its entry is
//   listed (the descriptor stays open until the entry has gone);
// - since: the moment the entry was listed, just after the accept;
// - lines and bytes in: the received lines the run has written, counted by
//   their text (the tag and the line end not counted);
// - lines and bytes out: the lines the status log says were sent ("send to
//   %d : |%s|"), each with its CR LF: a line refused for a full queue is
//   counted as well, and what the socket itself took is not known.
// snapshot() is the one way out.

#include "connections.h"

#include "clocktime.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace headless {
namespace {

// "ADDR:PORT" of the peer of `fd`, IPv4 for a v4-mapped one; "" if none.
std::string peerOf(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    if (address.ss_family == AF_INET6) {
        const auto &six = reinterpret_cast<const sockaddr_in6 &>(address);
        if (IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) {
            sockaddr_in four{};
            four.sin_family = AF_INET;
            four.sin_port = six.sin6_port;
            std::memcpy(&four.sin_addr, &six.sin6_addr.s6_addr[12], sizeof four.sin_addr);
            std::memcpy(&address, &four, sizeof four);
            length = sizeof four;
        }
    }
    char host[NI_MAXHOST], port[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&address), length, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    return address.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

}  // namespace

void Connections::append(const QString &shown)
{
    bool number = false;
    const int socket = shown.toInt(&number);
    if (!number)
        return;
    order_.push_back(socket);
    // A number used again is a new connection: its figures start afresh.
    known_[socket] = {socket, peerOf(socket), text::WallClockMs(), {}, {}};
}

int Connections::find(const QString &shown) const
{
    for (size_t i = 0; i < order_.size(); ++i)
        if (QString::number(order_[i]) == shown)
            return int(i);
    return -1;
}

void Connections::remove(int position)
{
    const int socket = order_[size_t(position)];
    order_.erase(order_.begin() + position);
    if (std::find(order_.begin(), order_.end(), socket) == order_.end())
        known_.erase(socket);
}

std::string Connections::peer(int socket) const
{
    const auto it = known_.find(socket);
    return it == known_.end() ? std::string() : it->second.peer;
}

void Connections::received(int socket, const Counts &lines)
{
    if (const auto it = known_.find(socket); it != known_.end()) {
        it->second.in.lines += lines.lines;
        it->second.in.bytes += lines.bytes;
    }
}

void Connections::sent(int socket, size_t bytes)
{
    if (const auto it = known_.find(socket); it != known_.end()) {
        ++it->second.out.lines;
        it->second.out.bytes += bytes + 2;  // CR LF
    }
}

std::vector<ConnectionStats> Connections::snapshot() const
{
    std::vector<ConnectionStats> all;
    std::unordered_set<int> given;  // a number listed twice is one connection
    for (const int socket : order_)
        if (given.insert(socket).second)
            all.push_back(known_.at(socket));
    return all;
}

}  // namespace headless
