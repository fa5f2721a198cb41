#pragma once
// Clear Received Lines: nothing brings the lines back, so the status log
// says how many went, and more than a screenful goes only once the
// operator has said yes to a question. Window's thread.

class Finder;
class LogView;
class QWidget;

// Empties `received` through `finder` (what shows of it goes too), at once
// or once the question on `window` is answered yes, and writes "received
// lines cleared (N lines)" to the status log.
void ClearReceivedLines(QWidget &window, Finder &finder, LogView *received);
