#pragma once
// What the tests read of the display targets and their runner beyond the
// widgets' own API.

class QAccessibleEvent;

namespace display {

// How many threads wait in RunOnWindowThread for their operation, queued or
// being run. Any thread.
int WaitingCallers();

// Hands `listener` every accessibility event that the socket list and the
// window send through TellAccessibility (accessevents.h), as a screen reader
// would get it; nullptr stops it. Window's thread.
using AccessibilityListener = void (*)(QAccessibleEvent *event);
void ListenToAccessibility(AccessibilityListener listener);

}  // namespace display
