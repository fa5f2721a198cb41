#pragma once
// Replies that wait for their delay: one thread of the room's own sends each
// when it is due. Private to replies/.

#include <chrono>
#include <cstdint>
#include <string>

namespace replies::internal {

// Sends `reply` to the connection `id` on `socket` once `due` has come, if
// that connection is still there then (replies::ConnectionEnded drops it
// before). False, said (rate-limited), when the replies waiting for the
// connection or in all are at their bound. Starts the thread on first use.
// Throws std::bad_alloc or std::system_error when it cannot be held.
// `origin` is what sent it, as a sent line shows it ("rule 3").
bool SendLater(std::chrono::steady_clock::time_point due, int socket, std::uint64_t id, std::string reply,
               std::string origin);

}  // namespace replies::internal
