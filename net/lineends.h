#pragma once
// How the whole process cuts received lines: where they end, and whether a
// line left without its end is handed over once its client falls quiet.
// Set from any thread (the window's, as the operator chooses); each
// connection thread takes the choice up for its next lines. With neither
// set, lines end as net.h's line format says and a line without its end
// waits for it. Thread safe.

#include "linecutter.h"

namespace net {

// `ends` for every connection's next lines. With At::delimiter, an empty
// delimiter is taken as At::lf.
void SetLineEnds(const LineEnds &ends);
LineEnds LineEndsInForce();

// After `ms` milliseconds with no byte more, what a connection holds of a
// line not yet ended is handed over as a line (LineEnd::unended), and the
// bytes after it start the next; a client that closes mid-line has that
// part handed over too. 0 (at first): never, and such a part is dropped at
// the close as net.h says.
void SetIdleFlush(int ms);
int IdleFlushMs();

namespace internal {

// The choice in force, as this thread last took it up: looked at again
// only once a new one has been set. Valid until the thread's next call.
const LineEnds &lineEndsOfThisThread();

}  // namespace internal

}  // namespace net
