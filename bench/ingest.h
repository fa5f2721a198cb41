#pragma once
// The floods of scenarios 1 and 2, which scenarios 4, 12, 13 and 17 run too,
// and their sizes, which scenario 7 shares.

#include "runner.h"

#include <string>

class TForm1;

namespace bench {

struct Bench;

inline constexpr Size ingestClients{100, 20}, ingestLines{10000, 2000};  // scenario 1's flood
inline constexpr Size logLines{1000000, 100000};                          // scenario 2's one client

// On the window's thread: `clients` clients each send `linesEach` lines and
// close, until every line is in the received-text log and every closing in
// the status log. With `withOperator`, the operator sends a line every 50 ms
// meanwhile; with `trackLog`, the log's intake of its first and last 10,000
// lines is timed (to the millisecond: the count is looked at as often).
// Each line has `bytes` bytes before its LF; with `tls`, the clients speak
// TLS, to a listener that the caller has chosen TLS for. Gives the
// process's exit status.
int flood(TForm1 &form, int clients, int linesEach, bool withOperator, bool trackLog, int bytes, bool tls = false);

// The rows of scenario `number`: the flood of 1 run as `role` (a view or a
// choice on: `what`), taking turns with the same flood with it off, which it
// must keep up with (≥ 0.9×), every line whole.
void floodAgainstOffRows(Bench &b, int number, const std::string &role, const std::string &what);

}  // namespace bench
