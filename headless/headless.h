#pragma once
// The server without a window: the same listener, connections, rules and
// recording, with the display targets bound to standard output (the
// received-text log), standard error (the status log) and a socket list of
// its own, and the operator's commands read from standard input
// (commands.h). Qt Core only: it needs a QCoreApplication, and never a
// display.

#include "command.h"
#include "sentline.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tls {
class Context;
}

namespace headless {

struct Settings {
    int port = 0;
    bool json = false;          // received lines as JSON Lines (jsonlines.h)
    bool arrivalTimes = false;  // the received log's view option
    // The time each received line shows, when asked for; else arrival
    // times as above.
    std::optional<text::TimesShown> times;
    // The lines sent to clients shown among the received ones (in JSON
    // Lines with "dir": "out").
    bool sentLines = false;
    // The received log's view option: each line's end shown by its mark,
    // its trailing blanks made visible.
    bool lineEndMarks = false;
    // A regex (known to compile) that a received line's text matches whole:
    // the run ends with 0 once such a line has been written.
    std::optional<QString> expect;
    // The time the run is given: it then ends, with 1 when a line was
    // expected and none came, else with 0.
    std::optional<std::chrono::milliseconds> within;
    // --tls: what its listener's clients speak TLS with; null: plain TCP.
    std::shared_ptr<const tls::Context> tls;
    // --commands: what standard input's `run` and `runall` name.
    std::vector<commands::Command> commands;
};

// Binds the display targets, runs `started` (recording, rules: whatever is
// to be in force before the first client), listens on the port and serves
// until the run ends (ending.h); returns the exit status. What is on its
// way out is written first, but after a signal, which ends the run at once.
// Call once, on the application's thread, after net::Start.
int Run(const Settings &settings, const std::function<void()> &started = {});

}  // namespace headless
