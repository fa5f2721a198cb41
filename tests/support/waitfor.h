#pragma once
// Waiting for a condition with a deadline.

#include <functional>

namespace support {

// How waitFor spends the time between two looks at its condition.
struct Pace {
    // Whether the calling thread's event loop runs meanwhile. Unlike QTRY_*,
    // which sleeps between rounds of events, it then serves every event (a
    // display operation, say) the moment it is posted, as the running
    // program does. Without it the thread sleeps: for threads with no loop.
    bool events = true;
    int everyMs = 2;  // between looks
};

// Waits until `done()` holds or `ms` pass; whether it holds at the end.
bool waitFor(const std::function<bool()> &done, int ms = 20000, Pace pace = {});

}  // namespace support
