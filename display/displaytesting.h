#pragma once
// What the tests read of the display targets and their runner beyond the
// program's own calls.

namespace display {

// How many threads wait in RunOnWindowThread for their operation, queued or
// being run. Any thread.
int WaitingCallers();

}  // namespace display
