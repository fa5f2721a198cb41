#pragma once
// The listening sockets still listening, for the operator to see and stop
// (connections.h). Private to net/.

namespace net::internal {

// A listening socket made: listed, with its port and family. Short of
// memory it goes unlisted (and cannot be stopped by the operator).
void addListener(int listenSocket) noexcept;

// A connection taken on it.
void noteTaken(int listenSocket) noexcept;

// Off the list, just before the socket is closed: whether the operator
// stopped it (StopListener).
bool removeListener(int listenSocket) noexcept;

// The port a socket is bound to, of either family; 0 if it has none.
unsigned boundPort(int socket);

}  // namespace net::internal
