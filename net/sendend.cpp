/*
 * Keeps the process-wide choice of line end in one atomic, and turns a choice into its bytes, its
 * name or the log's LineEnd.
 */
#include "sendend.h"

#include <atomic>

namespace net {

namespace {

std::atomic<SendEnd> inForce{SendEnd::crlf};

// Indexed by the enum's value, so the order here must match SendEnd's.
const char *const names[] = {"crlf", "lf", "cr", "none"};

}  // namespace

void SetSendEnd(SendEnd end)
{
    // Relaxed is enough: the value stands alone and publishes no other data.
    inForce.store(end, std::memory_order_relaxed);
}

SendEnd SendEndInForce()
{
    return inForce.load(std::memory_order_relaxed);
}

std::string_view SendEndBytes(SendEnd end)
{
    switch (end) {
    case SendEnd::lf:
        return "\n";
    case SendEnd::cr:
        return "\r";
    case SendEnd::none:
        return {};
    case SendEnd::crlf:
        break;
    }
    return "\r\n";
}

const char *SendEndName(SendEnd end)
{
    return names[int(end)];
}

std::optional<SendEnd> SendEndNamed(std::string_view name)
{
    // `none` must stay the last enumerator, or later ones are never found.
    for (int e = 0; e <= int(SendEnd::none); ++e)
        if (name == names[e])
            return SendEnd(e);
    return std::nullopt;
}

}  // namespace net

LineEnd net::ShownEnd(SendEnd end)
{
    switch (end) {
    case SendEnd::crlf:
        return LineEnd::crlf;
    case SendEnd::lf:
        return LineEnd::lf;
    case SendEnd::cr:
        return LineEnd::cr;
    case SendEnd::none:
        break;
    }
    return LineEnd::none;
}
