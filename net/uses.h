#pragma once
// Uses of the socket layer: one per listening socket that has not failed.
// Private to net/.

namespace net::internal {

void startUse();

// Ending the last use ends every connection, as the socket layer's clean-up
// did on the platform this server comes from.
void endUse();

}  // namespace net::internal
