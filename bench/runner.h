#pragma once
// Running the scenarios: the command line's choices and sizes, and each run
// of a scenario in a fresh process of this program, on each display.

#include "common.h"
#include "table.h"

#include <set>
#include <string>
#include <vector>

namespace bench {

struct Options {
    int runs = 3;
    int startupRuns = 5;
    bool quick = false;
    bool ncat = true;
    bool xvfb = true;
    int sessionLines = 0;  // scenario 11's size, when given
    std::set<std::string> only;
    bool wants(const std::string &name) const { return only.empty() || only.count(name); }
};

// A size of a scenario: as it is measured, and as --quick makes it, small,
// to try the program out.
struct Size {
    int full, quick;
};

// A platform the scenario processes show their window on: its name in the
// table, and what it adds to their environment.
struct Platform {
    std::string name;
    std::vector<std::string> env;
};

extern const Platform offscreen;

// What every scenario's rows are made with, and where they go.
struct Bench {
    Options options;
    bool ncat = false;
    const Platform *x = nullptr;  // Xvfb, when it runs
    std::vector<Row> rows;
    std::vector<std::string> notes;

    int size(const Size &s) const { return options.quick ? s.quick : s.full; }
};

// One run of scenario `name` in a process of its own (the role "--run"),
// given `timeoutMs`: what it reported, its "check" always among it.
Results runOnce(const std::string &name, int clients, int lines, int timeoutMs, const Platform &platform = offscreen);

// A scenario's process to run: the role's name and the display it shows on.
struct Job {
    std::string name;
    const Platform *platform;
};

// Runs each job `runs` times, taking turns, so that a change in the
// machine's load falls on all of them alike, each given `timeoutMs`. Gives
// each job's runs.
std::vector<std::vector<Results>> takeTurns(const std::vector<Job> &jobs, int clients, int lines, int runs,
                                            int timeoutMs = 900000);
// `runs` runs of scenario `name`, offscreen.
std::vector<Results> runScenarioRuns(const std::string &name, int clients, int lines, int runs, int timeoutMs = 900000);
// Runs scenario `name` offscreen and on Xvfb, and `referenceRole` offscreen
// when given, taking turns.
Runs windowRuns(const Bench &b, const std::string &name, int clients, int lines, const std::string &referenceRole = {});

// The system's load average, over 1, 5 and 15 minutes.
std::string loadAverage();

}  // namespace bench
