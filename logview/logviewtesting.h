#pragma once
// What tests ask of the received-text log beyond what the program uses:
// kept out of logview.h on purpose.

class LogView;

namespace logview::testing {

// Whether a drag held past the view's edge still scrolls it on a timer.
bool autoScrolling(const LogView &view);

}  // namespace logview::testing
