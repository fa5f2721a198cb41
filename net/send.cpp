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

// Queues `line` for `socket` (for its connection `id`, unless 0), all or
// nothing: what throws leaves the connection as it was. A line for an ended
// connection is dropped.
net::Queued queue(int socket, std::uint64_t id, std::string &&line)
{
    using net::Queued;
    return withConnection(socket, [&line, id](const std::shared_ptr<Connection> &c) {
        if (id != 0 && c->id != id)
            return Queued::gone;
        if (c->ended)
            return Queued::yes;
        if (c->queued + line.size() > queueLimit)
            return Queued::full;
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
        return Queued::yes;
    }).value_or(Queued::gone);
}

}  // namespace

void net::FailQueueingForTesting(int allocation)
{
    failingAllocation = allocation;
}

net::Queued net::QueueLine(int socket, std::uint64_t id, const char *text)
{
    const size_t length = std::strlen(text);
    if (length > 9998)
        return Queued::tooLong;
    try {
        allocating();
        std::string line;
        line.reserve(length + 2);
        line.append(text, length).append("\r\n");
        return queue(socket, id, std::move(line));
    } catch (const std::bad_alloc &) {
        return Queued::noMemory;
    }
}

int SendLine(int socket, const char *text)
{
    switch (net::QueueLine(socket, 0, text)) {
    case net::Queued::tooLong:
        AppendLine(StatusMemo, "string is too long");
        return -1;
    case net::Queued::noMemory:
        AppendLine(StatusMemo, Format("line to socket %d not sent: out of memory", socket));
        break;
    case net::Queued::full:
        AppendLine(StatusMemo, Format("send buffer of socket %d is full", socket));
        break;
    case net::Queued::yes:
    case net::Queued::gone:
        break;
    }
    return 0;
}
