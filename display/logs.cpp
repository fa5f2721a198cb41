// The logs' operations, for the status log and the received-text log
// alike. They take each line's bytes as they came: what shows a log
// converts only what it shows, and a line costs its length however long
// the log.

#include "display.h"

#include "bound.h"
#include "clocktime.h"
#include "windowthread.h"

namespace display {

using internal::bound;

void AppendLine(Log log, std::string_view text)
{
    // The caller's moment, not the window thread's: the line came before
    // its turn there.
    AppendLine(log, text, text::WallClockMs());
}

void AppendLine(Log log, std::string_view text, qint64 arrivalMs)
{
    // Handed over even without a target: the benchmark times the hand-off alone so.
    RunOnWindowThread([&] {
        if (LogTarget *target = bound.log(log))
            target->appendLine(text, arrivalMs);
    });
}

size_t AppendLines(Log log, std::span<const ReceivedLine> lines, const std::function<bool()> &wanted,
                   std::span<const ReceivedLine> notes)
{
    size_t leftOut = 0;
    RunOnWindowThread([&] {
        // A status line the log has no memory for is gone as the log's
        // single lines are: there is nowhere else to say it.
        if (bound.status && !notes.empty())
            bound.status->appendLines(notes);
        if (wanted && !wanted())
            return;
        if (LogTarget *target = bound.log(log))
            leftOut = target->appendLines(lines);
    });
    return leftOut;
}

}  // namespace display
