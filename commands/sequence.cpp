// A command's steps, run in order for one connection.

#include "expecting.h"
#include "runkinds.h"

#include "format.h"
#include "localtext.h"

namespace commands::internal {

namespace {

class Sequence final : public Run {
public:
    Sequence(RunId id, const Command &command, Target target)
        : Run(id, RunKind::sequence, command.name, {target}), command_(command)
    {
        times_ = command.everyMs > 0 ? command.times : 1;
    }
    ~Sequence() override { stopListening(); }

    std::optional<Clock::time_point> advance(Clock::time_point now, Notes &notes) noexcept override
    {
        try {
            return steps(now, notes);
        } catch (const std::bad_alloc &) {
            return now + std::chrono::milliseconds(10);  // the step again, once memory may have come free
        }
    }

    bool ready() const override { return expecting_ && expecting_->met(); }

    void end(bool connectionsGone, Notes &notes) noexcept override
    {
        stopListening();
        try {
            say(notes, connectionsGone ? ": the connection has ended" : "", "stopped");
        } catch (const std::bad_alloc &) {
        }
    }

protected:
    void fill(RunState &s) const override
    {
        const size_t k = std::min(size_t(step_.load(std::memory_order_relaxed)), command_.steps.size() - 1);
        s.step = int(k) + 1;
        s.stepText = StepText(command_.steps[k]);
    }

private:
    const Target &target() const { return targets_.front(); }
    int stepCount() const { return int(command_.steps.size()); }

    // "sequence 'NAME' to socket N <what> at step K of M, STEP<why>".
    void say(Notes &notes, const char *why, const char *what) const
    {
        const int k = std::min(step_.load(), stepCount() - 1);
        notes.add(text::Format("sequence '%s' to socket %d %s at step %d of %d, %s%s",
                               text::LocalText(name_).c_str(), target().socket, what, k + 1, stepCount(),
                               text::LocalText(StepText(command_.steps[size_t(k)])).c_str(), why));
    }

    std::optional<Clock::time_point> steps(Clock::time_point now, Notes &notes)
    {
        if (!begun_) {
            begun_ = true;
            roundStart_ = now;
        }
        for (;;) {
            const int k = step_.load(std::memory_order_relaxed);
            if (k == stepCount()) {
                const std::uint64_t rounds = rounds_.fetch_add(1, std::memory_order_relaxed) + 1;
                if (command_.everyMs == 0 || (times_ > 0 && rounds >= std::uint64_t(times_))) {
                    notes.add(text::Format("sequence '%s' to socket %d done", text::LocalText(name_).c_str(),
                                           target().socket));
                    return std::nullopt;
                }
                step_ = 0;
                roundStart_ = std::max(roundStart_ + std::chrono::milliseconds(command_.everyMs), now);
                if (roundStart_ > now)
                    return roundStart_;
                continue;
            }
            const Step &step = command_.steps[size_t(k)];
            switch (step.kind) {
            case StepKind::send:
                listenAhead(k);
                if (!sendLine(target(), step.bytes, notes)) {
                    stopListening();
                    say(notes, ": the connection has ended", "stopped");
                    return std::nullopt;
                }
                lines_.fetch_add(1, std::memory_order_relaxed);
                break;
            case StepKind::wait:
                if (!waiting_) {
                    waiting_ = true;
                    until_ = now + std::chrono::milliseconds(step.ms);
                }
                if (now < until_)
                    return until_;
                waiting_ = false;
                break;
            case StepKind::expect:
                if (!expecting_)
                    listen(step);
                if (!waiting_) {
                    waiting_ = true;
                    until_ = now + std::chrono::milliseconds(step.ms);
                }
                if (!expecting_->met()) {
                    if (now < until_)
                        return until_;
                    stopListening();
                    say(notes, ": no line matched", "failed");
                    return std::nullopt;
                }
                stopListening();
                waiting_ = false;
                break;
            }
            step_ = k + 1;
        }
    }

    // A line that answers the sends from step `k` on may come at once:
    // the expect after them listens before they go.
    void listenAhead(int k)
    {
        if (expecting_)
            return;
        for (size_t j = size_t(k) + 1; j < command_.steps.size(); ++j) {
            if (command_.steps[j].kind == StepKind::send)
                continue;
            if (command_.steps[j].kind == StepKind::expect)
                listen(command_.steps[j]);
            return;
        }
    }

    void listen(const Step &expect)
    {
        auto e = std::make_shared<Expectation>(target().id, expect.written);
        Await(e);
        expecting_ = std::move(e);
    }

    void stopListening() noexcept
    {
        if (expecting_)
            Forget(expecting_);
        expecting_.reset();
    }

    const Command command_;
    std::atomic<int> step_{0};        // the step under way, from 0
    bool begun_ = false;
    Clock::time_point roundStart_;
    bool waiting_ = false;            // a wait's or an expect's time runs
    Clock::time_point until_;         // till then
    std::shared_ptr<Expectation> expecting_;
};

}  // namespace

std::shared_ptr<Run> MakeSequence(RunId id, const Command &command, Target target)
{
    return std::make_shared<Sequence>(id, command, target);
}

}  // namespace commands::internal
