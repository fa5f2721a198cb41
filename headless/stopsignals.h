#pragma once
// SIGTERM and SIGINT, for a run without a window: each makes a descriptor
// readable, for the event loop and for whatever waits on an output, instead
// of ending the process where it stands. Once readable, it stays so.

namespace headless {

// Sets the two signals' handlers (once; again gives the same descriptor).
// Returns the descriptor to watch, or -1 when none could be made (the
// signals then end the process as before).
int StopOnSignals();

}  // namespace headless
