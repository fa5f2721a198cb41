#pragma once
// Telling a screen reader what changed in the window, for the socket list
// and the window alike. Window's thread.

#include <functional>

class QAccessibleEvent;
class QObject;
class QString;

namespace targetwidgets {

// Whether anyone hears accessibility events: a screen reader, or a test
// listening in (targetwidgetstesting.h). Making an event costs nothing otherwise.
bool AccessibilityHeard();

// Hands the event to the test listening in, if any, and to the screen reader.
void TellAccessibility(QAccessibleEvent &event);

// News that a sighted operator reads in a label (a find's result, a save
// finished) and a screen reader does not speak by itself while the focus
// is elsewhere: handed to the one who speaks it, if anyone does.
void TellNews(const QString &news);
// `speak` takes the news told from now on, while `owner` lives (the
// window's announcer); a later call takes its place.
void HearNews(QObject *owner, std::function<void(const QString &)> speak);

}  // namespace targetwidgets
