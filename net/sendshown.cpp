#include "sendshown.h"

#include "sendend.h"

#include "display.h"
#include "record.h"
#include "sentline.h"
#include "sentlines.h"

#include <functional>
#include <new>
#include <string>

namespace net {

Queued QueueShown(int socket, std::uint64_t id, std::string_view line, std::string_view origin)
{
    Queued result = Queued::gone;
    bool queued = false;
    const auto queue = [&](SentAt *at) {
        QueueLines(socket, id, {&line, 1}, {&result, 1}, at);
        queued = true;
    };
    if (display::SentLinesShown()) {
        try {
            const std::string shown = text::SentTag(socket, origin).append(line);
            ReceivedLine sent{shown, 0, ShownEnd(SendEndInForce())};
            // Queued where it is shown, on the window's thread: its time
            // and its wait are known once it is.
            display::AppendLines(RecvMemo, {&sent, 1}, [&] {
                SentAt at;
                queue(&at);
                sent.arrivalMs = at.ms;
                sent.sinceSentMs = at.sinceBeforeMs;
                const bool shownNow = result == Queued::yes && at.ms != 0;
                // A recording takes what the log shows, in the same step.
                if (shownNow && record::Recording())
                    record::Line(sent.arrivalMs, sent.text);
                return shownNow;
            });
        } catch (const std::bad_alloc &) {
            // No memory to show it: it goes all the same, unseen.
        }
    }
    // Hidden, or the window closing took no step.
    if (!queued)
        queue(nullptr);
    return result;
}

Queued SendShown(int socket, std::string_view line, std::string_view origin)
{
    const Queued result = QueueShown(socket, 0, line, origin);
    SayQueued(socket, result);
    return result;
}

}  // namespace net
