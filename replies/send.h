#pragma once
// Replies on their way out, said as the operator's sends are. Private to
// replies/.

#include "outbox.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace replies::internal {

// Queues `replies` in order for the connection `id` on `socket` and writes
// "send to %d : |%s|" for each, in one hand-over to the status log; a reply
// refused for a full queue or for memory is said too, at most once a second
// (net/notices.h). A connection that has gone, or whose number names a
// newer one now, gets nothing and nothing is said. `outbox` is only room to
// work in, left empty. `origins` says what sent each, for the received-text
// log when it shows sent lines. Never throws.
void SendReplies(int socket, std::uint64_t id, std::span<const std::string_view> replies,
                 std::span<const std::string_view> origins, Outbox &outbox) noexcept;

}  // namespace replies::internal
