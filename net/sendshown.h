#pragma once
// A line the operator sends (typed, to all, a named command's), shown in
// the received-text log as it is queued when sent lines are shown.

#include "net.h"

#include <string_view>

namespace net {

// SendBytes, and, when sent lines are shown (display/sentlines.h) and the
// line was queued, the line "%4d > [ORIGIN] %s" in the received-text log.
// Thread safe.
Queued SendShown(int socket, std::string_view line, std::string_view origin);

}  // namespace net
