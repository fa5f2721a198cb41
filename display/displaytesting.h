#pragma once
// What the tests read of the display targets and their runner beyond the
// widgets' own API.

#include <QStringList>

class QAccessibleEvent;
class QPlainTextEdit;

namespace display {

// The status log's lines as it holds them. Unlike its plain text, this
// tells a log of one empty line from an empty log. Window's thread.
QStringList StatusLines(const QPlainTextEdit *log);

// How many threads wait in RunOnWindowThread for their operation, queued or
// being run. Any thread.
int WaitingCallers();

// Hands `listener` every accessibility event that the socket list and the
// window send through TellAccessibility (accessevents.h), as a screen reader
// would get it; nullptr stops it. Window's thread.
using AccessibilityListener = void (*)(QAccessibleEvent *event);
void ListenToAccessibility(AccessibilityListener listener);

}  // namespace display
