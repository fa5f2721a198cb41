// The logs' operations, for the status log and the received-text log
// alike. They take each line's bytes as they came: the view converts only
// what it shows, and a line costs its length however long the log.

#include "display.h"

#include "logview.h"
#include "windowthread.h"

namespace display {

void AppendLine(LogView *log, std::string_view text)
{
    // Handed over even without a log: the benchmark times the hand-off alone so.
    RunOnWindowThread([&] {
        if (log)
            log->appendLine(text);
    });
}

size_t AppendLines(LogView *log, std::span<const ReceivedLine> lines, const std::function<bool()> &wanted)
{
    size_t leftOut = 0;
    RunOnWindowThread([&] {
        if (wanted && !wanted())
            return;
        if (log)
            leftOut = size_t(log->appendLines(lines));
    });
    return leftOut;
}

}  // namespace display
