#pragma once
// How a run without a window ends: the first cause decides the exit status
// (0: asked to end, the expected line came, or the time given ran out with
// nothing expected; 1: the expected line did not come in time, or standard
// output failed; 2: the server could not start). Window's thread.

#include "output.h"

#include <chrono>
#include <optional>
#include <string>

namespace headless {

class Ending final {
public:
    // `expecting`: a line is expected, so time running out is a failure.
    // `within`: the time the run is given from now; `stopFd`: readable once
    // a signal has asked the run to end.
    Ending(bool expecting, std::optional<std::chrono::milliseconds> within, int stopFd);

    // Ends the run with `status` once the event loop has it back (at once,
    // before it runs). `message`, when given, is the program's own last word
    // on standard error; with `drain`, what is on its way out still goes.
    void end(int status, const std::string &message = {}, bool drain = true);
    void timeUp();
    // A signal: at once, without waiting for the outputs.
    void stopped() { end(0, {}, false); }
    // What a flush of standard output, or of standard error, came to.
    void flushedOut(Flushed flushed, int error);
    void flushedErr(Flushed flushed);

    // How long the outputs may be waited for.
    Patience patience() const { return {stopFd_, until_}; }
    std::optional<std::chrono::milliseconds> within() const { return within_; }

    bool ended() const { return ended_; }
    int status() const { return status_; }
    const std::string &message() const { return message_; }
    bool drains() const { return drain_; }

private:
    const bool expecting_;
    const std::optional<std::chrono::milliseconds> within_;
    const std::optional<std::chrono::steady_clock::time_point> until_;
    const int stopFd_;
    bool ended_ = false;
    int status_ = 0;
    std::string message_;
    bool drain_ = true;
};

}  // namespace headless
