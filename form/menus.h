#pragma once
// The window's menus: File, Edit, View and Help, above the controls. Each
// item and menu is here, so that more can be added beside them.

#include "charsetmenu.h"
#include "hexmenu.h"
#include "lineendsmenu.h"
#include "sendmenu.h"
#include "spokenlines.h"
#include "viewtimes.h"

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class Recording;
class TlsChoice;
struct LogCommands;
class QWidget;
namespace Ui {
class TForm1;
}

struct Menus {
    QMenuBar *bar = nullptr;
    QMenu *file = nullptr;
    QAction *record = nullptr;         // Record received lines...
    QAction *stopRecording = nullptr;  // enabled while recording
    TlsChoice *tls = nullptr;          // TLS: what the start button's listeners speak
    QAction *askBeforeClosing = nullptr;  // checkable, remembered
    QAction *exit = nullptr;           // as the exit button
    QMenu *edit = nullptr;
    QAction *copy = nullptr;           // on the control with the focus
    QAction *selectAll = nullptr;
    QAction *sendToAll = nullptr;      // the send box's last line to every connection listed
    QAction *replies = nullptr;        // the Replies window
    SendMenu send;                     // its submenu
    QMenu *view = nullptr;
    QAction *arrivalTimes = nullptr;   // checkable, remembered
    ViewTimes times;                   // Sent Lines and the Times submenu
    QAction *connections = nullptr;    // the Connections window (connectionsitem.h)
    LineEndsMenu lineEnds;             // its submenu
    CharsetMenu charset;               // its submenu
    HexMenu hex;                       // the hex pane and the hex rows
    SpokenLines spokenLines;           // received lines spoken
    QAction *resetSettings = nullptr;  // added by resetsettings.h, last
    QMenu *help = nullptr;
    QAction *about = nullptr;
};

// Builds the menu bar above the form's controls (the form grows by its
// height) and connects every item; all of it owned by the form. Mnemonics:
// Alt+F, E, V and H, which no control uses.
Menus MakeMenus(QWidget &form, Ui::TForm1 &controls, Recording &recording, std::function<void()> sendToAll);

// Offers the logs' commands (find, filter, save, clear) in the menus too.
void AddLogCommands(const Menus &menus, const LogCommands &commands);
