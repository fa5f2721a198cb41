#pragma once
// AppendLines without the wait: a connection hands a batch over and reads
// and cuts its next while the window's thread shows this one. The batch is
// carried out as AppendLines carries it out, in its turn among the
// operations its thread hands over (display.h); only the wait comes later.

#include "display.h"
#include "windowthread.h"

#include <cstddef>
#include <functional>
#include <span>

namespace display {

class LinesAhead final {
public:
    LinesAhead() = default;
    LinesAhead(const LinesAhead &) = delete;
    LinesAhead &operator=(const LinesAhead &) = delete;

    // As AppendLines(log, lines, wanted, notes). `lines`, `notes` and
    // `wanted` must stay as they are until wait() has returned; `wanted` may
    // be empty. The batch handed before must have been waited for.
    void hand(Log log, std::span<const ReceivedLine> lines, const std::function<bool()> &wanted,
              std::span<const ReceivedLine> notes);
    // Blocks until the batch has been carried out (or dropped by the
    // closing) and gives AppendLines' count of the lines left out; throws
    // what carrying it out threw. 0 with nothing handed.
    size_t wait();
    bool handed() const { return pending_.handed(); }

private:
    void carryOut();

    Log log_ = Log::received;
    std::span<const ReceivedLine> lines_, notes_;
    const std::function<bool()> *wanted_ = nullptr;
    size_t leftOut_ = 0;
    // What the window's thread runs: held here, as OperationRef refers to it.
    struct Run {
        LinesAhead *self;
        void operator()() const { self->carryOut(); }
    } run_{this};
    // Last: destroyed first, it waits for the batch before the rest goes.
    Pending pending_;
};

}  // namespace display
