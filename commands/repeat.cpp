// A command's line, a round at a time.

#include "runkinds.h"

namespace commands::internal {

namespace {

class Repeat final : public Run {
public:
    Repeat(RunId id, const Command &command, std::vector<Target> targets)
        : Run(id, RunKind::repeat, command.name, std::move(targets)),
          bytes_(command.steps.empty() ? std::string() : command.steps.front().bytes),
          every_(command.everyMs),
          live_(targets_.size(), true)
    {
        times_ = command.everyMs > 0 ? command.times : 1;
    }

    std::optional<Clock::time_point> advance(Clock::time_point now, Notes &notes) noexcept override
    {
        if (rounds_ == 0)
            next_ = now;
        bool anyLive = false;
        for (size_t i = 0; i < targets_.size(); ++i) {
            if (!live_[i])
                continue;
            live_[i] = sendLine(targets_[i], bytes_, notes);
            if (live_[i])
                lines_.fetch_add(1, std::memory_order_relaxed);
            anyLive = anyLive || live_[i];
        }
        const std::uint64_t rounds = rounds_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (!anyLive || (times_ > 0 && rounds >= std::uint64_t(times_)))
            return std::nullopt;
        // Rounds that come late are not made up for in a burst: the next
        // goes an interval after this one was due, or at once.
        next_ = std::max(next_ + every_, now);
        return next_;
    }

private:
    const std::string bytes_;
    const std::chrono::milliseconds every_;
    std::vector<bool> live_;  // by target
    Clock::time_point next_;  // when this round was due
};

}  // namespace

std::shared_ptr<Run> MakeRepeat(RunId id, const Command &command, std::vector<Target> targets)
{
    return std::make_shared<Repeat>(id, command, std::move(targets));
}

}  // namespace commands::internal
