#pragma once
// A peer's host name for its accept lines, looked up without waiting long on
// a slow or missing name service. Private to net/.

#include <sys/socket.h>

#include <chrono>
#include <string>

namespace net::internal {

// How long a connection waits for its peer's name before it goes on without.
inline constexpr std::chrono::milliseconds lookupBound{2000};

// The peer's host name if the lookup gives one within `bound`, else its
// numeric address. The lookup runs on a helper thread of its own, which may
// outlive the wait; without room for such a thread, or while many are still
// out, there is no lookup at all. Thread safe.
std::string hostNameWithin(const sockaddr_storage &peer, std::chrono::milliseconds bound);

}  // namespace net::internal
