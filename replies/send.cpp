#include "send.h"

#include "display.h"
#include "format.h"
#include "net.h"
#include "notices.h"

namespace replies::internal {

void SendReply(int socket, std::uint64_t id, const std::string &reply) noexcept
{
    try {
        switch (net::QueueLine(socket, id, reply.c_str())) {
        case net::Queued::gone:
            return;
        case net::Queued::tooLong:
            display::AppendLine(StatusMemo, "string is too long");
            break;
        case net::Queued::full:
            // A client that never reads would otherwise have every line it
            // sends answered with a refusal in the log.
            net::Tell(net::Notice::QueueFull, socket, "");
            break;
        case net::Queued::noMemory:
            net::Tell(net::Notice::QueueNoMemory, socket, "out of memory");
            break;
        case net::Queued::yes:
            break;
        }
        display::AppendLine(StatusMemo, text::Format("send to %d : |%s|", socket, reply.c_str()));
    } catch (...) {
        // The status log has no memory for the line; the reply went or was
        // refused all the same, and what is short is said where it can be.
        net::Tell(net::Notice::QueueNoMemory, socket, "out of memory");
    }
}

}  // namespace replies::internal
