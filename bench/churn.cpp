// Scenario 8: connection churn. Clients connect, send a line and close, as
// fast as they can: each leaves five status lines behind (the time banner,
// "connection is established ...", "comm socket no=", "connection of socket
// %d is closed" and, past the thousandth client, the request to restart),
// which the status log keeps for as long as the program runs.

#include "child.h"
#include "clients.h"
#include "common.h"
#include "display.h"
#include "format.h"
#include "formerlog.h"
#include "logview.h"
#include "runner.h"
#include "scenarios.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

namespace bench {

// The role "--churn PORT SECONDS THREADS": prints "ready", waits for "go",
// then `threads` threads each connect to 127.0.0.1:port, send one line and
// close, over and over, for `seconds`; prints "done CONNECTIONS FAILURES".
int churnClients(int port, int seconds, int threads)
{
    std::cout << "ready" << std::endl;
    std::string command;
    if (!std::getline(std::cin, command) || command != "go")
        return 1;
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> refused{false};
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t)
        clients.emplace_back([&] {
            while (Clock::now() < end && !refused) {
                const support::Fd s = support::connectClient(port, nullptr, AF_INET, 0, 5000);
                if (s.get() == -1) {
                    refused = refused || errno == ECONNREFUSED;
                    ++failed;
                    continue;
                }
                if (support::sendAll(s.get(), "churn\r\n"))
                    ++done;
                else
                    ++failed;
            }  // closed here, the line sent
        });
    for (auto &t : clients)
        t.join();
    std::cout << "done " << done << ' ' << failed << std::endl;
    return 0;
}

namespace {

// Clients connect, send a line and close, as fast as they can, for `seconds`.
int churn(TForm1 &form, int seconds)
{
    const int port = startListening(form);
    if (port == -1) {
        printResult("check", "could not listen");
        return 1;
    }
    Closings closings;
    countClosings(form, closings);
    const long statusBefore = closings.scanned;
    const long bytesBefore = closings.textBytes;
    const long rssBefore = rssKiB();
    Child clients({selfPath(), "--churn", std::to_string(port), std::to_string(seconds), "4"});
    std::string line;
    if (!clients.readLine(line, 30000) || line != "ready") {
        printResult("check", "the client process did not start");
        return 1;
    }
    LoopGaps watch;
    const auto begin = Clock::now();
    watch.measuring = true;
    clients.writeLine("go");
    // The window keeps up with the closings as they come, as it would for hours.
    bool reported = false;
    support::waitFor([&] {
        countClosings(form, closings);
        return (reported = reported || clients.readLine(line, 0));
    }, (seconds + 60) * 1000, everyMillisecond);
    const double churnSeconds = secondsSince(begin);
    long connections = 0, failures = 0;
    std::sscanf(line.c_str(), "done %ld %ld", &connections, &failures);
    const bool drained = support::waitFor([&] {
        countClosings(form, closings);
        return closings.closed >= connections && form.ComboBox1->count() == 0;
    }, 120000, everyMillisecond);
    watch.measuring = false;
    const long rssAfter = rssKiB();

    const double n = double(std::max(1L, connections));
    printResult("seconds", churnSeconds);
    printResult("connections", double(connections));
    printResult("connections_per_s", double(connections) / churnSeconds);
    printResult("rss_per_connection_b", double(rssAfter - rssBefore) * 1024 / n);
    printResult("status_lines_per_connection", double(closings.scanned - statusBefore) / n);
    printResult("status_text_per_connection_b", double(closings.textBytes - bytesBefore) / n);
    printResult("longest_gap_ms", percentile(watch.gaps, 100));
    printResult("gap_p99_ms", percentile(watch.gaps, 99));
    printResult("longest_cpu_gap_ms", percentile(watch.cpuGaps, 100));
    std::string check = "ok";
    if (!reported)
        check = "the clients did not report";
    else if (failures > 0)
        check = std::to_string(failures) + " clients failed";
    else if (!drained)
        check = std::to_string(closings.closed) + " of " + std::to_string(connections) + " closings logged";
    printResult("check", check);
    return 0;
}

// A connection's status lines, as the listener and its thread write them,
// into `log` through the display, a connection's lines between two turns of
// the event loop. Prints the resident memory the process grew by, per line,
// and the lines' own bytes.
template <class Log>
int statusLines(Log *log, int lines)
{
    QCoreApplication::processEvents();
    const long before = rssKiB();
    long textBytes = 0;
    for (int i = 0; i < lines; i += 5) {
        const int socket = 1000 + i % 60000;
        const std::string connection[] = {
            text::Format("============= %02d:%02d:%02d ============", (i / 3600) % 24, (i / 60) % 60, i % 60),
            text::Format("connection is established from client=localhost port=%d", 30000 + i % 30000),
            text::Format("comm socket no=%d", socket),
            text::Format("connection of socket %d is closed", socket),
            "再起動してください",
        };
        for (const std::string &l : connection) {
            handOver(log, l);
            textBytes += long(l.size());
        }
        QCoreApplication::processEvents();
    }
    printResult("bytes_per_line", double(rssKiB() - before) * 1024 / lines);
    printResult("text_per_line", double(textBytes) / lines);

    // Then lines as a press of Enter logs a 9,998-byte line, at the end of
    // that long log: the window thread's time for the append alone, and for
    // the append and the next 20 ms, in which the log is drawn with it.
    std::string line = "send to 7 : |";
    for (int i = 0; line.size() < 9998 + 13; ++i)
        line += "w" + std::to_string(i) + ' ';
    line.resize(9998 + 13);
    line += '|';
    std::vector<double> appendUs, drawnUs;
    for (int k = 0; k < 50; ++k) {
        const double cpu = threadCpuSeconds();
        handOver(log, line);
        appendUs.push_back((threadCpuSeconds() - cpu) * 1e6);
        support::waitFor([] { return false; }, 20, everyMillisecond);
        drawnUs.push_back((threadCpuSeconds() - cpu) * 1e6);
    }
    printResult("long_append_us", median(appendUs));
    printResult("long_append_us_max", percentile(appendUs, 100));
    printResult("long_drawn_us", median(drawnUs));
    printResult("long_drawn_us_max", percentile(drawnUs, 100));
    printResult("check", "ok");
    return 0;
}

// The status log as it was, shown in its stead.
QPlainTextEdit *formerStatusLog(TForm1 &form)
{
    return formerLogInPlaceOf(form, form.Memo3, false);
}

// ---- 8: connection churn ------------------------------------------------------------

constexpr Size churnSeconds{20, 5};
constexpr Size statusLogLines{1000000, 100000};  // the status log alone

void churnRows(Bench &b)
{
    const int seconds = b.size(churnSeconds);
    std::cerr << "8. connection churn for " << seconds << " s" << std::endl;
    const auto runs = runScenarioRuns("churn", 0, seconds, b.options.runs);
    const std::string scenario = "8 churn: clients connect, send a line, close, " + std::to_string(seconds) + " s";
    b.rows.push_back({scenario, "connections per second", count(median(numbers(runs, "connections_per_s"))), "", "",
                      "", "", ""});
    b.rows.push_back({"", "status lines per connection / their text",
                      fixed(median(numbers(runs, "status_lines_per_connection")), 1) + " / " +
                          with(median(numbers(runs, "status_text_per_connection_b")), 0, " B"),
                      "", "", "", "", ""});
    const double grown = median(numbers(runs, "rss_per_connection_b"));
    b.rows.push_back({"", "resident memory the process grew by, per connection (both logs, all it keeps)",
                      with(grown, 0, " B"), "", "", "", "", ""});
    const double worst = percentile(numbers(runs, "longest_gap_ms"), 100);
    b.rows.push_back({"", "window's longest stall between event-loop turns: median of runs / worst",
                      medianAndWorst(runs, "longest_gap_ms", 1, " ms"), "", "", "", "none > 50 ms",
                      verdict(worst <= 50, !std::isnan(worst))});
    b.rows.push_back({"", "longest the window's thread worked in one turn: median / worst",
                      medianAndWorst(runs, "longest_cpu_gap_ms", 1, " ms"), "", "", "", "", ""});
    b.rows.push_back(checkRow(runs, "every connection's closing logged"));

    const int lines = b.size(statusLogLines);
    std::cerr << "  the status log alone, " << count(lines) << " status lines" << std::endl;
    const auto turns = takeTurns({{"statusmem", &offscreen}, {"statusmem-former", &offscreen}}, 0, lines, b.options.runs);
    const double perLine = median(numbers(turns[0], "bytes_per_line"));
    const double former = median(numbers(turns[1], "bytes_per_line"));
    const double text = median(numbers(turns[0], "text_per_line"));
    b.rows.push_back({"", "status log alone, " + count(lines) + " lines: resident memory per line (its text: " +
                              with(text, 0, " B") + ")",
                      with(perLine, 0, " B"), "", with(former, 0, " B"), ratio(perLine / former),
                      "≤ 100 B + its text", verdict(perLine - text <= 100, !std::isnan(perLine))});
    // The median of the runs' medians, and the longest of all.
    const auto longLine = [](const std::vector<Results> &r, const std::string &key) {
        return both(med(r, key), percentile(numbers(r, key + "_max"), 100), 0, " µs");
    };
    const double appendMax = percentile(numbers(turns[0], "long_append_us_max"), 100);
    b.rows.push_back({"", "then a 9,998-byte \"send to\" line, window thread: the append, median / longest of 50 a run",
                      longLine(turns[0], "long_append_us"), "", longLine(turns[1], "long_append_us"), "", "≤ 1 ms",
                      verdict(appendMax <= 1000, !std::isnan(appendMax))});
    b.rows.push_back({"", "the same with the next 20 ms, the log drawn with it: median / longest",
                      longLine(turns[0], "long_drawn_us"), "", longLine(turns[1], "long_drawn_us"), "", "", ""});
    b.notes.push_back("reference of scenario 8: the status log as it was, a QPlainTextEdit in Memo3's place, fed "
                      "through its former operation (a connection's lines one edit, drawn once a frame).");
}

const Registered churnScenario{{
    .number = 8,
    .name = "churn",
    .rows = churnRows,
    .runs = {
        {.name = "churn", .run = [](TForm1 &form, int, int seconds) { return churn(form, seconds); }},
        // What the status log keeps per line of a connection's status lines.
        {.name = "statusmem", .run = [](TForm1 &form, int, int lines) { return statusLines(form.Memo3, lines); }},
        // The reference: the status log as it was.
        {.name = "statusmem-former",
         .run = [](TForm1 &form, int, int lines) { return statusLines(formerStatusLog(form), lines); }},
    },
}};

}  // namespace

}  // namespace bench
