#pragma once
// View → Hex Pane and View → Hex Rows: the bytes of the received line under
// the caret (or of the selection) in a pane under the controls, the window
// growing by its height while it is shown; and the received-text log
// showing every line as hex rows in place of its text. Both off at first,
// both remembered between runs (QSettings "view/hexPane", "view/hexRows"),
// as the other views are. Off, neither changes anything of the window.

class Finder;
class HexPane;
class HexPanePlace;
class LogView;
class QAction;
class QMenu;
class QWidget;

struct HexMenu {
    QAction *pane = nullptr;  // checkable
    QAction *rows = nullptr;  // checkable
    HexPane *view = nullptr;  // the form's; shown while `pane` is checked
    HexPanePlace *place = nullptr;  // the pane's: where it goes, and what it follows
};

// Adds the two items to `view`, and puts the hex rows in force as last
// chosen. The pane is put under `received` and `sendBox` (the rightmost
// control) once PlaceHexPane is called.
HexMenu AddHexMenu(QMenu &view, QWidget &form, LogView &received, QWidget &sendBox);

// Once the controls are where they stay (below the menu bar): the pane
// follows the log `finder` shows, narrowed or not, and is shown if it was
// last chosen. Window's thread.
void PlaceHexPane(const HexMenu &menu, Finder &finder);

// While the pane is shown, the height it adds under the controls; 0 while
// it is hidden.
int HexPaneRoom(const HexMenu &menu);

// Puts the shown pane under the controls again, once they have moved; the
// window's size is left as it is.
void PutHexPaneUnderControls(const HexMenu &menu);

// For this run, not remembered: the pane shown or not, as its item says
// then. After PlaceHexPane. Window's thread.
void ShowHexPane(const HexMenu &menu, bool shown);
