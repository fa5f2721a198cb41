// AcceptClient: a client taken from a listening socket becomes a connection
// of ours; AnnounceClient: its accept lines.

#include "net.h"

#include "acceptpolicy.h"
#include "address.h"
#include "descriptor.h"
#include "listeners.h"
#include "lookup.h"
#include "registry.h"
#include "session.h"
#include "tally.h"
#include "tlslisteners.h"
#include "uses.h"

#include "clocktime.h"
#include "display.h"
#include "format.h"

#include <unistd.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>

using display::AppendLine;
using text::Format;
using namespace net::internal;

int AcceptClient(int listenSocket, net::Arrival &arrival)
{
    sockaddr_storage peer{};
    const int s = acceptServable(listenSocket, peer);
    if (s == -1) {
        if (removeListener(listenSocket))
            AppendLine(StatusMemo, Format("listener of socket %d stopped: the operator stopped it", listenSocket));
        else
            AppendLine(StatusMemo, "accept error");
        forgetListener(listenSocket);
        ::close(listenSocket);
        endUse();
        return -1;
    }
    // Not time(2): it reads a coarser clock, which may still give the last
    // second for a few milliseconds after every other clock has moved on.
    const std::int64_t nowMs = text::WallClockMs();
    {
        Descriptor accepted(s);  // until a Connection owns it
        auto c = std::make_shared<Connection>(s);
        accepted.release();
        // Its handshake is its own thread's (net::Handshake): a client that
        // never makes one holds up no other.
        c->tls = sessionFor(listenSocket, s);
        Tally &t = *c->tally;
        t.address = numericHost(peer);
        t.peerPort = portOf(peer);
        t.listenPort = boundPort(listenSocket);
        t.sinceMs = nowMs;
        const std::shared_ptr<Tally> tally = c->tally;
        track(tally);
        try {
            addConnection(std::move(c));
        } catch (...) {
            retire(*tally);
            throw;
        }
    }
    noteTaken(listenSocket);
    arrival = {peer, std::time_t(nowMs / 1000)};
    return s;
}

namespace net {

void AnnounceClient(int socket, const Arrival &arrival, NameLookup lookup)
{
    const std::string host =
        lookup == NameLookup::bounded ? hostNameWithin(arrival.peer, lookupBound) : numericHost(arrival.peer);
    // Compared with the address the listener wrote down, not made again
    // here: getnameinfo's stack would cost each connection's thread a page.
    if (lookup == NameLookup::bounded)
        withConnection(socket, [&host](const auto &c) {
            if (host != c->tally->address)
                nameFound(*c->tally, host);
        });
    std::tm local{};
    localtime_r(&arrival.time, &local);
    const std::string banner =
        Format("============= %02d:%02d:%02d ============", local.tm_hour, local.tm_min, local.tm_sec);
    const std::string established =
        Format("connection is established from client=%s port=%d", host.c_str(), int(portOf(arrival.peer)));
    const std::string number = Format("comm socket no=%d", socket);
    // Connections announce themselves from threads of their own: one at a
    // time, so that a reader of the log (or a script) finds each client's
    // socket number in the line after its own host and port.
    static std::mutex announcing;
    std::lock_guard lock(announcing);
    AppendLine(StatusMemo, banner);
    AppendLine(StatusMemo, established);
    AppendLine(StatusMemo, number);
}

}  // namespace net
