#pragma once
// Telling a screen reader what changed in the window, for the socket list
// and the window alike. Window's thread.

class QAccessibleEvent;

namespace targetwidgets {

// Whether anyone hears accessibility events: a screen reader, or a test
// listening in (targetwidgetstesting.h). Making an event costs nothing otherwise.
bool AccessibilityHeard();

// Hands the event to the test listening in, if any, and to the screen reader.
void TellAccessibility(QAccessibleEvent &event);

}  // namespace targetwidgets
