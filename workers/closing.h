#pragma once
// The last steps of a connection that was logged as accepted: its closed
// line, its entry off the socket list, its descriptor released. Shared by
// the listener (a client it could not hand on) and the connection thread.

namespace workers {

// How long a removal from the socket list that keeps failing is tried.
enum class Patience {
    Brief,         // a few times within a tenth of a second (a listener has clients to take)
    UntilRemoved,  // then once a second until it goes
};

// Writes "connection of socket %d is closed" (and after it why, unless its
// peer closed it: net::EndingNote), removes the socket's entry and
// releases the descriptor, each step run whatever the one before threw. The
// descriptor is released only once the list no longer shows its number, so
// that a send or a disconnect aimed at the entry never reaches a newer
// client given the same number: a removal that fails is tried again, and
// while it fails the connection is ended (it serves nothing) and kept, which
// the status log says once ("socket %d is kept open: ..."). Brief gives up
// after its tries and keeps the connection for good. Returns whether the
// list held the entry (true while it is kept).
bool CloseListed(int socket, Patience patience);

}  // namespace workers
