#pragma once
// The runs' own thread: it advances every run when due and hands what they
// say to the status log, a pass at a time. Private to commands/.

#include "run.h"

#include <memory>

namespace commands::internal {

// A number for a new run. Any thread.
RunId NextId();

// Hands `run` to the runs' thread, due at once; starts the thread on first
// use. Throws std::bad_alloc or std::system_error. Any thread.
void Schedule(std::shared_ptr<Run> run);

// A run may be ready before its time: the runs' thread looks again. Never
// throws. Any thread that holds no lock of this room's.
void Wake() noexcept;

}  // namespace commands::internal
