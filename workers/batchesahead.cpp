#include "batchesahead.h"

#include "display.h"
#include "notices.h"

#include <new>

namespace workers {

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
        s->wanted = [this, s] { return shown_(s->batch.lines()); };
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
    TellDropped(socket_, leftOut);
}

void BatchesAhead::handOver()
{
    Slot &slot = *slots_[filling_];
    if (slot.batch.empty() && slot.outbox.empty())
        return;
    // Before the window's turn: a reply waits for no display.
    slot.outbox.send(socket_, id_);
    slot.ahead.hand(RecvMemo, slot.batch.lines(), slot.wanted, slot.outbox.notes());
    filling_ = (filling_ + 1) % depth;
    settle(*slots_[filling_]);
}

void BatchesAhead::drain()
{
    for (size_t i = 1; i <= depth; ++i)
        settle(*slots_[(filling_ + i) % depth]);
}

}  // namespace workers
