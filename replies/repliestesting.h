#pragma once
// What the tests and the benchmark look at or change inside the replies
// room; the program itself uses none of it. Each is thread safe.

#include <cstddef>
#include <cstdint>

namespace replies {

// How many delayed replies wait: for the connection `id`, or (0) in all.
size_t DelayedWaiting(std::uint64_t id = 0);

// What a delayed reply of `bytes` bytes counts against the bounds.
size_t DelayedCost(size_t bytes);

// Bounds what delayed replies may hold, for one connection and in all, in
// DelayedCost's bytes; 0, 0 brings back the program's own bounds.
void BoundDelayedForTesting(size_t perConnection, size_t inAll);

}  // namespace replies
