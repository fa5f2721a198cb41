// Scenario 9: answering by rule. How soon a rule's reply leaves, with many
// rules and many clients; and echo under a flood, beside the same flood
// with no rule on, while the window's turns are watched.

#include "common.h"
#include "display.h"
#include "payload.h"
#include "replies.h"
#include "repliesbounds.h"
#include "runner.h"
#include "scenarios.h"
#include "stacks.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

namespace {

using replies::Kind;
using replies::Rule;

// The order matters: request() writes a kind's index in this array into its line, while
// latencyRules() writes the enumerator's own value. For equals, prefix and contains the two must
// be the same number, or no rule answers the request.
constexpr Kind kinds[] = {Kind::equals, Kind::prefix, Kind::contains, Kind::regex};

// Ten rules of each kind, the kinds in turn; each client's requests are
// answered by the last rule of one kind, so that a line passes most rules
// before its own.
std::vector<Rule> latencyRules()
{
    std::vector<Rule> rules;
    for (int i = 0; i < 10; ++i)
        for (Kind kind : kinds) {
            // With i = 9 the prefix rule gets "REQ K" with its kind's number and " 9", the regex
            // rule "REQ (\d+) R9". The four rules of i = 9 come last of the 40, and they are the
            // ones request() asks for.
            const QString n = QString::number(i);
            const QString pattern = kind == Kind::regex ? QStringLiteral("REQ (\\d+) R%1").arg(n)
                                                        : QStringLiteral("REQ K%1 %2").arg(int(kind)).arg(n);
            rules.push_back({true, kind, pattern, QStringLiteral("ANS %1 {line}").arg(i), 0, false});
        }
    return rules;
}

std::string request(int client, int k)
{
    // Client and turn together choose the kind, so neighbouring clients ask different kinds at the
    // same turn and each client goes through all four. Client 1 at k = 5 gives 6 % 4 = 2, the line
    // "REQ K2 9"; client 3 at k = 0 gives 3, the regex line "REQ 0 R9".
    const int kind = (client + k) % 4;
    return kinds[kind] == Kind::regex ? "REQ " + std::to_string(k) + " R9" : "REQ K" + std::to_string(kind) + " 9";
}

// The period of each client's requests in the paced run.
constexpr int pacedMs = 10;

// Each of `clients` clients sends a request, times until its reply is read,
// and sends the next, `requests` times, all at once: at once on its reply,
// or, with `everyMs`, at its next turn of that period (the clients' turns
// spread over it), as devices that are asked in turn would be.
int replyLatency(TForm1 &form, int clients, int requests, int everyMs)
{
    std::vector<support::Fd> fds = listenedClients(form, clients);
    if (fds.empty())
        return 1;
    // Put in force before `go`, so that no request can arrive while its rule is still missing.
    replies::Apply(latencyRules());
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<int> done{0}, wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            std::vector<double> mine;
            support::LineReader reader(fds[size_t(c)].get());
            // Holds every client here until the window's thread sets `go`, so that starting the
            // threads is not part of the timing.
            go.wait(false);
            const auto period = std::chrono::microseconds(everyMs * 1000);
            // Spreads the first turns over one period: with 10 ms and 100 clients, client 1 starts
            // 0.1 ms after client 0 and client 50 starts 5 ms after it. With everyMs 0 the period
            // is 0 and `turn` is never waited for.
            auto turn = std::chrono::steady_clock::now() + period * c / clients;
            // The turn moves on by the period, not from the last reply. After a reply that took
            // longer than the period, sleep_until finds its time already past and the next request
            // leaves at once.
            for (int k = 0; k < requests; ++k, turn += period) {
                if (everyMs > 0)
                    std::this_thread::sleep_until(turn);
                const std::string line = request(c, k);
                // Taken after the line is built, so that only sending, answering and reading are
                // timed.
                const std::int64_t sent = nowNs();
                std::string reply;
                // A client whose connection fails, or that waits 10 s in vain, counts one wrong
                // and gives up. Its remaining requests show as latencies missing from the total in
                // the final check.
                if (!support::sendAll(fds[size_t(c)].get(), line + "\n") || !reader.readLine(reply, 10000)) {
                    ++wrong;
                    break;
                }
                mine.push_back(double(nowNs() - sent) / 1e6);
                // The reader takes off the line feed but leaves the carriage return of the reply,
                // so it is part of what is compared: "REQ K1 9" must come back as "ANS 9 REQ K1 9"
                // and a carriage return.
                const std::string expected = "ANS 9 " + line + "\r";
                wrong += reply != expected;
            }
            // Each client gathers its times in a vector of its own and takes the lock once, at its
            // end, so that clients don't wait for each other while they are being timed.
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            ++done;
        });
    const auto begin = Clock::now();
    go = true;
    // Setting the flag alone need not wake threads already blocked in wait; they have to be
    // notified.
    go.notify_all();
    support::waitFor([&] { return done == clients; }, 600000, everyMillisecond);
    printResult("seconds", secondsSince(begin));
    printStackUse();  // the connections' threads wait for more, every rule tried
    // Shut down but not closed: a client still blocked after the wait ran out gets its read ended
    // and can be joined, while its descriptor stays valid until the thread is gone.
    for (support::Fd &fd : fds)
        ::shutdown(fd.get(), SHUT_RDWR);
    for (std::thread &t : threads)
        t.join();
    // Read without the lock, which is right only after every thread has been joined.
    printResult("reply_p50_ms", percentile(latencies, 50));
    printResult("reply_p99_ms", percentile(latencies, 99));
    // Both conditions are needed: a client that gave up leaves fewer latencies than asked for. 100
    // clients with 200 requests must give 20,000.
    printResult("check", wrong == 0 && int(latencies.size()) == clients * requests
                             ? "ok"
                             : std::to_string(wrong) + " replies wrong or missing");
    return 0;
}

// `clients` clients flood `linesEach` lines each; with `echo`, each reads
// its lines back (every one whole and in order) and the run ends with the
// last; without, it ends when the received-text log has them all.
int echoFlood(TForm1 &form, int clients, int linesEach, bool echo)
{
    std::vector<support::Fd> fds = listenedClients(form, clients);
    if (fds.empty())
        return 1;
    if (echo)
        replies::Apply({Rule{true, Kind::echo, {}, {}, 0, false}});
    // The log may already hold lines, so the run without echo counts only what is added from here.
    const long logBefore = lineCount(form.Memo1);
    std::atomic<int> read{0}, wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            // Built before the wait for `go`, so that making the payload costs the flood no time.
            const std::string lines = payloadLines(c, 0, linesEach);
            go.wait(false);
            support::sendAll(fds[size_t(c)].get(), lines);
        });
        // Reading has a thread of its own beside the sending one. If one thread sent everything
        // first, unread echoes could fill the buffers both ways until neither side got on.
        if (echo)
            threads.emplace_back([&, c] {
                support::LineReader reader(fds[size_t(c)].get());
                std::string line;
                for (int k = 0; k < linesEach; ++k) {
                    // After 60 s without a line the reader counts one wrong and stops, but still
                    // adds itself to `read`, so that the run ends instead of waiting for a client
                    // that has given up.
                    if (!reader.readLine(line, 60000)) {
                        ++wrong;
                        break;
                    }
                    // Compared with the very line the client sent at this place, so a line cut
                    // short, mixed, lost or out of order counts as wrong.
                    wrong += line != payload(c, k) + "\r";
                }
                ++read;
            });
    }
    TurnGaps gaps;
    const auto begin = Clock::now();
    go = true;
    go.notify_all();
    const auto allIn = [&] {
        // The product is made in long, as `clients` is widened first. With 100 clients of 2,000
        // lines, exactly 200,000 new lines end the run.
        return echo ? read == clients : lineCount(form.Memo1) - logBefore == long(clients) * linesEach;
    };
    const bool finished = support::waitFor(allIn, 600000, everyMillisecond);
    // Taken before the shutdown and the joins, which are no part of the rate.
    const double seconds = secondsSince(begin);
    printStackUse();
    for (support::Fd &fd : fds)
        ::shutdown(fd.get(), SHUT_RDWR);
    for (std::thread &t : threads)
        t.join();
    printResult("seconds", seconds);
    printResult("lines_per_s", double(clients) * linesEach / seconds);
    printResult("longest_gap_ms", gaps.longestMs);
    printResult("longest_gap_worked_ms", gaps.longestWorkedMs);
    // `finished` is needed beside `wrong`: without echo nothing compares lines, and only the wait
    // running out tells that some never reached the log.
    printResult("check", finished && wrong == 0 ? "ok" : std::to_string(wrong) + " lines wrong or missing");
    return 0;
}

// ---- 9: replies ---------------------------------------------------------------

constexpr Size requestsEach{200, 20}, echoedEach{2000, 200};

void repliesRows(Bench &b)
{
    const int clients = 100;
    const int requests = b.size(requestsEach);
    const int linesEach = b.size(echoedEach);
    std::cerr << "9. replies: " << clients << " clients, 40 rules, " << requests << " requests each" << std::endl;
    const auto latency = runScenarioRuns("replies-latency", clients, requests, b.options.runs);
    std::cerr << "  the same, each client asking every " << pacedMs << " ms" << std::endl;
    const auto paced = runScenarioRuns("replies-paced", clients, requests, b.options.runs);
    std::cerr << "  echo: " << clients << " clients flooding " << linesEach << " lines each, and with no rule on"
              << std::endl;
    // The results come back in the order of this list: runs[0] is echo and runs[1] the reference
    // in all the rows below.
    const auto runs = takeTurns({{"replies-echo", &offscreen}, {"replies-off", &offscreen}}, clients, linesEach,
                                b.options.runs);
    // Each run has already reduced its replies to a percentile; this is the median of those, one
    // value a run.
    const double p50 = median(numbers(latency, "reply_p50_ms"));
    const double p99 = median(numbers(latency, "reply_p99_ms"));
    const double echoed = median(numbers(runs[0], "lines_per_s"));
    const double ingest = median(numbers(runs[1], "lines_per_s"));
    const std::string scenario = "9 replies, " + std::to_string(clients) + " clients";
    b.rows.push_back({scenario, "line's end sent → reply read, 10 rules of each kind: median", with(p50, 2, " ms"), "",
                      "", "", "≤ 1 ms", verdict(p50 <= 1, !std::isnan(p50))});
    b.rows.push_back({"", "the same: 99th percentile", with(p99, 2, " ms"), "", "", "", "≤ 10 ms",
                      verdict(p99 <= 10, !std::isnan(p99))});
    b.rows.push_back({"", "the same, each client asking every " + std::to_string(pacedMs) + " ms: median / 99th",
                      both(med(paced, "reply_p50_ms"), med(paced, "reply_p99_ms"), 2, " ms"), "", "", "", "", ""});
    // 800,000 lines echoed against 1,000,000 taken in is 80 % and just passes. If either figure is
    // NaN the quotient is too, so one test covers both.
    b.rows.push_back({"", "echo on: lines echoed a second / with no rule on, lines taken in", count(echoed) + " / " +
                      count(ingest), "", "", ratio(echoed / ingest), "≥ 80 %",
                      verdict(echoed >= 0.8 * ingest, !std::isnan(echoed / ingest))});
    b.rows.push_back({"", "window's longest stall: echo on / no rule on",
                      both(med(runs[0], "longest_gap_ms"), med(runs[1], "longest_gap_ms"), 1, " ms"), "", "", "",
                      "≤ 50 ms", verdict(med(runs[0], "longest_gap_ms") <= 50)});
    b.rows.push_back({"", "the window's thread working in it (the rest it waited for a processor): echo on / off",
                      both(med(runs[0], "longest_gap_worked_ms"), med(runs[1], "longest_gap_worked_ms"), 1, " ms"), "",
                      "", "", "", ""});
    b.rows.push_back({"", "stack touched by a connection's thread, most of any: every rule tried / echo",
                      both(med(latency, "stack_connection_used_kib"), med(runs[0], "stack_connection_used_kib"), 0, " KiB"),
                      "", "", "", "", ""});
    // The cell shows the latency runs' check if that failed and the echo runs' otherwise, while
    // the verdict needs all four sets of runs to be ok.
    b.rows.push_back({"", "every reply right, every echo whole and in order",
                      checks(latency) == "ok" ? checked(runs[0]) : checked(latency), "", "", "", "yes",
                      verdict(checks(latency) == "ok" && checks(paced) == "ok" && checks(runs[0]) == "ok" &&
                              checks(runs[1]) == "ok")});
    // Adds its rows last; they leave the first cell empty and so read on under scenario 9.
    repliesBoundRows(b);
}

// The two numbers mean what each run makes of them: the second is requests, lines, rules or
// seconds, and for replies-relay the first is a rate, not a number of clients. The names are the
// keys that repliesRows and repliesBoundRows start the runs by.
const Registered repliesScenario{{
    .number = 9,
    .name = "replies",
    .rows = repliesRows,
    .runs = {
        {.name = "replies-latency",
         .run = [](TForm1 &form, int clients, int requests) { return replyLatency(form, clients, requests, 0); }},
        {.name = "replies-paced",
         .run = [](TForm1 &form, int clients, int requests) { return replyLatency(form, clients, requests, pacedMs); }},
        {.name = "replies-echo",
         .run = [](TForm1 &form, int clients, int linesEach) { return echoFlood(form, clients, linesEach, true); }},
        // The reference: the same flood with no rule on.
        {.name = "replies-off",
         .run = [](TForm1 &form, int clients, int linesEach) { return echoFlood(form, clients, linesEach, false); }},
        // What bounds them (repliesbounds.cpp).
        {.name = "replies-window", .run = [](TForm1 &form, int, int rules) { return repliesWindow(form, rules); }},
        {.name = "replies-later-hour",
         .run = [](TForm1 &form, int clients, int seconds) { return delayedFlood(form, clients, seconds, 3600); }},
        {.name = "replies-later-second",
         .run = [](TForm1 &form, int clients, int seconds) { return delayedFlood(form, clients, seconds, 1); }},
        {.name = "replies-relay",
         .run = [](TForm1 &form, int perSecond, int seconds) { return relayLoop(form, perSecond, seconds); }},
    },
}};

}  // namespace

}  // namespace bench
