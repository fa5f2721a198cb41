#pragma once
// One run under way and what it says in a pass. Private to commands/.

#include "runs.h"

#include "receivedline.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace commands::internal {

using Clock = std::chrono::steady_clock;

// The status log's lines of one pass, handed over together. NOT thread
// safe: the runs' thread.
class Notes {
public:
    // Throws std::bad_alloc, the notes as they were.
    void add(std::string_view line);
    void add(std::span<const ReceivedLine> lines);
    bool empty() const { return spans_.empty(); }
    // Valid until the next add or clear.
    std::span<const ReceivedLine> lines();
    void clear();

private:
    std::string texts_;
    std::vector<std::pair<size_t, size_t>> spans_;  // (start, size) in texts_
    std::vector<ReceivedLine> lines_;
};

// A repeat, a sequence or a file on its way. Made on any thread, then
// advanced by the runs' thread alone; its state is read from any thread.
class Run {
public:
    Run(RunId id, RunKind kind, QString name, std::vector<Target> targets);
    virtual ~Run() = default;
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Does what is due by `now`, saying it in `notes`; returns when it is
    // next due, or nothing once it has ended. Never throws.
    virtual std::optional<Clock::time_point> advance(Clock::time_point now, Notes &notes) noexcept = 0;
    // Due before its time: what it waits for has come.
    virtual bool ready() const { return false; }
    // It ends before its time (stopped, or its connections gone): says so
    // if it has anything to say, and lets go of what it holds.
    virtual void end(bool connectionsGone, Notes &notes) noexcept;
    // Whether none of its connections is live any more.
    bool connectionsGone() const;

    RunState state() const;
    RunId id() const { return id_; }

    std::atomic<bool> stopAsked{false};
    bool connectionsEnded = false;  // why it was asked to stop; the runs' thread's
    Clock::time_point due;          // the scheduler's, under its lock
    bool finished = false;          // the same

protected:
    // Queues `bytes` as a line for `target` and says it; false when the
    // connection has gone (and nothing is said).
    bool sendLine(const Target &target, std::string_view bytes, Notes &notes) const;
    // What sent lines of this run show as their origin: "repeat NAME",
    // "command NAME" (a sequence's), "file NAME".
    std::string origin() const;

    virtual void fill(RunState &) const {}

    const RunId id_;
    const RunKind kind_;
    const QString name_;
    const std::vector<Target> targets_;
    const Clock::time_point started_ = Clock::now();
    std::atomic<std::uint64_t> lines_{0};
    std::atomic<std::uint64_t> rounds_{0};
    int times_ = 0;
};

}  // namespace commands::internal
