#pragma once
// Which clients AcceptClient takes, and what it does when accept(2) fails:
// the descriptors kept in reserve for the window, the descriptor kept for
// refusing clients once the process has run out, and the wait while memory
// is short. Private to net/.

#include <sys/socket.h>

namespace net::internal {

// Measures, once, the descriptors that connections leave free for the rest
// of the process: those it holds now and what may open later (see
// acceptpolicy.cpp). Called by net::Start, before any listener; otherwise
// done at the first accept.
void measureReserve();

// Takes the spare descriptor, if not held already. Called by net::Start,
// before any listener; without it, a client that comes when the process is
// out of descriptors waits in the backlog instead of being refused.
void openSpare();

// Waits for the next client on `listenSocket` that the process has room to
// serve, and returns its connected socket with the peer's address in
// `peer`. A client that would leave fewer than the reserved descriptors
// free (those measured, at most a quarter of the limit), or that comes when the process is out of them, is refused (accepted
// and closed, "accept error: too many open files, connection refused").
// While memory is short, accepting waits (10 ms, doubling up to a second
// between tries) and says so once ("accept error: out of memory,
// connection waits"). Failures of one pending connection are retried at
// once. Returns -1, errno set, when the listening socket itself has failed.
int acceptServable(int listenSocket, sockaddr_storage &peer);

}  // namespace net::internal
