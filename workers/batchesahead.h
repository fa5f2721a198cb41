#pragma once
// A connection's batches on their way to the received-text log, a few
// handed over and not yet shown while the next fills: the connection reads
// and cuts while the window's thread shows, instead of the two taking
// turns. Bounded, so that a flood cannot grow memory. NOT thread safe: the
// connection's own thread.

#include "linebatch.h"
#include "linesahead.h"
#include "outbox.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace workers {

// Memory runs short: these lines are lost, but the connection is sound, and
// the next line may well fit.
void TellDropped(int socket, size_t lines);

class BatchesAhead final {
public:
    // Batches a connection holds, the one filling among them: what it has
    // read ahead of the log is at most depth × LineBatch::bound bytes of text.
    static constexpr size_t depth = 4;

    // `shown` is asked on the window's thread, with a batch's lines, just
    // before they go to the log: false drops them (the operator's
    // disconnect has come meanwhile). It must outlive this.
    using Shown = std::function<bool(std::span<const ReceivedLine>)>;
    BatchesAhead(int socket, std::uint64_t id, Shown shown);
    BatchesAhead(const BatchesAhead &) = delete;
    BatchesAhead &operator=(const BatchesAhead &) = delete;

    // The batch filling, and its replies.
    LineBatch &batch() { return slots_[filling_]->batch; }
    replies::Outbox &outbox() { return slots_[filling_]->outbox; }

    // Sends the filling batch's replies and hands its lines over; the next
    // batch fills from then on, once the window has shown what it held
    // before. Throws what showing a batch threw, other than a shortage of
    // memory. Says the lines the log had no memory for.
    void handOver();
    // Waits until every batch handed over has been shown, and says the
    // lines the log had no memory for: before the connection waits for its
    // client, and at its end.
    void drain();

private:
    struct Slot {
        explicit Slot(int socket) : batch(socket) {}
        LineBatch batch;
        replies::Outbox outbox;
        std::vector<ReceivedLine> shown;  // the batch and its sent lines, when those are shown
        std::span<const ReceivedLine> handed;  // what went to the log: the batch, or `shown`
        std::function<bool()> wanted;
        display::LinesAhead ahead;
    };
    // Waits for `slot`'s batch, if it was handed over, and makes it empty.
    void settle(Slot &slot);

    const int socket_;
    const std::uint64_t id_;
    const Shown shown_;
    std::array<std::unique_ptr<Slot>, depth> slots_;
    size_t filling_ = 0;
};

}  // namespace workers
