#pragma once
// What tests ask of the received-text log beyond what the program uses:
// kept out of logview.h on purpose.

#include "logview.h"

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

}  // namespace logview::testing
