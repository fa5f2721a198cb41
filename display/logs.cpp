// The logs' one operation, for the status log and the received-text log
// alike. It takes each line's bytes as they came: the view converts only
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

}  // namespace display
