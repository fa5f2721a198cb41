#pragma once
// Writing a connection's queued lines outside the registry's lock, and the
// one thread that writes what a socket could not take at once. Private to
// net/.

#include <memory>
#include <mutex>

namespace net::internal {

struct Connection;
struct Registry;

// Who writes: the thread that queued a line into an empty queue, with room
// kept in `sending` for listing what is left (Registry::writers), or the
// sender, for a connection it has listed.
enum class Writer { queuing, sender };

// Gives the socket what it takes of the connection's queue without waiting,
// the registry's mutex released for each send(2), so that no connection
// waits for another's sends. The caller has set c->writing under `lock`, and
// holds the lock again on return, c->writing clear; what the socket did not
// take is listed for the sender, and the queue of a peer that has gone is
// dropped.
void writeQueue(Registry &r, const std::shared_ptr<Connection> &c, std::unique_lock<std::mutex> &lock,
                Writer writer) noexcept;

// Makes the sender's wake-up descriptor and starts the sender, which then
// writes the lines queued so far and all later ones. Called once, by
// net::Start. Throws std::system_error when neither can be made.
void startSender();

}  // namespace net::internal
