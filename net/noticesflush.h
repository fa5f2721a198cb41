#pragma once
// The notices' own thread. Private to net/.

namespace net::internal {

// Starts the thread that writes the notices held back by the rate limit;
// before it runs, they wait for the next notice of their kind. Called once,
// by net::Start. Throws std::system_error when no thread can be made.
void startNotices();

}  // namespace net::internal
