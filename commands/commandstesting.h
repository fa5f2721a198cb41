#pragma once
// What the tests and the benchmark look at in the runs; the program itself
// uses none of it.

namespace commands {

// Whether no run is under way or ending, and all the runs have said has
// been handed to the status log. Any thread.
bool RunsIdle();

}  // namespace commands
