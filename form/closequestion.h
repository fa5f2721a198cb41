#pragma once
// File → Ask before closing with live connections: whether closing the
// window (Exit, Ctrl+Q, the title bar's close) asks first while
// connections are live or a recording runs, remembered between runs. Off
// at first: the window then closes at once, as the original does.

class QWidget;

// The operator's last choice (QSettings "window/askBeforeClosing"); off at first.
bool AskBeforeClosingChosen();
void RememberAskBeforeClosing(bool ask);

// Whether the window may close with `connections` live and a recording
// running or not: yes when neither, otherwise what the operator answers to
// a question on `window` (No is its default). Window's thread.
bool MayClose(QWidget &window, int connections, bool recording);
