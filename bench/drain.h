#pragma once
// A process of clients that read all they are sent, as devices taking
// commands do: the role "--drain PORT COUNT LINE".

namespace bench {

// Connects `count` clients to 127.0.0.1:port and reads every byte that
// comes to any of them, one thread for all, each line checked against
// `line` (without CR LF). Talks through standard input and output: prints
// "connected N"; on "count" prints "lines N wrong W" (whole lines read so
// far, and of them those that were not `line`); on "close", or at the end
// of its input, closes them all and ends.
int drainConnections(int port, int count, const char *line);

}  // namespace bench
