#pragma once
// The server side of the benchmark: the real window under the offscreen
// platform, listening through its start button, in a process of its own for
// each run so that memory and descriptors are measured afresh.

#include <string>

namespace bench {

// The role "--run NAME CLIENTS LINES": runs scenario NAME (ingest, log, scale,
// respond, startup, stall) once and prints its figures as "result KEY VALUE"
// lines; "stall-reading" is stall with a client that reads (its reference).
// Two more measure the log alone: "widget" (LINES lines appended one at a
// time on the window's thread) and "layout" (what a hidden log keeps per line
// when given LINES lines, CLIENTS at a time).
// Returns the process's exit status.
int runScenario(int argc, char **argv, const std::string &name, int clients, int lines);

}  // namespace bench
