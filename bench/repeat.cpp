// Scenario 15: a command repeated every millisecond to a thousand clients,
// a load generator run from the window.

#include "child.h"
#include "commandsfile.h"
#include "commandstesting.h"
#include "common.h"
#include "runner.h"
#include "runs.h"
#include "scenarios.h"
#include "sendtools.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QComboBox>

#include <cmath>
#include <iostream>

namespace bench {

namespace {

constexpr Size repeatClients{1000, 100}, repeatSeconds{5, 2};
const char *const commandsText = "ticks => TICK every 1ms to all\n";

// The drain's count of lines: whole lines read, and the wrong among them.
bool drained(Child &drain, long long &lines, long long &wrong)
{
    std::string line;
    return drain.writeLine("count") && drain.readLine(line, 10000) &&
           std::sscanf(line.c_str(), "lines %lld wrong %lld", &lines, &wrong) == 2;
}

// The status lines from `first` on that say a line was sent, and those that
// say a full queue refused one (each with the others it sums up).
void countSaid(const TForm1 &form, long first, long long &sent, long long &refused)
{
    sent = refused = 0;
    // Starting at `first` leaves out what was logged before the run, such as the accept lines.
    for (long i = first; i < lineCount(form.Memo3); ++i) {
        const std::string line = statusLine(form, i);
        if (line.rfind("send to ", 0) == 0) {
            ++sent;
        } else if (line.rfind("send buffer of socket ", 0) == 0) {
            // A refusal that sums up others carries their number after " (": with " (4" in the
            // line, atoll starts two characters past the space's position and gives 4, so 1 + 4 =
            // 5 are counted. A line without it counts as 1.
            const size_t more = line.find(" (");
            refused += 1 + (more == std::string::npos ? 0 : std::atoll(line.c_str() + more + 2));
        }
    }
}

// `clients` clients in a process of their own that read all they get; the
// operator's Ctrl+1, a repeat of TICK every 1 ms to all, runs for
// `seconds`, then is stopped; the clients read what is left.
int repeatToAll(TForm1 &form, int clients, int seconds)
{
    const int port = startListening(form);
    if (port == -1) {
        printResult("check", "could not listen");
        return 1;
    }
    Child drain({selfPath(), "--drain", std::to_string(port), std::to_string(clients), "TICK"});
    std::string line;
    if (!drain.readLine(line, 120000) || line.rfind("connected ", 0) != 0) {
        printResult("check", "the clients' process did not connect");
        return 1;
    }
    // Skips the ten characters of "connected ", so "connected 1000" gives 1000. From here on the
    // run is held against this number, not against the number asked for.
    const int connected = std::atoi(line.c_str() + 10);
    printResult("clients", connected);
    // Every one listed, and its accept lines written: they are no part of the run.
    const auto accepted = [&] {
        // Three status lines for each connection and one more: 1,000 clients need at least 3,001
        // lines before the run may start.
        return form.ComboBox1->count() == connected && lineCount(form.Memo3) >= 3 * long(connected) + 1;
    };
    if (!support::waitFor(accepted, 120000, everyMillisecond)) {
        printResult("check", std::to_string(form.ComboBox1->count()) + " of " + std::to_string(connected) + " listed");
        return 1;
    }
    const commands::Parsed parsed = commands::ParseCommands(QString::fromLatin1(commandsText));
    // The text holds a single command, so that is the one commandKeys[0] triggers below.
    form.sendTools->setCommands(parsed.commands, QString::fromLatin1(commandsText));
    const long statusBefore = lineCount(form.Memo3);
    const long rssBefore = rssKiB();

    // Made just before the command starts, so that connecting all the clients doesn't show up as a
    // stall.
    TurnGaps gaps;
    const auto begin = Clock::now();
    form.sendTools->commandKeys[0]->trigger();  // Ctrl+1
    // The condition never holds, which makes this a wait of the full `seconds`.
    support::waitFor([] { return false; }, seconds * 1000, everyMillisecond);
    // Read before StopAll, while the repeat still runs, and right beside ranFor, so that the
    // rounds and the time they are divided by belong together.
    const std::vector<commands::RunState> running = commands::Running();
    const double ranFor = secondsSince(begin);
    // Copied before StopAll, so that stopping and emptying the queues are not taken for stalls of
    // the run.
    const double longestMs = gaps.longestMs, workedMs = gaps.longestWorkedMs;
    commands::StopAll();
    const bool stopped = support::waitFor([] { return commands::RunsIdle(); }, 60000, everyMillisecond);
    const long rssRunning = rssKiB();

    long long sent = 0, refused = 0, read = 0, wrong = 0;
    // Counted only after the wait for RunsIdle, when the repeat should add no more lines. A
    // refused line is expected to have been said as sent too: with 5,000 said and 20 refused, the
    // clients should read 4,980.
    countSaid(form, statusBefore, sent, refused);
    // What the queues held when it stopped still goes.
    const bool allRead = support::waitFor([&] { return drained(drain, read, wrong) && read >= sent - refused; },
                                          60000, everyMillisecond);
    drain.writeLine("close");

    // With nothing running, front() would be undefined, so a default RunState stands in and the
    // check below reports it.
    const commands::RunState run = running.empty() ? commands::RunState{} : running.front();
    printResult("seconds", ranFor);
    printResult("rounds_per_s", double(run.rounds) / ranFor);
    printResult("lines_per_s", double(run.lines) / ranFor);
    printResult("longest_gap_ms", longestMs);
    printResult("longest_gap_worked_ms", workedMs);
    printResult("lines_said", double(sent));
    printResult("refused", double(refused));
    printResult("rss_growth_kib", double(rssRunning - rssBefore));
    // The first condition that fails names the result. The wait above was content with at least
    // the expected lines; here the number must be exact, so that surplus lines fail as well.
    std::string check = "ok";
    if (running.size() != 1 || run.targets != connected)
        check = "the repeat did not run to every client";
    else if (!stopped)
        check = "the repeat did not stop";
    else if (!allRead || read != sent - refused || wrong != 0)
        check = std::to_string(read) + " lines read (" + std::to_string(wrong) + " wrong) of " +
                std::to_string(sent - refused) + " sent";
    printResult("check", check);
    return 0;
}

void repeatRows(Bench &b)
{
    const int clients = b.size(repeatClients);
    const int seconds = b.size(repeatSeconds);
    std::cerr << "15. a repeat every 1 ms to " << count(clients) << " clients for " << seconds << " s" << std::endl;
    const auto runs = runScenarioRuns("repeat", clients, seconds, b.options.runs);
    // The 100th percentile is the largest value, so one run with a long stall is enough to miss
    // the target.
    const double worst = percentile(numbers(runs, "longest_gap_ms"), 100);
    b.rows.push_back({"15 repeat every 1 ms to all, " + count(clients) + " clients, " + std::to_string(seconds) + " s",
                      "rounds a second (1,000 asked) / lines a second: medians",
                      count(med(runs, "rounds_per_s")) + " / " + count(med(runs, "lines_per_s")), "", "", "", "", ""});
    // A missing figure is NaN, and NaN <= 50 is false; the second argument tells verdict that
    // nothing was measured.
    b.rows.push_back({"", "window's longest stall meanwhile: median of runs / worst",
                      medianAndWorst(runs, "longest_gap_ms", 1, " ms"), "", "", "", "none > 50 ms",
                      verdict(worst <= 50, !std::isnan(worst))});
    b.rows.push_back({"", "the window's thread working in it (the rest it waited for a processor): median",
                      with(med(runs, "longest_gap_worked_ms"), 1, " ms"), "", "", "", "", ""});
    b.rows.push_back({"", "lines a full queue refused: median", count(med(runs, "refused")), "", "", "", "", ""});
    b.rows.push_back({"", "resident memory grown over the run (the status log's lines): median",
                      mb(med(runs, "rss_growth_kib")), "", "", "", "", ""});
    b.rows.push_back({"", "every line said in the status log read whole by its client", checked(runs), "", "", "",
                      "yes", verdict(checks(runs) == "ok")});
}

// The run's name must stay the one repeatRows gives to runScenarioRuns, and "seconds" is a result
// that repeatToAll prints.
const Registered repeatScenario{{
    .number = 15,
    .name = "repeat",
    .rows = repeatRows,
    .runs = {{.name = "repeat",
              .run = [](TForm1 &form, int clients, int seconds) { return repeatToAll(form, clients, seconds); },
              .progress = "seconds"}},
}};

}  // namespace

}  // namespace bench
