#include "send.h"

#include "display.h"
#include "notices.h"

namespace replies::internal {

void SendReplies(int socket, std::uint64_t id, std::span<const std::string_view> replies,
                 std::span<const std::string_view> origins, Outbox &outbox) noexcept
{
    try {
        for (size_t i = 0; i < replies.size(); ++i)
            outbox.add(replies[i], origins[i]);
        // Each shown as it goes: its client's answer must not come first.
        outbox.send(socket, id, true);
        display::AppendLines(StatusMemo, outbox.notes());
    } catch (...) {
        // The status log has no memory for the lines; the replies went or
        // were refused all the same, and what is short is said where it can be.
        display::Tell(display::Notice::QueueNoMemory, socket, "out of memory");
    }
    outbox.clear();
}

}  // namespace replies::internal
