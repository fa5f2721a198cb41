#pragma once
// The table of scenarios. Each scenario is one file that registers its own
// row: its number (its place in the table), its name for --only, the
// function that makes its rows of the printed table from fresh runs, and the
// runs it starts, each a process of this program of its own (the role
// "--run NAME CLIENTS LINES", see windowside.h) that shows the real window.
// Its sizes, as measured and with --quick (Size, runner.h), are constants
// beside its rows. A new scenario is that file and its line in
// CMakeLists.txt; scale.cpp is a small one to follow.

#include <string>
#include <vector>

class TForm1;

namespace bench {

struct Bench;

// A run of a scenario, on the window's thread: given the window and the
// role's CLIENTS and LINES, it prints its figures as "result KEY VALUE"
// lines, its "check" among them, and gives the process's exit status.
struct Run {
    const char *name;
    int (*run)(TForm1 &form, int clients, int lines);
    // The figure the progress line shows after each run, in seconds.
    const char *progress = "seconds";
    // Made as the window is shown, before its event loop first turns, and
    // leaving it open; otherwise made on that first turn, the window
    // closed after.
    bool asShown = false;
};

struct Scenario {
    int number;
    const char *name;
    void (*rows)(Bench &b);
    std::vector<Run> runs;
};

// Adds a scenario to the table; made at namespace scope of its file, before
// main. Two scenarios of one number or name, or two runs of one name, end
// the program at once.
class Registered {
public:
    explicit Registered(Scenario scenario);
};

// Every scenario, by number.
const std::vector<Scenario> &scenarios();
// The run named `name` of any scenario; null when there is none.
const Run *findRun(const std::string &name);

}  // namespace bench
