#pragma once
// The scenarios, each in two halves: its rows of the table, made by the
// benchmark from the runs' reports; and its run, in a process of its own
// that shows the real window (the role "--run", see windowside.h).

class TForm1;

namespace bench {

struct Bench;

// ---- the rows, each from fresh runs ----------------------------------------------

void ingestRows(Bench &b);   // 1 ingest.cpp, with the wide flood
void logRows(Bench &b);      // 2 ingest.cpp
void scaleRows(Bench &b);    // 3 scale.cpp
void respondRows(Bench &b);  // 4 respond.cpp
void startupRows(Bench &b);  // 5 startup.cpp
void stallRows(Bench &b);    // 6 stall.cpp
void viewRows(Bench &b);     // 7 view.cpp
void churnRows(Bench &b);    // 8 churn.cpp
void repliesRows(Bench &b);  // 9 replies.cpp
void findRows(Bench &b);     // 10 find.cpp
void sessionRows(Bench &b);  // 11 session.cpp
void recordedRows(Bench &b); // 12 recorded.cpp
void connectionsRows(Bench &b);  // 13 connections.cpp

// ---- the runs, on the window's thread; each gives the process's exit status --------

// Scenarios 1, 2 and 4: `clients` clients each send `linesEach` lines and
// close, until every line is in the received-text log and every closing in
// the status log. With `withOperator`, the operator sends a line every 50 ms
// meanwhile; with `trackLog`, the log's intake of its first and last 10,000
// lines is timed (to the millisecond: the count is looked at as often).
// Each line has `bytes` bytes before its LF.
int flood(TForm1 &form, int clients, int linesEach, bool withOperator, bool trackLog, int bytes);
// The bound the hand-off itself sets for one client (scenario 2).
int handoffAlone(int lines);
// Scenario 3: `clients` connections made at once by another process and
// held, then all closed.
int scale(TForm1 &form, int clients);
// Scenario 5: the window is shown; the process idles until it is ended.
void startupShown(TForm1 &form);
// Scenario 6: Enter `presses` times with a line of `length` bytes towards
// a client that never reads (or, with `reads`, reads all along).
int stalledClient(TForm1 &form, int presses, bool reads, int length);
// Scenario 7: the received-text log alone, and the same with QPlainTextEdit
// in its place (the reference).
int viewAlone(TForm1 &form, int lines);
int formerLogAlone(TForm1 &form, int lines);
// What QPlainTextEdit keeps per line, given `lines` lines `perEdit` at a time.
int layoutCost(TForm1 &form, int perEdit, int lines);
// Scenario 8: clients connect, send a line and close, as fast as they can,
// for `seconds`.
int churn(TForm1 &form, int seconds);
// What the status log keeps per line: `lines` status lines as connections
// write them, into the window's status log (or, with `former`, into a
// QPlainTextEdit in its place, fed as the status log was).
int statusMemory(TForm1 &form, int lines, bool former);
// Scenario 9: `clients` clients each send `requests` requests, one at a
// time (each on the last one's reply, or every `everyMs`), answered by rule; and `clients` clients flooding `linesEach` lines,
// echoed by rule or, without `echo`, with no rule on.
// The period of each client's requests in the paced run.
inline constexpr int pacedMs = 10;
int replyLatency(TForm1 &form, int clients, int requests, int everyMs);
int echoFlood(TForm1 &form, int clients, int linesEach, bool echo);
// Scenario 10: `lines` lines in the received-text log, then a word found,
// another counted, one socket's lines filtered, and every line saved.
int findInLog(TForm1 &form, int lines);
// Scenario 11: `threads` threads append `lines` lines in all to the
// received-text log, as that many connection threads do.
int session(TForm1 &form, int threads, long lines);
// Scenario 12: the flood of 1 (or 2, one client) with arrival times shown
// and every line recorded to a file.
int recordedFlood(TForm1 &form, int clients, int linesEach);
// Scenario 13: `clients` idle connections held by another process, the
// Connections window's updates over them timed, and a flood with it closed
// and open.
int connectionsTable(TForm1 &form, int clients);

}  // namespace bench
