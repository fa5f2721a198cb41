// The figures are the socket layer's own (net::Connections()): the peer as
// it was accepted, since when, every line and byte in and out. What is kept
// here is the list itself and each entry's peer, looked up once as it is
// listed: every received line names its peer.
// snapshot() is the one way out.

#include "connectionlist.h"

#include "connections.h"

#include <algorithm>
#include <unordered_set>

namespace headless {
namespace {

// "ADDR:PORT", "[ADDR]:PORT" for IPv6, of `c`'s peer.
std::string peerOf(const net::ConnectionInfo &c)
{
    const std::string port = std::to_string(c.peerPort);
    return c.address.find(':') != std::string::npos ? "[" + c.address + "]:" + port : c.address + ":" + port;
}

// The live connection numbered `socket`; null when there is none.
const net::ConnectionInfo *liveOf(const std::vector<net::ConnectionInfo> &all, int socket)
{
    for (const net::ConnectionInfo &c : all)
        if (c.socket == socket && c.closedMs == 0)
            return &c;
    return nullptr;
}

}  // namespace

void Connections::append(const QString &shown)
{
    bool number = false;
    const int socket = shown.toInt(&number);
    if (!number)
        return;
    order_.push_back(socket);
    // A number used again is a new connection: its peer is looked up afresh.
    const auto all = net::Connections();
    const net::ConnectionInfo *c = liveOf(all, socket);
    known_[socket] = c ? peerOf(*c) : std::string();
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
    return it == known_.end() ? std::string() : it->second;
}

std::vector<ConnectionStats> Connections::snapshot() const
{
    const std::vector<net::ConnectionInfo> live = net::Connections();
    std::vector<ConnectionStats> all;
    std::unordered_set<int> given;  // a number listed twice is one connection
    for (const int socket : order_) {
        if (!given.insert(socket).second)
            continue;
        ConnectionStats s{socket, known_.at(socket), 0, {}, {}};
        if (const net::ConnectionInfo *c = liveOf(live, socket)) {
            s.sinceMs = c->sinceMs;
            s.in = {c->linesIn, c->bytesIn};
            s.out = {c->linesOut, c->bytesOut};
        }
        all.push_back(s);
    }
    return all;
}

}  // namespace headless
