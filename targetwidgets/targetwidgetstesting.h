#pragma once
// What the tests hear of the window beyond what the program uses.

class QAccessibleEvent;

namespace targetwidgets {

// Hands `listener` every accessibility event that the socket list and the
// window send through TellAccessibility (accessevents.h), as a screen reader
// would get it; nullptr stops it. Window's thread.
using AccessibilityListener = void (*)(QAccessibleEvent *event);
void ListenToAccessibility(AccessibilityListener listener);

}  // namespace targetwidgets
