#pragma once
// What the server gives up for want of memory, descriptors or threads, said
// in the status log. A burst of them must neither flood the log nor pass in
// silence: each kind is written at most once a second, and a line then
// counts the others of its kind given up since the line before, which are
// written at the latest a second after the first of them.

namespace display {

enum class Notice {
    LineDropped,    // "line from socket %d dropped: %s"
    ClientRefused,  // "accept error: %s, connection refused" (the number is no client's)
    ClientWaits,    // "accept error: %s, connection waits" (the number is no client's)
    ThreadError,    // "thread error: socket %d not served: %s"
    SocketKept,     // "socket %d is kept open: its entry cannot be removed: %s"
    QueueFull,      // "send buffer of socket %d is full" (a line sent by rule)
    QueueNoMemory,  // "line to socket %d not sent: %s" (a line sent by rule)
    QueuesFull,     // "send buffers full: %s queued for all sockets together" (no client's)
    ReplyRefused,   // "delayed reply to socket %d refused: %s"
    ReplyDropped,   // "delayed reply to socket %d dropped: %s"
    PatternTooComplex,  // "rule %s: pattern too complex for a line from socket %d"
    OverRate,       // "rule %s: a line from socket %d over its rate"
    ReplyStorm,     // "reply storm to socket %d: %s"
};

// Says that `kind` happened `count` times to `socket` for `reason` (a text
// that may go once the call returns): a line says the others it sums up as
// " (N more in the last second)". Never throws: a line that cannot be
// written is counted and tried again a second later. Any thread.
void Tell(Notice kind, int socket, const char *reason, int count = 1) noexcept;

// Starts the thread that writes the notices held back by the rate limit;
// before it runs, they wait for the next notice of their kind. Called once
// the server starts (net::Start). Throws std::system_error when no thread
// can be made.
void StartNotices();

// The text of `reason` for a failure whose errno value is `error`.
const char *ReasonOf(int error) noexcept;

}  // namespace display
