#pragma once
// The one thread that writes every connection's queued lines. Private to
// net/.

namespace net::internal {

// Makes the sender's wake-up descriptor and starts the sender, which then
// writes the lines queued so far and all later ones. Called once, by
// net::Start. Throws std::system_error when neither can be made.
void startSender();

}  // namespace net::internal
