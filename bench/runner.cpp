/*
 * Runs scenarios in processes of their own and gathers what they report. runOnce starts this
 * program again with "--run", collects its result lines and makes sure there is a "check" among
 * them; takeTurns interleaves such runs for several jobs, and the two functions after it choose
 * the jobs and hand out their results.
 */
#include "runner.h"

#include "child.h"
#include "scenarios.h"

#include <sys/wait.h>

#include <iostream>
#include <sstream>

namespace bench {

const Platform offscreen{"offscreen", {"QT_QPA_PLATFORM=offscreen"}};

Results runOnce(const std::string &name, int clients, int lines, int timeoutMs, const Platform &platform)
{
    Results results;
    Child child({selfPath(), "--run", name, std::to_string(clients), std::to_string(lines)}, platform.env);
    if (!child.ok()) {
        results.emplace("check", "could not start the scenario's process");
        return results;
    }
    const auto begin = Clock::now();
    std::string line;
    // The time is looked at between reads of up to a second, so a silent process can overrun
    // timeoutMs by about that much.
    while (secondsSince(begin) * 1000 < timeoutMs && !child.outputEnded()) {
        if (!child.readLine(line, 1000) || line.rfind("result ", 0) != 0)
            continue;
        // The key starts at 7, after "result ": in "result seconds 1.25" the next space is at 14,
        // giving "seconds" and "1.25". A key without a value gets an empty one.
        const size_t space = line.find(' ', 7);
        results.emplace(line.substr(7, space - 7), space == std::string::npos ? "" : line.substr(space + 1));
    }
    int status = 0;
    if (!child.waitEnd(30000, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A failed process overrides a missing or "ok" check, but a check that already names a
        // fault stays, as it says more. The old entry is erased first because emplace does not
        // replace it.
        if (!results.count("check") || results.find("check")->second == "ok")
            results.erase("check"), results.emplace("check", "the scenario's process failed");
    }
    if (!results.count("check"))
        results.emplace("check", "no result");
    return results;
}

std::vector<std::vector<Results>> takeTurns(const std::vector<Job> &jobs, int clients, int lines, int runs,
                                            int timeoutMs)
{
    std::vector<std::vector<Results>> out(jobs.size());
    for (int i = 0; i < runs; ++i)
        for (size_t j = 0; j < jobs.size(); ++j) {
            // The inner loop goes over the jobs: two jobs and three runs give A B A B A B.
            std::cerr << "  " << jobs[j].name << " on " << jobs[j].platform->name << ", run " << i + 1 << "/" << runs
                      << " (load " << loadAverage() << ") ... " << std::flush;
            out[j].push_back(runOnce(jobs[j].name, clients, lines, timeoutMs, *jobs[j].platform));
            const Run *run = findRun(jobs[j].name);
            std::cerr << number(out[j].back(), run ? run->progress : "seconds") << " s, "
                      << out[j].back().find("check")->second << std::endl;
        }
    return out;
}

std::vector<Results> runScenarioRuns(const std::string &name, int clients, int lines, int runs, int timeoutMs)
{
    return takeTurns({{name, &offscreen}}, clients, lines, runs, timeoutMs).front();
}

Runs windowRuns(const Bench &b, const std::string &name, int clients, int lines, const std::string &referenceRole)
{
    // The order matters below: offscreen is first, X second when there is one, and the reference
    // last.
    std::vector<Job> jobs{{name, &offscreen}};
    if (b.x)
        jobs.push_back({name, b.x});
    if (!referenceRole.empty())
        jobs.push_back({referenceRole, &offscreen});
    auto all = takeTurns(jobs, clients, lines, b.options.runs);
    Runs r;
    r.offscreen = all[0];
    r.hasX = b.x != nullptr;
    if (r.hasX)
        r.x = all[1];
    if (!referenceRole.empty())
        r.reference = all.back();
    return r;
}

std::string loadAverage()
{
    std::istringstream in(readFile("/proc/loadavg"));
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace bench
