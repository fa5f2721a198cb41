#pragma once
// A line sent to a client and shown in the received-text log as it is
// queued, when sent lines are shown (display/sentlines.h): the queueing and
// the showing are one step on the window's thread, so that no line the
// client sends once it has this one can be shown before it.

#include "net.h"

#include <cstdint>
#include <string_view>

namespace net {

// QueueLines for one line, and, when sent lines are shown and it was
// queued, the line "%4d > [ORIGIN] %s" in the received-text log and in the
// recording, if one runs. With
// sent lines hidden, or once the window has begun to close, the line is
// only queued. Thread safe; a thread that holds nothing the window's
// thread takes (display.h).
Queued QueueShown(int socket, std::uint64_t id, std::string_view line, std::string_view origin);

// SendBytes (its status lines for a refusal) by way of QueueShown.
Queued SendShown(int socket, std::string_view line, std::string_view origin);

}  // namespace net
