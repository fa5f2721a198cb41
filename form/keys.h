#pragma once
// The keys that run the window without a mouse: a shortcut for each control,
// shown in its tooltip, and Return or Enter pressing the focused button as
// Space does. The captions stay as they are.

class QWidget;
namespace Ui {
class TForm1;
}

// `form` holds the controls of `window`.
void InstallKeys(QWidget &window, Ui::TForm1 &form);
