#pragma once
// The three display targets every part of the server writes to: the status
// log, the received-text log and the socket list.
//
// Texts are 8-bit strings in the locale's character set, as they came off the
// wire; they are converted only to be shown. Every operation may be called
// from any thread: it is carried out on the window's thread, and the caller
// waits until it is done; what carrying it out throws (no memory, say) is
// thrown to the caller. Operations from one thread take effect in the order
// that thread calls them. Once the window has begun to close, an operation
// from a worker thread touches nothing and returns at once (finds give -1,
// reads give "").

#include "receivedline.h"

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class QComboBox;
class LogView;

// Null until bound by the main window's creation handler; never changed after.
extern LogView *StatusMemo;
extern LogView *RecvMemo;
extern QComboBox *SocketCombo;

namespace display {

// Binds the three references and makes the targets live again (for the main
// window, and for test fixtures that build their own controls). The thread
// that calls it is the window's thread from then on; the first call also
// makes the descriptor by which workers wake that thread (nothing is made
// before, nor by a worker's call).
void Bind(LogView *status, LogView *recv, QComboBox *combo);

// From now on operations from worker threads are dropped; callers waiting
// for an operation not yet carried out are released. Call on the window's
// thread when the window begins to close.
void BeginClosing();

// Logs: the text becomes the new last line, which came at `arrivalMs`
// (milliseconds since the epoch, CLOCK_REALTIME); without it, at the call.
void AppendLine(LogView *log, std::string_view text);
void AppendLine(LogView *log, std::string_view text, qint64 arrivalMs);

// A log, a batch (the received-text log's, mostly): the lines become the
// new last lines, in order, in one operation. `wanted`, when given, is asked
// first, on the window's thread: if it says no, nothing is appended. A line
// the log has no memory for is left out and the rest go on: returns how many
// were left out (0 as well when the batch was not wanted or the window is
// closing).
// `notes`, wanted or not, go to the status log first in the same operation:
// what a connection says of its batch costs no hand-over of its own.
size_t AppendLines(LogView *log, std::span<const ReceivedLine> lines, const std::function<bool()> &wanted = {},
                   std::span<const ReceivedLine> notes = {});

// Socket list. Positions count from 0; -1 is "none".
void AppendEntry(std::string_view text);
int FindEntry(std::string_view text);  // first entry equal to text, or -1
void DeleteEntry(int position);
std::string EntryText(int position);   // "" when there is no such entry
int SelectedPosition();
void SetSelectedPosition(int position);

// Finds the first entry equal to text, clears the selection if it is that
// entry, and deletes it, all in one step on the window's thread so that no
// other thread's operation can shift the entries in between. Returns the
// position it removed, or -1 when there was no such entry.
int RemoveEntry(std::string_view text);

}  // namespace display
