#include "batchesahead.h"

#include "display.h"
#include "notices.h"

#include <new>
#include <span>
#include <vector>

namespace workers {

namespace {

// The batch's lines with the replies sent for them, each after the line it
// answers, into `shown` (kept from batch to batch); the batch alone when
// no sent line is shown. Throws std::bad_alloc.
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

void TellDropped(int socket, size_t lines)
{
    for (size_t i = 0; i < lines; ++i)
        display::Tell(display::Notice::LineDropped, socket, "out of memory");
}

BatchesAhead::BatchesAhead(int socket, std::uint64_t id, Shown shown) : socket_(socket), id_(id), shown_(std::move(shown))
{
    for (auto &slot : slots_) {
        slot = std::make_unique<Slot>(socket);
        Slot *s = slot.get();
        s->wanted = [this, s] { return shown_(s->handed); };
    }
}

void BatchesAhead::settle(Slot &slot)
{
    size_t leftOut;
    try {
        leftOut = slot.ahead.wait();
    } catch (const std::bad_alloc &) {
        leftOut = slot.batch.lines().size();  // the log thrown before its first line
    }
    // Cleared even when it was never handed over (the window was closing).
    slot.batch.clear();
    slot.outbox.clear();
    slot.handed = {};
    TellDropped(socket_, leftOut);
}

void BatchesAhead::handOver()
{
    Slot &slot = *slots_[filling_];
    if (slot.batch.empty() && slot.outbox.empty())
        return;
    // Before the window's turn: a reply waits for no display.
    slot.outbox.send(socket_, id_);
    try {
        slot.handed = withSent(slot.batch.lines(), slot.outbox, slot.shown);
        slot.ahead.hand(RecvMemo, slot.handed, slot.wanted, slot.outbox.notes());
    } catch (const std::bad_alloc &) {
        TellDropped(socket_, slot.batch.lines().size());  // the log thrown before its first line
        slot.batch.clear();
        slot.outbox.clear();
        return;
    }
    filling_ = (filling_ + 1) % depth;
    settle(*slots_[filling_]);
}

void BatchesAhead::drain()
{
    // Oldest first; the one filling is not handed over yet.
    for (size_t i = 1; i < depth; ++i)
        settle(*slots_[(filling_ + i) % depth]);
}

}  // namespace workers
