#pragma once
// The logs' commands: find, filter, save and clear, each a QAction with its
// standard shortcut. They are the window's actions (they work without a
// menu) and are offered in the logs' context menus; a menu bar can take
// them from here as they are.

#include <functional>

class LogView;
class QAction;
class QWidget;
class Finder;

struct LogCommands {
    QAction *find = nullptr;          // Ctrl+F
    QAction *findNext = nullptr;      // F3
    QAction *findPrevious = nullptr;  // Shift+F3
    QAction *onlySocket = nullptr;    // to the bar's socket field (a line's context menu names its own)
    QAction *onlyMatching = nullptr;  // checkable
    QAction *showAll = nullptr;
    QAction *saveReceived = nullptr;  // Ctrl+S
    QAction *saveStatus = nullptr;
    QAction *clear = nullptr;         // the received-text log
    Finder *finder = nullptr;
};

// Makes the commands for the received-text log `received` and the status
// log `status` in `window`, which owns them. `chooseSocket` makes a socket
// number the operator's choice in the socket list.
LogCommands InstallLogCommands(QWidget &window, LogView *received, LogView *status,
                               std::function<void(int)> chooseSocket);
