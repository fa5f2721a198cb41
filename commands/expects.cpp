// The expects waiting, and the lines the connection threads offer them.

#include "expects.h"

#include "expecting.h"
#include "scheduler.h"

#include "localtext.h"
#include "matcher.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace commands {

namespace internal {

struct Expectations {
    std::mutex mutex;
    std::vector<std::shared_ptr<Expectation>> waiting;
    // Read by every line first: with none waiting, nothing else is.
    std::atomic<bool> any{false};

    // Whether `line` meets one of those waiting for `connection`, which
    // are then met.
    bool match(std::uint64_t connection, std::string_view line)
    {
        std::lock_guard lock(mutex);
        std::optional<QString> decoded;
        bool metOne = false;
        for (const std::shared_ptr<Expectation> &e : waiting) {
            if (e->connection_ != connection || e->met())
                continue;
            if (!decoded)
                decoded = text::Decoded(line.substr(0, line.find('\0')));
            if (e->pattern_.match(*decoded).hasMatch()) {
                e->met_.store(true, std::memory_order_release);
                metOne = true;
            }
        }
        return metOne;
    }
};

namespace {

Expectations &expectations()
{
    static auto *e = new Expectations;  // the connection threads use it to the end
    return *e;
}

}  // namespace

// Bounded as a rule's regex is: a pattern that would backtrack without end
// on a line gives up on it, and the expect waits on for the next.
Expectation::Expectation(std::uint64_t connection, const QString &pattern)
    : connection_(connection),
      pattern_(QStringLiteral("(*LIMIT_MATCH=%1)").arg(replies::matchLimit) + pattern)
{
    // Compiled now, on the runs' thread, not by the connection's next line.
    pattern_.optimize();
}

void Await(const std::shared_ptr<Expectation> &e)
{
    Expectations &all = expectations();
    std::lock_guard lock(all.mutex);
    all.waiting.push_back(e);
    all.any.store(true, std::memory_order_release);
}

void Forget(const std::shared_ptr<Expectation> &e) noexcept
{
    Expectations &all = expectations();
    std::lock_guard lock(all.mutex);
    std::erase(all.waiting, e);
    all.any.store(!all.waiting.empty(), std::memory_order_release);
}

}  // namespace internal

void Heard(std::uint64_t id, std::string_view line) noexcept
{
    internal::Expectations &all = internal::expectations();
    if (!all.any.load(std::memory_order_acquire))
        return;
    bool met = false;
    try {
        met = all.match(id, line);
    } catch (...) {
        // No memory for the line's text: it meets nothing, and the expect
        // waits on for the next.
    }
    if (met)
        internal::Wake();  // with this room's locks let go
}

}  // namespace commands
