#pragma once
// Received lines spoken as they come, for the operator who cannot watch the
// log: off at first, from every socket or only from the socket chosen to
// send to, remembered; and a key that speaks the last line received,
// wherever the focus is. Both through the window's announcer, its spacing
// and its summary of a flood.

#include <functional>

class Announcer;
class LogView;
class QAction;
class QActionGroup;
class QMenu;
class QWidget;

struct SpokenLines {
    QMenu *menu = nullptr;       // Speak Received Lines
    QAction *off = nullptr;      // the three choices, one checked
    QAction *all = nullptr;
    QAction *chosen = nullptr;
    QAction *last = nullptr;     // Speak Last Received Line (Ctrl+Shift+L)
};

// Which lines are spoken as they come.
enum class SpeakLines { off, all, chosenSocket };
SpeakLines SpokenLinesChosen();
void RememberSpokenLines(SpeakLines which);

// Adds the items to `view` in `window`, which owns them, for the lines of
// `received`; `chosenSocket` gives the socket chosen to send to (-1: none).
SpokenLines AddSpokenLinesMenu(QMenu &view, QWidget &window, LogView &received, Announcer &announcer,
                               std::function<int()> chosenSocket);
