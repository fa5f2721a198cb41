#include "Unit3.h"

#include "closing.h"
#include "display.h"
#include "expects.h"
#include "format.h"
#include "linebatch.h"
#include "linecutter.h"
#include "net.h"
#include "notices.h"
#include "record.h"
#include "replies.h"
#include "steps.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

// Memory runs short: these lines are lost, but the connection is sound, and
// the next line may well fit.
void tellDropped(int socket, size_t lines)
{
    for (size_t i = 0; i < lines; ++i)
        display::Tell(display::Notice::LineDropped, socket, "out of memory");
}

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

// The batch's lines with the replies sent for them, each after the line it
// answers, into `shown` (kept from batch to batch); the batch alone when
// no sent line is shown.
std::span<const ReceivedLine> withSent(std::span<const ReceivedLine> lines, const replies::Outbox &outbox,
                                       std::vector<ReceivedLine> &shown)
{
    const std::span<const ReceivedLine> sent = outbox.sent();
    if (sent.empty())
        return lines;
    const std::span<const size_t> after = outbox.sentAfter();
    shown.clear();
    size_t k = 0;
    for (size_t i = 0; i <= lines.size(); ++i) {
        for (; k < sent.size() && after[k] <= i; ++k)
            shown.push_back(sent[k]);
        if (i < lines.size())
            shown.push_back(lines[i]);
    }
    return shown;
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
        workers::LineBatch batch(CommSocket);
        replies::Outbox outbox;  // the batch's replies
        // Fixed for the thread's life: a reply made after the operator has
        // ended this connection must not go to a newer one of its number.
        id = net::ConnectionId(CommSocket);
        std::vector<record::Received> recorded;  // a batch's lines, for the recording
        std::vector<ReceivedLine> shown;         // and its replies among them, when sent lines are shown
        const auto handOver = [&] {
            if (batch.empty() && outbox.empty())
                return;
            // Before the window's turn: a reply waits for no display.
            outbox.send(CommSocket, id);
            size_t leftOut;
            try {
                // Recorded first: a line the log shows is in the record
                // once the recording stops.
                const std::span<const ReceivedLine> lines = withSent(batch.lines(), outbox, shown);
                recordBatch(lines, recorded);
                // Asked on the window's thread, where the operator's
                // disconnect runs: lines read ahead never show after its
                // closed line.
                leftOut = display::AppendLines(RecvMemo, lines, [this] { return !net::IsEnded(CommSocket); },
                                               outbox.notes());
            } catch (const std::bad_alloc &) {
                leftOut = batch.lines().size();  // the log thrown before its first line
            }
            batch.clear();
            outbox.clear();
            tellDropped(CommSocket, leftOut);
        };
        const auto take = [&](const net::CutLine &line) {
            outbox.placeAfter(batch.lines().size() + 1);  // its reply, after it
            replies::Offer(CommSocket, id, line.text, line.arrivalMs, outbox);
            commands::Heard(id, line.text);
            try {
                batch.add(line.text, line.arrivalMs, line.end, line.sinceSentMs);
            } catch (const std::bad_alloc &) {
                tellDropped(CommSocket, 1);
            }
            if (batch.full())
                handOver();
        };
        while (secured && net::ReceiveLines(CommSocket, take))
            handOver();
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
