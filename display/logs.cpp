// The logs' one operation, for the status log and the received-text log
// alike. It takes each line's bytes as they came: the view converts only
// what it shows, and a line costs its length however long the log.

#include "display.h"

#include "logview.h"
#include "windowthread.h"

#include <QDateTime>

namespace display {

void AppendLine(LogView *log, std::string_view text)
{
    // The caller's moment, not the window thread's: the line came before
    // its turn there.
    AppendLine(log, text, QDateTime::currentMSecsSinceEpoch());
}

void AppendLine(LogView *log, std::string_view text, qint64 arrivalMs)
{
    // Handed over even without a log: the benchmark times the hand-off alone so.
    RunOnWindowThread([&] {
        if (log)
            log->appendLine(text, arrivalMs);
    });
}

}  // namespace display
