#include "linesahead.h"

#include "bound.h"

namespace display {

using internal::bound;

void LinesAhead::hand(Log log, std::span<const ReceivedLine> lines, const std::function<bool()> &wanted,
                      std::span<const ReceivedLine> notes)
{
    log_ = log;
    lines_ = lines;
    notes_ = notes;
    wanted_ = wanted ? &wanted : nullptr;
    leftOut_ = 0;
    pending_.hand(run_);
}

size_t LinesAhead::wait()
{
    if (!pending_.handed())
        return 0;
    pending_.wait();
    return leftOut_;
}

void LinesAhead::carryOut()
{
    // A status line the log has no memory for is gone as the log's single
    // lines are: there is nowhere else to say it.
    if (bound.status && !notes_.empty())
        bound.status->appendLines(notes_);
    if (wanted_ && !(*wanted_)())
        return;
    if (LogTarget *target = bound.log(log_))
        leftOut_ = target->appendLines(lines_);
}

}  // namespace display
