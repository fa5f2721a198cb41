// SendLine: a line queued for the sender.

#include "net.h"

#include "nettesting.h"
#include "notices.h"
#include "registry.h"
#include "sendend.h"
#include "sender.h"

#include "clocktime.h"
#include "display.h"
#include "format.h"
#include "sentline.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <string_view>

using display::AppendLine;
using text::Format;
using namespace net::internal;

namespace {

std::atomic<int> failingAllocation{0};

// Stands before each allocation of queuing, for the tests to make it fail.
void allocating()
{
    if (failingAllocation.load(std::memory_order_relaxed) > 0 && failingAllocation.fetch_sub(1) == 1)
        throw std::bad_alloc();
}

// Queues `bytes` for the connection, all or nothing: what throws leaves it
// as it was. True when nothing waits before them: the caller is then to give
// the socket what it takes at once (writeQueue), which spares the sender's
// wake-up: most of a reply's time is spent waking threads.
bool queueLocked(Registry &r, const std::shared_ptr<Connection> &c, std::string &&bytes)
{
    const size_t size = bytes.size();
    allocating();
    c->outgoing.push_back(std::move(bytes));
    c->queued += size;
    r.queuedTotal += size;
    if (c->writing || c->outgoing.size() > 1)
        return false;  // in hand: its writer's or the sender's
    try {
        // Room made before a byte goes: once some have, the rest must be
        // listed for the sender, or the line would end cut on the wire.
        allocating();
        r.sending.reserve(r.sending.size() + size_t(r.writers) + 1);
    } catch (...) {
        c->outgoing.pop_back();
        c->queued -= size;
        r.queuedTotal -= size;
        throw;
    }
    // Before net::Start nothing goes out: the sender takes it once it runs.
    if (r.wake == -1) {
        r.sending.push_back(c);
        return false;
    }
    c->writing = true;
    ++r.writers;
    return true;
}

// The lines of `texts` that `room` takes, one after another, each with
// `end`; each line's fate in `results` (tooLong already there stays).
std::string takeLines(std::span<const std::string_view> texts, std::span<net::Queued> results, size_t room,
                      std::string_view end)
{
    std::string bytes;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (results[i] == net::Queued::tooLong)
            continue;
        const size_t size = texts[i].size() + end.size();
        if (bytes.size() + size > room) {
            results[i] = net::Queued::full;
            continue;
        }
        allocating();
        bytes.append(texts[i]).append(end);
        results[i] = net::Queued::yes;
    }
    return bytes;
}

}  // namespace

void net::FailQueueingForTesting(int allocation)
{
    failingAllocation = allocation;
}

void net::QueueLines(int socket, std::uint64_t id, std::span<const std::string_view> texts,
                     std::span<Queued> results, SentAt *sent)
{
    // One end for all of them, whatever is chosen meanwhile.
    const std::string_view end = SendEndBytes(SendEndInForce());
    size_t total = 0;
    bool any = false;  // with no end, an empty line is one with no byte to go
    for (size_t i = 0; i < texts.size(); ++i) {
        results[i] = texts[i].size() > 9998 ? Queued::tooLong : Queued::yes;
        any = any || results[i] == Queued::yes;
        total += results[i] == Queued::yes ? texts[i].size() + end.size() : 0;
    }
    const auto setAll = [&](Queued to) {
        for (Queued &result : results.first(texts.size()))
            if (result != Queued::tooLong)
                result = to;
    };
    if (!any)
        return;
    bool allFull = false;  // lines refused for the bound on all queues together
    try {
        // Made before the lock, as all of them fit but at a queue's limit.
        std::string all = takeLines(texts, results, SIZE_MAX, end);
        std::shared_ptr<Connection> c;  // held while its lines are written outside the lock
        Registry &r = registry();
        std::unique_lock lock(r.mutex);
        if (const auto it = r.live.find(socket); it != r.live.end())
            c = it->second;
        if (!c || (id != 0 && c->id != id))
            return setAll(Queued::gone);
        if (c->ended)
            return;
        const size_t own = queueLimit - std::min(queueLimit, c->queued);
        const size_t limitAll = totalQueueLimit();
        const size_t ofAll = limitAll - std::min(limitAll, r.queuedTotal);
        if (total > std::min(own, ofAll)) {
            all = takeLines(texts, results, std::min(own, ofAll), end);
            allFull = ofAll < own;
        }
        if (!all.empty()) {
            const size_t bytes = all.size();
            const bool writeNow = queueLocked(r, c, std::move(all));
            add(c->tally->linesOut, size_t(std::count(results.begin(), results.begin() + texts.size(), Queued::yes)));
            add(c->tally->bytesOut, bytes);
            c->tally->queued.store(c->queued, std::memory_order_relaxed);
            const std::int64_t now = text::WallClockMs();
            if (sent) {
                const std::int64_t before = std::max(c->tally->lastSentMs.load(std::memory_order_relaxed),
                                                     c->tally->lastReadMs.load(std::memory_order_relaxed));
                *sent = {now, text::SinceMs(before, now)};
            }
            c->tally->lastSentMs.store(now, std::memory_order_relaxed);
            if (writeNow)
                writeQueue(r, c, lock, Writer::queuing);
        }
    } catch (const std::bad_alloc &) {
        setAll(Queued::noMemory);
    }
    // Said without the registry's lock: the window's thread, which the
    // status log waits for, may be waiting for it to queue a line.
    if (allFull) {
        char bound[32];
        std::snprintf(bound, sizeof bound, "%zu MiB", totalQueueLimit() >> 20);
        display::Tell(display::Notice::QueuesFull, -1, bound);
    }
}

net::Queued net::QueueLine(int socket, std::uint64_t id, const char *text)
{
    const std::string_view line(text);
    Queued result;
    QueueLines(socket, id, {&line, 1}, {&result, 1});
    return result;
}

int SendLine(int socket, const char *text)
{
    return net::SendBytes(socket, text);
}

int net::SendBytes(int socket, std::string_view line)
{
    Queued result;
    QueueLines(socket, 0, {&line, 1}, {&result, 1});
    SayQueued(socket, result);
    return result == Queued::tooLong ? -1 : 0;
}

void net::SayQueued(int socket, Queued result)
{
    switch (result) {
    case Queued::tooLong:
        AppendLine(StatusMemo, "string is too long");
        break;
    case Queued::noMemory:
        AppendLine(StatusMemo, Format("line to socket %d not sent: out of memory", socket));
        break;
    case Queued::full:
        AppendLine(StatusMemo, Format("send buffer of socket %d is full", socket));
        break;
    case Queued::yes:
    case Queued::gone:
        break;
    }
}

net::Queued net::QueueBytes(int socket, std::uint64_t id, std::string_view bytes)
{
    if (bytes.empty())
        return Queued::yes;
    try {
        allocating();
        std::string copy(bytes);
        std::shared_ptr<Connection> c;  // held while its bytes are written outside the lock
        Registry &r = registry();
        std::unique_lock lock(r.mutex);
        if (const auto it = r.live.find(socket); it != r.live.end())
            c = it->second;
        if (!c || (id != 0 && c->id != id))
            return Queued::gone;
        if (c->ended)
            return Queued::yes;
        const size_t limitAll = totalQueueLimit();
        const size_t room = std::min(queueLimit - std::min(queueLimit, c->queued),
                                     limitAll - std::min(limitAll, r.queuedTotal));
        if (copy.size() > room)
            return Queued::full;
        if (queueLocked(r, c, std::move(copy)))
            writeQueue(r, c, lock, Writer::queuing);
        return Queued::yes;
    } catch (const std::bad_alloc &) {
        return Queued::noMemory;
    }
}
