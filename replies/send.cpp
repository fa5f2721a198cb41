#include "send.h"

#include "outbox.h"

#include "display.h"
#include "notices.h"

namespace replies::internal {

void SendReply(int socket, std::uint64_t id, const std::string &reply) noexcept
{
    try {
        Outbox outbox;
        outbox.add(reply);
        outbox.send(socket, id);
        display::AppendLines(StatusMemo, outbox.notes());
    } catch (...) {
        // The status log has no memory for the line; the reply went or was
        // refused all the same, and what is short is said where it can be.
        display::Tell(display::Notice::QueueNoMemory, socket, "out of memory");
    }
}

}  // namespace replies::internal
