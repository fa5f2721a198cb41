#pragma once
// Telling a screen reader what changed in the window, for the display
// targets and the window alike. Window's thread.

class QAccessibleEvent;

namespace display {

// Whether anyone hears accessibility events: a screen reader, or a test
// listening in (displaytesting.h). Making an event costs nothing otherwise.
bool AccessibilityHeard();

// Hands the event to the test listening in, if any, and to the screen reader.
void TellAccessibility(QAccessibleEvent &event);

}  // namespace display
