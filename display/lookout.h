#pragma once
// How the window's thread and the threads that hand it operations look out
// for each other before they go to sleep. Waking a sleeping thread costs
// tens of microseconds on a virtual machine, on each side, more than the
// window's work for one line; a short look-out spares most of those wakes.
// A knob for the benchmark and the tests, not part of the display's API.

#include <chrono>

namespace display {

struct LookOut {
    // How long a caller that waits alone, and the window's thread after
    // serving, look out for the other side, yielding the processor between
    // looks.
    static constexpr std::chrono::microseconds spin{50};
    // The longest the window's thread serves operations before it lets the
    // rest of its event loop (input, timers, drawing) have a turn.
    static constexpr std::chrono::milliseconds serveAtMost{2};

    // Off: no side spins; a caller sleeps at once, and the window's thread
    // goes back to its event loop after every round of operations. On by
    // default. Any thread; takes effect from the next operation.
    static void setEnabled(bool on);
    static bool enabled();
};

}  // namespace display
