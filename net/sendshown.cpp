#include "sendshown.h"

#include "sendend.h"

#include "display.h"
#include "sentline.h"
#include "sentlines.h"

#include <string>

namespace net {

Queued SendShown(int socket, std::string_view line, std::string_view origin)
{
    SentAt at;
    const Queued result = SendBytes(socket, line, at);
    if (result == Queued::yes && at.ms != 0 && display::SentLinesShown()) {
        const std::string shown = text::SentTag(socket, origin).append(line);
        const ReceivedLine sent{shown, at.ms, ShownEnd(SendEndInForce()), at.sinceBeforeMs};
        display::AppendLines(RecvMemo, {&sent, 1});
    }
    return result;
}

}  // namespace net
