#include "scenarios.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

namespace bench {

namespace {

// Made on first use: the scenarios register before main, in no set order.
std::vector<Scenario> &table()
{
    static std::vector<Scenario> all;
    return all;
}

// What `scenario` shares with one already in the table; null when nothing.
const char *clash(const Scenario &scenario)
{
    for (const Scenario &s : table()) {
        if (s.number == scenario.number)
            return "number";
        if (std::strcmp(s.name, scenario.name) == 0)
            return "name";
    }
    for (auto run = scenario.runs.begin(); run != scenario.runs.end(); ++run) {
        const auto same = [&](const Run &other) { return std::strcmp(other.name, run->name) == 0; };
        if (findRun(run->name) || std::any_of(run + 1, scenario.runs.end(), same))
            return "run's name";
    }
    return nullptr;
}

}  // namespace

Registered::Registered(Scenario scenario)
{
    // A run that could not be told apart would measure another scenario
    // in silence: better no benchmark at all.
    if (const char *what = clash(scenario)) {
        std::cerr << "lineserver_bench: scenario " << scenario.name << " has the " << what << " of another\n";
        std::abort();
    }
    auto &all = table();
    const auto at = std::find_if(all.begin(), all.end(), [&](const Scenario &s) { return s.number > scenario.number; });
    all.insert(at, std::move(scenario));
}

const std::vector<Scenario> &scenarios()
{
    return table();
}

const Run *findRun(const std::string &name)
{
    for (const Scenario &s : table())
        for (const Run &run : s.runs)
            if (name == run.name)
                return &run;
    return nullptr;
}

}  // namespace bench
