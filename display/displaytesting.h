#pragma once
// What the tests read of the display targets and their runner beyond the
// widgets' own API.

namespace display {

// How many threads wait in RunOnWindowThread for their operation, queued or
// being run. Any thread.
int WaitingCallers();

}  // namespace display
