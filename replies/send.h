#pragma once
// One reply on its way out, said as the operator's sends are. Private to
// replies/.

#include <cstdint>
#include <string>

namespace replies::internal {

// Queues `reply` for the connection `id` on `socket` and writes "send to
// %d : |%s|"; a reply refused for a full queue or for memory is said too, at
// most once a second (net/notices.h). A connection that has gone, or whose
// number names a newer one now, gets nothing and nothing is said. Never
// throws.
void SendReply(int socket, std::uint64_t id, const std::string &reply) noexcept;

}  // namespace replies::internal
