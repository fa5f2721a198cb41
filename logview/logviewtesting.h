#pragma once
// What tests ask of a log view beyond what the program uses:
// kept out of logview.h on purpose.

#include "logview.h"

#include <functional>

class QAccessibleEvent;

namespace logview::testing {

// Whether a drag held past the view's edge still scrolls it on a timer.
bool autoScrolling(const LogView &view);
// Where the caret is.
LogView::Position caret(const LogView &view);
// Hands `listener` every accessibility event the logs send, as a screen
// reader would get it (the offscreen platform has none, and QAccessible
// passes events on only to one); nullptr stops it.
void listenToAccessibility(void (*listener)(QAccessibleEvent *event));

// Runs `step` after every line the view takes (what it throws reaches the
// caller of appendLine); an empty one removes it.
void afterEachAppend(LogView &view, std::function<void()> step);

}  // namespace logview::testing
