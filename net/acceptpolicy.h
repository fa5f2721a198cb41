#pragma once
// What AcceptClient does when accept(2) fails, and the descriptor kept in
// reserve for the moment the process runs out. Private to net/.

namespace net::internal {

// Takes the spare descriptor, if not held already. Called by net::Start,
// before any listener; without it, a client that comes when the process is
// out of descriptors waits in the backlog instead of being refused.
void openSpare();

// Whether to accept again after accept(2) on `listenSocket` failed with
// `error`. Failures of one pending connection are retried at once. At a
// shortage of descriptors or memory, waits up to 100 ms for a client, and
// refuses it (accepts and closes it, writing "accept error: ..., connection
// refused") if there is still nothing to serve it with. False: the listening
// socket itself has failed.
bool retryAccept(int listenSocket, int error);

}  // namespace net::internal
