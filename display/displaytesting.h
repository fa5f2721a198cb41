#pragma once
// What the tests and the benchmark use of the display targets and their
// runner beyond the program's own calls.

#include "windowthread.h"

#include <string_view>

namespace display {

// How many threads wait in RunOnWindowThread for their operation, queued or
// being run. Any thread.
int WaitingCallers();

// Runs `finish` once the current round's operations have run, before the
// callers of the operations that asked for it are released; what it throws
// is thrown to each of them. Asked for again in the same round, it runs
// once. Asked for outside a round (by an operation that runs at once on the
// window's thread), it runs now. Lets a target gather a round's work into
// one step; `finish` must live until it has run. Window's thread.
void AtRoundEnd(OperationRef finish);

// The socket list's other operations, as display.h's: any thread, carried
// out on the window's thread.
int FindEntry(std::string_view text);  // first entry equal to text, or -1
void DeleteEntry(int position);
void SetSelectedPosition(int position);  // -1 clears it; past the last entry, too

// Notices (notices.h) held back by their rate limit and not yet written
// (or being written). Any thread.
int NoticesHeldBack();

}  // namespace display
