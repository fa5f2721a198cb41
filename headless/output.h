#pragma once
// Whole lines to a descriptor (standard output, standard error) from the
// window's thread, written by a thread of the output's own: the window's
// thread fills a buffer and hands it over at the end of its round, and goes
// on while the writer writes. A descriptor that takes no more (a full pipe)
// makes the writer wait, as a file's writer would; the window's thread waits
// for it only when it has the next buffer ready, and then never past what
// `Patience` allows. Nothing handed over is ever dropped, but after a failed
// write. The writer never calls the display, so that the window's thread
// may wait for it (the window-thread rule, display.h). NOT thread safe: the
// window's thread, but for the writer inside.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace headless {

// What ends a wait for the writer before it has caught up.
struct Patience {
    int stopFd = -1;  // readable: the run is being stopped (-1: none)
    std::optional<std::chrono::steady_clock::time_point> until;
};

enum class Flushed {
    done,     // handed over (drain: and written)
    stopped,  // the stop descriptor became readable first
    late,     // `until` came first
    failed,   // a write failed (error() says why); nothing more goes out
};

class Output final {
public:
    // Writes to `fd`, which it does not own.
    explicit Output(int fd);
    // Lets the writer go; one blocked in a write goes with the process.
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // What the next flush hands over: append whole lines only.
    std::string &pending() { return pending_; }

    // Hands the pending bytes to the writer, once it has written the last.
    Flushed flush(const Patience &patience);
    // Flushes, then waits until the writer has written everything.
    Flushed drain(const Patience &patience);
    // The errno of the write that failed, 0 while none has.
    int error() const;

private:
    struct Shared;
    // The writer's thread, to the end of the run or until let go.
    static void writer(const std::shared_ptr<Shared> &shared);
    Flushed waitIdle(const Patience &patience);

    std::shared_ptr<Shared> shared_;  // with the writer's thread
    std::string pending_;
};

}  // namespace headless
