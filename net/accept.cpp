// AcceptClient: a client taken from a listening socket becomes a connection
// of ours.

#include "net.h"

#include "acceptpolicy.h"
#include "address.h"
#include "descriptor.h"
#include "registry.h"
#include "uses.h"

#include "display.h"
#include "format.h"

#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>

using display::AppendLine;
using text::Format;
using namespace net::internal;

namespace {

// An accepted connection until AcceptClient hands it on: if the logging
// throws before that (no memory, say), the connection is released rather
// than left for nobody to serve.
struct Unclaimed {
    int socket;
    ~Unclaimed()
    {
        if (socket != -1)
            net::CloseConnection(socket);
    }
};

}  // namespace

int AcceptClient(int listenSocket)
{
    sockaddr_storage peer{};
    const int s = acceptServable(listenSocket, peer);
    if (s == -1) {
        AppendLine(StatusMemo, "accept error");
        ::close(listenSocket);
        endUse();
        return -1;
    }
    {
        Descriptor accepted(s);  // until a Connection owns it
        auto c = std::make_shared<Connection>(s);
        accepted.release();
        addConnection(std::move(c));
    }
    Unclaimed unclaimed{s};

    const std::string host = hostName(peer);
    const unsigned peerPort = portOf(peer);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    AppendLine(StatusMemo, Format("============= %02d:%02d:%02d ============", local.tm_hour, local.tm_min, local.tm_sec));
    AppendLine(StatusMemo, Format("connection is established from client=%s port=%d", host.c_str(), int(peerPort)));
    AppendLine(StatusMemo, Format("comm socket no=%d", s));
    unclaimed.socket = -1;
    return s;
}
