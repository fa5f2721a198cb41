#pragma once
// The scenario's process: the real window, and what its runs share.

#include "support/waitfor.h"

#include <string>

class LogView;
class QPlainTextEdit;
class QString;
class QWidget;
class TForm1;

namespace bench {

// How the runs wait on the window's thread: its event loop serving every
// display operation the moment it is posted, as in the running program, and
// the condition, cheap, looked at every millisecond.
inline constexpr support::Pace everyMillisecond{.events = true, .everyMs = 1};

// Lines in a log: its blocks, but an empty document holds none.
long lineCount(const QPlainTextEdit *log);
long lineCount(const LogView *log);

// The processor time of the calling thread, in seconds.
double threadCpuSeconds();

// Starts listening as the operator does: port 0 in the port field (the
// system picks a free port), then the start button. Returns the port, or -1.
int startListening(TForm1 &form);

// Checks the status log: every connection accepted is closed once, but for
// socket `stillOpen`, and `closedExpected` closings in all.
std::string checkClosed(const QPlainTextEdit *log, int closedExpected, int stillOpen = -1);

// Posts a key press into the window's event queue, as the platform does with
// a real one, so that it waits its turn behind the window's other work. Safe
// from any thread.
void postKey(QWidget *to, int key, const QString &text);
void postEnter(QWidget *to);

// The role "--run NAME CLIENTS LINES": runs scenario NAME (ingest, log, scale,
// respond, startup, stall) once and prints its figures as "result KEY VALUE"
// lines; "stall-reading" is stall with a client that reads (its reference).
// Two more measure the log alone: "widget" (LINES lines appended one at a
// time on the window's thread) and "layout" (what a hidden log keeps per line
// when given LINES lines, CLIENTS at a time).
// Returns the process's exit status.
int runScenario(int argc, char **argv, const std::string &name, int clients, int lines);

}  // namespace bench
