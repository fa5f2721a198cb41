#pragma once
// The three display targets every part of the server writes to: the status
// log, the received-text log and the socket list. This room knows no
// widget: the logs are names, and whatever shows them (the window's
// controls, a test's, a run without a window) is bound to them once, on
// the thread that is the window's thread from then on.
//
// Texts are 8-bit strings in the character set in force (text/charset.h), as
// they came off the wire; they are converted only to be shown. Every operation may be called
// from any thread: it is carried out on the window's thread, and the caller
// waits until it is done; what carrying it out throws (no memory, say) is
// thrown to the caller. Operations from one thread take effect in the order
// that thread calls them. Once the window has begun to close, an operation
// from a worker thread touches nothing and returns at once (finds give -1,
// reads give "").
//
// The window-thread rule, which keeps this free of deadlock: the window's
// thread never waits for what a thread may hold while that thread waits in
// here. A caller waits until the window's thread has served it, and that
// thread serves only between the things it does: were it waiting for the
// caller meanwhile (for a lock the caller holds, a condition only the
// caller can make true, the caller's end), neither would go on. It binds
// all that the window's thread runs: a bound target's call and a `wanted`
// check as much as a command, a timer or a destructor. So:
// - a thread calls in here holding no lock that the window's thread ever
//   takes (the socket layer's registry, which sending takes, is let go
//   first); locks of its own that the window's thread never takes it may
//   hold;
// - a thread that the window's thread may wait for, to end or to hear from,
//   never calls in here (a recorder's writer leaves what it says under a
//   lock of its own, for the window's thread to fetch).
// What runs on the window's thread and calls in here is run at once and
// waits for nothing.

#include "receivedline.h"
#include "targets.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace display {

// Binds the three targets (any may be null: what goes to it is dropped on
// the window's thread) and makes them live again. The thread that calls it
// is the window's thread from then on; the first call also makes the
// descriptor by which workers wake that thread (nothing is made before,
// nor by a worker's call). The targets must live until BeginClosing.
void Bind(LogTarget *status, LogTarget *received, EntryList *sockets);

// From now on operations from worker threads are dropped; callers waiting
// for an operation not yet carried out are released. Call on the window's
// thread when the window begins to close.
void BeginClosing();

// Logs: the text becomes the new last line, which came at `arrivalMs`
// (milliseconds since the epoch, CLOCK_REALTIME); without it, at the call.
void AppendLine(Log log, std::string_view text);
void AppendLine(Log log, std::string_view text, qint64 arrivalMs);

// A log, a batch (the received-text log's, mostly): the lines become the
// new last lines, in order, in one operation. `wanted`, when given, is asked
// first, on the window's thread: if it says no, nothing is appended. A line
// the log has no memory for is left out and the rest go on: returns how many
// were left out (0 as well when the batch was not wanted or the window is
// closing).
// `notes`, wanted or not, go to the status log first in the same operation:
// what a connection says of its batch costs no hand-over of its own.
size_t AppendLines(Log log, std::span<const ReceivedLine> lines, const std::function<bool()> &wanted = {},
                   std::span<const ReceivedLine> notes = {});

// Socket list. Positions count from 0; -1 is "none". (Finding, deleting
// and selecting by position, which the program does not do, are in
// displaytesting.h.)
void AppendEntry(std::string_view text);
std::string EntryText(int position);  // "" when there is no such entry
int SelectedPosition();

// Finds the first entry equal to text, clears the selection if it is that
// entry, and deletes it, all in one step on the window's thread so that no
// other thread's operation can shift the entries in between. Returns the
// position it removed, or -1 when there was no such entry.
int RemoveEntry(std::string_view text);

}  // namespace display

// The two logs as every part of the server names them when it writes.
inline constexpr display::Log StatusMemo = display::Log::status;
inline constexpr display::Log RecvMemo = display::Log::received;
