#pragma once
// View → Sent Lines and View → Times: whether the received-text log shows
// the lines that go to clients beside those that come, and which time each
// line shows (text::TimesShown), both remembered between runs. The
// command line may choose either for one run, remembering nothing.

#include "sentline.h"

class LogView;
class QAction;
class QMenu;
class QWidget;

struct ViewTimes {
    QAction *sentLines = nullptr;  // checkable, off at first (QSettings "view/sentLines")
    QMenu *times = nullptr;        // four choices, one checked
    QAction *off = nullptr;
    QAction *arrival = nullptr;    // the same choice as View → Arrival times
    QAction *sinceBefore = nullptr;
    QAction *sinceSent = nullptr;
    LogView *received = nullptr;   // what they choose for
};

// The remembered choices: the time a line shows (QSettings "view/times",
// unless "view/arrivalTimes" says arrival), sent lines shown.
text::TimesShown TimesChosen();
bool SentLinesChosen();

// Adds both to `view`, in force at once; `arrivalTimes` (View → Arrival
// times) and the Times submenu's Arrival follow each other.
ViewTimes AddViewTimes(QMenu &view, QWidget &form, LogView &received, QAction &arrivalTimes);

// For this run only.
void UseSentLines(const ViewTimes &items, bool shown);
void UseTimes(const ViewTimes &items, text::TimesShown times);
