#pragma once
// What the window tells a screen reader of its own accord: what happens
// while the operator's focus is elsewhere.

class Announcer;
class QWidget;
namespace Ui {
class TForm1;
}

// Speaks each new line of the status log and each socket chosen to send to.
// `form` holds the controls of `window`. Returns the announcer, a child of
// the window.
Announcer *AnnounceEvents(QWidget &window, Ui::TForm1 &form);
