#pragma once
// A dialog's window given the keys back once the dialog has gone. A window
// system may leave no window active when a dialog closes (X without a window
// manager does): no key then reaches the program, and a screen reader finds
// no window to read. Window's thread.

class QDialog;
class QWidget;

namespace targetwidgets {

// Once `dialog` has finished, its parent window is activated again, the
// focus back on the control that had it when this was called (if it is
// still there), unless another modal dialog has come meanwhile.
void GiveBackFocusAfter(QDialog &dialog);

}  // namespace targetwidgets
