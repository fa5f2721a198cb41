#pragma once
// The scenario's process: the real window, and what its runs share.

#include "support/fd.h"
#include "support/waitfor.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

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
// A line handed to `log` through the window thread's runner, as the
// display's appends are, whichever log the display has bound.
void handOver(LogView *log, std::string_view line);
// Line i of the status log as shown, in UTF-8.
std::string statusLine(const TForm1 &form, long i);

// The times between two turns of the window thread's event loop, which a
// 1 ms timer notes while `measuring`: wall time, and the processor time the
// thread itself spent (the rest it waited for a processor). Window's thread.
class LoopGaps : public QObject {
public:
    LoopGaps();
    bool measuring = false;
    std::vector<double> gaps;     // ms between turns
    std::vector<double> cpuGaps;  // of which the window's thread ran, ms

private:
    QTimer ticks_;
    std::int64_t last_ = 0;  // none yet: the first tick only notes its moment
    double lastCpu_ = 0;
};

// The processor time of the calling thread, in seconds.
double threadCpuSeconds();

// Starts listening as the operator does: port 0 in the port field (the
// system picks a free port), then the start button. Returns the port, or -1.
int startListening(TForm1 &form);

// Starts listening, then connects `clients` clients and waits until the
// socket list and the status log have every one. None, with the check
// said, when that fails.
std::vector<support::Fd> listenedClients(TForm1 &form, int clients);

// Checks the status log: every connection accepted is closed once, but for
// socket `stillOpen`, and `closedExpected` closings in all.
std::string checkClosed(const LogView *log, int closedExpected, int stillOpen = -1);

// The gaps between turns of the window's event loop, noted by a 1 ms timer,
// and how much of the longest the window's thread spent working (the rest
// it waited for a processor). Made on the window's thread.
class TurnGaps : public QObject {
public:
    TurnGaps();
    double longestMs = 0;
    double longestWorkedMs = 0;
    double longestEndedMs = 0;  // after the start

private:
    QTimer ticks_;
    std::int64_t begin_;
    std::int64_t last_;
    double lastCpu_;
};

// The closings among the status lines, counted as they come.
struct Closings {
    long scanned = 0;  // status lines looked at so far
    long closed = 0;
    long textBytes = 0;  // of the lines looked at
};
// Counts the closings among the status lines that came since the last look.
void countClosings(const TForm1 &form, Closings &c);

// Posts a key press into the window's event queue, as the platform does with
// a real one, so that it waits its turn behind the window's other work. Safe
// from any thread.
void postKey(QWidget *to, int key, const QString &text);
void postEnter(QWidget *to);

// The role "--run NAME CLIENTS LINES": the run NAME of the table of
// scenarios (scenarios.h), once, in this process. Returns the process's exit
// status: 2 when there is no such run.
int runScenario(int argc, char **argv, const std::string &name, int clients, int lines);

}  // namespace bench
