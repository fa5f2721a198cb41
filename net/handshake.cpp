// net::Handshake: a TLS listener's client, secured on its own thread before
// its first line.

#include "net.h"
#include "nettesting.h"

#include "registry.h"
#include "session.h"

#include "display.h"
#include "format.h"

#include <atomic>
#include <chrono>

using display::AppendLine;
using text::Format;
using namespace net::internal;

namespace {

// A client that never finishes its handshake holds its own thread this long,
// and nothing else.
constexpr std::chrono::milliseconds handshakeLimit{10000};
std::atomic<long long> limitSet{0};  // by a test; 0: handshakeLimit

}  // namespace

namespace net {

bool Handshake(int socket)
{
    const std::shared_ptr<Connection> c =
        withConnection(socket, [](const auto &held) { return held; }).value_or(nullptr);
    if (!c || !c->tls)
        return true;
    const long long set = limitSet.load(std::memory_order_relaxed);
    const std::string why = c->tls->Handshake(set != 0 ? std::chrono::milliseconds(set) : handshakeLimit);
    if (!why.empty()) {
        // The operator's disconnect, or the last listener's end, is no
        // failure of the client's.
        if (!IsEnded(socket))
            AppendLine(StatusMemo, Format("TLS handshake with socket %d failed: %s", socket, why.c_str()));
        return false;
    }
    // Lines queued meanwhile (the operator's, a rule's) wait for the sender,
    // which polls a socket only once its session is ready.
    withConnection(socket, [](const auto &) { wakeSenderLocked(registry()); });
    AppendLine(StatusMemo, Format("TLS on socket %d: %s", socket, c->tls->Description().c_str()));
    return true;
}

void SetHandshakeLimitForTesting(std::chrono::milliseconds limit)
{
    limitSet = limit.count();
}

}  // namespace net
