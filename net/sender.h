#pragma once
// The one thread that writes every connection's queued lines. Private to
// net/.

namespace net::internal {

struct Connection;
struct Registry;

// Gives the socket what it takes of the connection's first queued line,
// without waiting. True when more is queued and the socket may take it now;
// false when the queue is empty, the socket full, or the peer gone (its
// queue dropped). The registry's mutex is held.
bool sendSomeLocked(Registry &r, Connection &c);

// Makes the sender's wake-up descriptor and starts the sender, which then
// writes the lines queued so far and all later ones. Called once, by
// net::Start. Throws std::system_error when neither can be made.
void startSender();

}  // namespace net::internal
