// SendLine: a line queued for the sender.

#include "net.h"

#include "nettesting.h"
#include "registry.h"

#include "display.h"
#include "format.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

using display::AppendLine;
using text::Format;
using namespace net::internal;

namespace {

std::atomic<int> failingAllocation{0};

// Stands before each allocation of queuing, for the tests to make it fail.
void allocating()
{
    if (failingAllocation.load(std::memory_order_relaxed) > 0 && failingAllocation.fetch_sub(1) == 1)
        throw std::bad_alloc();
}

// Queues `line` for `socket`, all or nothing: what throws leaves the
// connection as it was. False when the queue is full; a line for an ended
// connection or for no connection of ours is dropped.
bool queue(int socket, std::string &&line)
{
    return withConnection(socket, [&line](const std::shared_ptr<Connection> &c) {
        if (c->ended)
            return true;
        if (c->queued + line.size() > queueLimit)
            return false;
        Registry &r = registry();
        const size_t size = line.size();
        allocating();
        c->outgoing.push_back(std::move(line));
        if (c->outgoing.size() == 1) {
            // Listed for the sender only with a line to send: one listed with
            // none would be polled for room for ever.
            try {
                allocating();
                r.sending.push_back(c);
            } catch (...) {
                c->outgoing.pop_back();
                throw;
            }
            wakeSenderLocked(r);
        }
        c->queued += size;
        return true;
    }).value_or(true);
}

}  // namespace

void net::FailQueueingForTesting(int allocation)
{
    failingAllocation = allocation;
}

int SendLine(int socket, const char *text)
{
    const size_t length = std::strlen(text);
    if (length > 9998) {
        AppendLine(StatusMemo, "string is too long");
        return -1;
    }
    bool queued;
    try {
        allocating();
        std::string line;
        line.reserve(length + 2);
        line.append(text, length).append("\r\n");
        queued = queue(socket, std::move(line));
    } catch (const std::bad_alloc &) {
        AppendLine(StatusMemo, Format("line to socket %d not sent: out of memory", socket));
        return 0;
    }
    if (!queued)
        AppendLine(StatusMemo, Format("send buffer of socket %d is full", socket));
    return 0;
}
