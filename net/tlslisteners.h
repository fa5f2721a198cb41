#pragma once
// Which listening sockets speak TLS, and with what certificate. Private to
// net/.

#include <memory>

namespace tls {
class Context;
class Session;
}  // namespace tls

namespace net::internal {

// From now on, clients of `listenSocket` speak TLS with `context`, or plain
// TCP when it is null. Thread safe, as the three below.
void listenWith(int listenSocket, std::shared_ptr<const tls::Context> context);

// Before `listenSocket` is closed: its number may be a plain listener's next.
void forgetListener(int listenSocket);

// The session for a client `fd` just accepted on `listenSocket`; null for a
// plain listener's. Throws std::bad_alloc.
std::unique_ptr<tls::Session> sessionFor(int listenSocket, int fd);

}  // namespace net::internal
