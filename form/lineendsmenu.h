#pragma once
// View → Line ends: whether the received-text log shows how each line
// ended, where received lines end, and whether a line left without its end
// is shown once its client has fallen quiet. Each is remembered between
// runs (QSettings "view/lineEnds"; "receive/lineEnd", with
// "receive/delimiter"; "receive/idleFlushMs"), as the arrival-times choice
// is; the command line may give the last two for one run instead.

#include "linecutter.h"

class LogView;
class QAction;
class QMenu;
class QWidget;

struct LineEndsMenu {
    QMenu *menu = nullptr;
    QAction *show = nullptr;         // checkable, off at first
    QAction *atLf = nullptr;         // these four: the one checked is in force, LF at first
    QAction *atCr = nullptr;
    QAction *atAny = nullptr;
    QAction *atDelimiter = nullptr;  // asks for the delimiter
    QAction *idleFlush = nullptr;    // checkable, off at first; asks for the pause when checked
};

// Adds the submenu to `view` and puts the choices last made in force, for
// the connections and in `received`. Owned by `form`, whose child every
// dialog it opens is.
LineEndsMenu AddLineEndsMenu(QMenu &view, QWidget &form, LogView &received);

// Whether the operator last chose to see how lines ended (for the run
// without a window, which shows them as the log would).
bool LineEndMarksChosen();

// For this run, not remembered: what the command line gives. Window's thread.
void UseLineEnds(const LineEndsMenu &menu, const net::LineEnds &ends);
void UseIdleFlush(const LineEndsMenu &menu, int ms);
