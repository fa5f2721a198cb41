// Scenario 20: a connection per request. Clients connect, send PING, read
// the PONG a rule sends back and close, over and over: each request pays
// for the accept road (a thread, the peer's name, the accept lines and the
// socket list's entry) as well as the reply.

#include "common.h"
#include "replies.h"
#include "runner.h"
#include "scenarios.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QComboBox>

#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

namespace {

// Each of `clients` clients connects, asks and closes `requests` times, at
// once on its last answer; a request is timed from its connect to its
// answer read.
int perRequest(TForm1 &form, int clients, int requests)
{
    const int port = startListening(form);
    if (port == -1) {
        printResult("check", "could not listen");
        return 1;
    }
    replies::Apply({{true, replies::Kind::equals, QStringLiteral("PING"), QStringLiteral("PONG"), 0, false}});
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<int> done{0}, wrong{0};
    std::vector<std::thread> threads;
    const auto begin = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            std::vector<double> mine;
            for (int k = 0; k < requests; ++k) {
                const std::int64_t start = nowNs();
                const support::Fd s = support::connectClient(port, nullptr, AF_INET, 0, 10000);
                std::string reply;
                if (s.get() == -1 || !support::sendAll(s.get(), "PING\n")) {
                    ++wrong;
                    continue;
                }
                support::LineReader reader(s.get());
                if (!reader.readLine(reply, 10000) || reply != "PONG\r") {
                    ++wrong;
                    continue;
                }
                mine.push_back(double(nowNs() - start) / 1e6);
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            ++done;
        });
    const bool answered = support::waitFor([&] { return done == clients; }, 600000, everyMillisecond);
    const double seconds = secondsSince(begin);
    for (std::thread &t : threads)
        t.join();
    // Every connection closed and gone from the list before the run ends.
    const bool tidied = support::waitFor([&] { return form.ComboBox1->count() == 0; }, 60000, everyMillisecond);
    printResult("seconds", seconds);
    printResult("requests_per_s", double(latencies.size()) / seconds);
    printResult("request_p50_ms", percentile(latencies, 50));
    printResult("request_p99_ms", percentile(latencies, 99));
    printResult("check", !answered                                          ? "timed out"
                         : wrong != 0 || int(latencies.size()) != clients * requests ? std::to_string(wrong) + " requests failed"
                         : !tidied                                          ? "connections left listed"
                                                                            : "ok");
    return 0;
}

constexpr Size requestsEach{100, 10};

void perRequestRows(Bench &b)
{
    const int requests = b.size(requestsEach);
    std::cerr << "20. a connection per request, " << requests << " each" << std::endl;
    const auto one = runScenarioRuns("perrequest", 1, requests * 10, b.options.runs);
    const auto hundred = runScenarioRuns("perrequest", 100, requests, b.options.runs);
    const double p50 = med(hundred, "request_p50_ms"), p99 = med(hundred, "request_p99_ms");
    const std::string scenario = "20 a connection per request (PING, PONG by a rule, close)";
    b.rows.push_back({scenario, "connect → answer read, 1 client: median / 99th",
                      both(med(one, "request_p50_ms"), med(one, "request_p99_ms"), 2, " ms"), "", "", "", "", ""});
    b.rows.push_back({"", "the same, 100 clients at once: median", with(p50, 2, " ms"), "", "", "", "≤ 2 ms",
                      verdict(p50 <= 2, !std::isnan(p50))});
    b.rows.push_back({"", "the same: 99th percentile", with(p99, 2, " ms"), "", "", "", "≤ 10 ms",
                      verdict(p99 <= 10, !std::isnan(p99))});
    b.rows.push_back({"", "requests a second: 1 client / 100 clients",
                      both(med(one, "requests_per_s"), med(hundred, "requests_per_s"), 0, ""), "", "", "", "", ""});
    b.rows.push_back({"", "every answer right, every connection closed and unlisted",
                      checks(one) == "ok" ? checked(hundred) : checked(one), "", "", "", "yes",
                      verdict(checks(one) == "ok" && checks(hundred) == "ok")});
}

const Registered perRequestScenario{{
    .number = 20,
    .name = "perrequest",
    .rows = perRequestRows,
    .runs = {{.name = "perrequest", .run = perRequest}},
}};

}  // namespace

}  // namespace bench
