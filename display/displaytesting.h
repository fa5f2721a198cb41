#pragma once
// What the tests and the benchmark use of the display targets and their
// runner beyond the program's own calls.

#include <string_view>

namespace display {

// How many threads wait in RunOnWindowThread for their operation, queued or
// being run. Any thread.
int WaitingCallers();

// The socket list's other operations, as display.h's: any thread, carried
// out on the window's thread.
int FindEntry(std::string_view text);  // first entry equal to text, or -1
void DeleteEntry(int position);
void SetSelectedPosition(int position);  // -1 clears it; past the last entry, too

// Notices (notices.h) held back by their rate limit and not yet written
// (or being written). Any thread.
int NoticesHeldBack();

}  // namespace display
