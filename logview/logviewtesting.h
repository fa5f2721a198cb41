#pragma once
// What tests ask of the received-text log beyond what the program uses:
// kept out of logview.h on purpose.

#include <functional>

class LogView;

namespace logview::testing {

// Whether a drag held past the view's edge still scrolls it on a timer.
bool autoScrolling(const LogView &view);

// Runs `step` after every line the view takes (what it throws reaches the
// caller of appendLine); an empty one removes it.
void afterEachAppend(LogView &view, std::function<void()> step);

}  // namespace logview::testing
