#include "Unit3.h"

#include "batchesahead.h"
#include "closing.h"
#include "display.h"
#include "expects.h"
#include "format.h"
#include "linecutter.h"
#include "net.h"
#include "notices.h"
#include "record.h"
#include "replies.h"
#include "steps.h"

#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace {

// A batch's lines to the recording, if one runs, in one hand-over; `recorded`
// is kept from batch to batch. Short of memory for it, they go one by one.
void recordBatch(std::span<const ReceivedLine> lines, std::vector<record::Received> &recorded)
{
    if (!record::Recording())
        return;
    try {
        recorded.clear();
        for (const ReceivedLine &line : lines)
            recorded.push_back({line.arrivalMs, line.text});
    } catch (const std::bad_alloc &) {
        for (const ReceivedLine &line : lines)
            record::Line(line.arrivalMs, line.text);
        return;
    }
    record::Lines(recorded);
}

}  // namespace

void TSendRecvThread::Execute()
{
    std::uint64_t id = 0;
    try {
        // First, while the client's first bytes wait in the socket: they are
        // shown at most the lookup's bound late, and always after the lines
        // that say who sent them.
        net::AnnounceClient(CommSocket, ClientArrival);
        // A TLS client's, after the lines that say who it is; one that
        // fails is said, and closed below.
        const bool secured = net::Handshake(CommSocket);
        // Fixed for the thread's life: a reply made after the operator has
        // ended this connection must not go to a newer one of its number.
        id = net::ConnectionId(CommSocket);
        std::vector<record::Received> recorded;  // a batch's lines, for the recording; the window's thread's
        workers::BatchesAhead ahead(CommSocket, id, [this, &recorded](std::span<const ReceivedLine> lines) {
            // Asked on the window's thread, where the operator's disconnect
            // runs: lines read ahead never show after its closed line.
            if (net::IsEnded(CommSocket))
                return false;
            // Recorded there too, just before the log takes them: the record
            // gets every line shown, however far the connection had read
            // ahead when the recording began or stopped.
            recordBatch(lines, recorded);
            return true;
        });
        const auto take = [&](const net::CutLine &line) {
            ahead.outbox().placeAfter(ahead.batch().lines().size() + 1);  // its reply, after it
            replies::Offer(CommSocket, id, line.text, line.arrivalMs, ahead.outbox());
            commands::Heard(id, line.text);
            try {
                ahead.batch().add(line.text, line.arrivalMs, line.end, line.sinceSentMs);
            } catch (const std::bad_alloc &) {
                workers::TellDropped(CommSocket, 1);
            }
            if (ahead.batch().full())
                ahead.handOver();
        };
        // Caught up before the connection waits for its client: what showing
        // a batch threw, or had no memory for, is met and said now, not once
        // the client speaks again.
        const auto catchUp = [&] { ahead.drain(); };
        while (secured && net::ReceiveLines(CommSocket, take, catchUp))
            ahead.handOver();
        ahead.handOver();  // what the last call took, if anything
        ahead.drain();
    } catch (const abi::__forced_unwind &) {
        throw;  // a thread being cancelled must unwind to its end
    } catch (...) {
        // Whatever else a line's showing throws ends the connection; said
        // before the closed line, so that the operator knows why this
        // client went.
        const char *why = workers::CurrentError();
        workers::Attempt([&] {
            display::AppendLine(StatusMemo, text::Format("connection of socket %d failed: %s", CommSocket, why));
        });
    }

    // Before the closed line: what was due for this client later is said
    // as dropped before the connection is said to be closed.
    replies::ConnectionEnded(CommSocket, id);

    // The entry goes before the descriptor, and the descriptor only once the
    // entry has gone (see CloseListed).
    if (!workers::CloseListed(CommSocket, workers::Patience::UntilRemoved))
        display::AppendLine(StatusMemo, "プログラムにバグがあります。チェックしてください。");
}
