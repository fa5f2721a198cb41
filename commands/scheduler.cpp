// The runs' thread, and stopping and listing the runs.

#include "scheduler.h"

#include "commandstesting.h"

#include "display.h"
#include "stackthread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace commands {

namespace internal {

namespace {

// How often runs that wait (for a line, a pause, their next round) are
// looked at for connections that have ended.
constexpr auto sweepEvery = std::chrono::milliseconds(100);

struct Scheduler {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Run>> runs;  // in the order they started
    bool running = false;
    bool woken = false;
    bool passing = false;  // a pass is under way outside the lock
    std::atomic<RunId> lastId{0};
};

Scheduler &scheduler()
{
    static auto *s = new Scheduler;  // lives for ever, as its thread does
    return *s;
}

// A pass's work, kept from pass to pass for its memory. The runs' thread.
struct Pass {
    std::vector<std::shared_ptr<Run>> due;
    std::vector<std::optional<Clock::time_point>> next;
    std::vector<std::shared_ptr<Run>> ending;
    std::vector<std::shared_ptr<Run>> all;  // for a sweep
    Notes notes;
};

// Takes out of `s.runs` the runs asked to stop, and lists those that are
// due; false, with the time of the next, when none is either.
bool takeWork(Scheduler &s, Clock::time_point now, Pass &pass, Clock::time_point &earliest)
{
    pass.due.clear();
    pass.ending.clear();
    earliest = Clock::time_point::max();
    std::erase_if(s.runs, [&](const std::shared_ptr<Run> &r) {
        if (r->stopAsked.load()) {
            pass.ending.push_back(r);
            return true;
        }
        if (r->due <= now || r->ready())
            pass.due.push_back(r);
        else
            earliest = std::min(earliest, r->due);
        return false;
    });
    return !pass.due.empty() || !pass.ending.empty();
}

// The runs whose connections have all ended are asked to stop, so that the
// next pass ends them.
void sweep(Pass &pass)
{
    for (const std::shared_ptr<Run> &r : pass.all)
        if (!r->stopAsked.load() && r->connectionsGone()) {
            r->connectionsEnded = true;
            r->stopAsked = true;
        }
    pass.all.clear();
}

[[noreturn]] void runAll()
{
    Scheduler &s = scheduler();
    Pass pass;
    Clock::time_point nextSweep = Clock::now() + sweepEvery;
    std::unique_lock lock(s.mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point earliest;
        const bool work = takeWork(s, now, pass, earliest);
        const bool sweeping = now >= nextSweep && !s.runs.empty();
        if (!work && !sweeping) {
            s.woken = false;
            if (s.runs.empty())
                s.changed.wait(lock, [&] { return s.woken; });
            else
                s.changed.wait_until(lock, std::min(earliest, nextSweep), [&] { return s.woken; });
            continue;
        }
        if (sweeping) {
            pass.all = s.runs;
            nextSweep = now + sweepEvery;
        }
        s.passing = true;
        lock.unlock();
        pass.notes.clear();
        for (const std::shared_ptr<Run> &r : pass.ending)
            r->end(r->connectionsEnded, pass.notes);
        pass.next.clear();
        for (const std::shared_ptr<Run> &r : pass.due)
            pass.next.push_back(r->advance(now, pass.notes));
        sweep(pass);
        if (!pass.notes.empty()) {
            try {
                display::AppendLines(StatusMemo, pass.notes.lines());
            } catch (...) {
                // The status log has no memory for them: the lines went all the same.
            }
        }
        pass.ending.clear();  // let go outside the lock: a run's end may take time
        lock.lock();
        for (size_t i = 0; i < pass.due.size(); ++i) {
            if (pass.next[i])
                pass.due[i]->due = *pass.next[i];
            else
                pass.due[i]->finished = true;
        }
        std::erase_if(s.runs, [](const std::shared_ptr<Run> &r) { return r->finished; });
        // The last hold on a finished run goes outside the lock.
        lock.unlock();
        pass.due.clear();
        lock.lock();
        s.passing = false;
    }
}

}  // namespace

RunId NextId()
{
    return ++scheduler().lastId;
}

void Schedule(std::shared_ptr<Run> run)
{
    Scheduler &s = scheduler();
    std::lock_guard lock(s.mutex);
    if (!s.running) {
        // Its work is the outbox's and the status log's, as a reply's
        // thread's is, with texts made of the commands' names besides.
        threads::StartDetached("commands", threads::lookupStack, runAll);
        s.running = true;
    }
    run->due = Clock::now();
    s.runs.push_back(std::move(run));
    s.woken = true;
    s.changed.notify_one();
}

void Wake() noexcept
{
    Scheduler &s = scheduler();
    std::lock_guard lock(s.mutex);
    s.woken = true;
    s.changed.notify_one();
}

}  // namespace internal

void Stop(RunId run)
{
    internal::Scheduler &s = internal::scheduler();
    std::lock_guard lock(s.mutex);
    for (const std::shared_ptr<internal::Run> &r : s.runs)
        if (r->id() == run)
            r->stopAsked = true;
    s.woken = true;
    s.changed.notify_one();
}

void StopAll()
{
    internal::Scheduler &s = internal::scheduler();
    std::lock_guard lock(s.mutex);
    for (const std::shared_ptr<internal::Run> &r : s.runs)
        r->stopAsked = true;
    s.woken = true;
    s.changed.notify_one();
}

bool RunsIdle()
{
    internal::Scheduler &s = internal::scheduler();
    std::lock_guard lock(s.mutex);
    return s.runs.empty() && !s.passing;
}

std::vector<RunState> Running()
{
    internal::Scheduler &s = internal::scheduler();
    std::lock_guard lock(s.mutex);
    std::vector<RunState> states;
    for (const std::shared_ptr<internal::Run> &r : s.runs)
        if (!r->stopAsked.load())
            states.push_back(r->state());
    return states;
}

}  // namespace commands
