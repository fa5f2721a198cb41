// SendLine: a line queued for the sender.

#include "net.h"

#include "registry.h"

#include "display.h"
#include "format.h"

#include <cstring>
#include <string>

using display::AppendLine;
using text::Format;
using namespace net::internal;

int SendLine(int socket, const char *text)
{
    const size_t length = std::strlen(text);
    if (length > 9998) {
        AppendLine(StatusMemo, "string is too long");
        return -1;
    }
    std::string line(text, length);
    line += "\r\n";
    // Queued, or dropped with the connection; false: the queue is full.
    const auto queued = withConnection(socket, [&line](const std::shared_ptr<Connection> &c) {
        if (c->ended)
            return true;
        if (c->queued + line.size() > queueLimit)
            return false;
        Registry &r = registry();
        if (c->outgoing.empty()) {
            r.sending.push_back(c);
            wakeSenderLocked(r);
        }
        c->queued += line.size();
        c->outgoing.push_back(std::move(line));
        return true;
    });
    if (!queued.value_or(true))
        AppendLine(StatusMemo, Format("send buffer of socket %d is full", socket));
    return 0;
}
