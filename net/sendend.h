#pragma once
// What every line sent to a client ends with: the operator's, those sent to
// all and the replies alike. Set from any thread (the window's, as the
// operator chooses); each line takes the end in force when it is queued.
// Unset, it is CR LF, as net.h's line format says. Thread safe.

#include "receivedline.h"

#include <optional>
#include <string_view>

namespace net {

enum class SendEnd { crlf, lf, cr, none };

void SetSendEnd(SendEnd end);
SendEnd SendEndInForce();

// The bytes `end` puts after a line.
std::string_view SendEndBytes(SendEnd end);

// How a sent line ending with `end` shows it, as a received line's end.
LineEnd ShownEnd(SendEnd end);

// "crlf", "lf", "cr", "none", and back (nothing for any other name).
const char *SendEndName(SendEnd end);
std::optional<SendEnd> SendEndNamed(std::string_view name);

}  // namespace net
