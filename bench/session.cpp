// Scenario 11: a long session. Four client threads append one client's lines
// each to the received-text log through display::AppendLine, as their
// connection threads do, until it holds millions of lines: the process's peak
// resident memory, the window thread's cost of the first and the last
// 10,000 lines, and the jumps to the top of the log and back at the end.

#include "common.h"
#include "display.h"
#include "format.h"
#include "frames.h"
#include "logview.h"
#include "logviewtesting.h"
#include "payload.h"
#include "runner.h"
#include "scenarios.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace bench {

namespace {

// The window thread's processor time when the log reached each count of lines.
struct Marks {
    long first = 0, afterFirst = 0, beforeLast = 0, last = 0;  // line counts
    double at[4] = {};
};

// A thread's line k speaks as one of several clients, a million lines
// each: a client's line numbers have seven digits.
constexpr long perClient = 1000000;

std::string threadLine(int thread, long k)
{
    return text::Format("%4d : %s", 4 + thread, payload(thread * 1000 + int(k / perClient), int(k % perClient)).c_str());
}

// Whether the log holds each thread's lines once, whole and in order.
std::string checkLines(const LogView *log, int threads, long each)
{
    std::vector<long> next(size_t(threads), 0);
    for (qsizetype i = 0; i < log->lineCount(); ++i) {
        const std::string_view line = log->line(i);
        const int thread = std::atoi(std::string(line.substr(0, 4)).c_str()) - 4;
        if (thread < 0 || thread >= threads || next[size_t(thread)] >= each ||
            line != threadLine(thread, next[size_t(thread)]))
            return "line " + std::to_string(i) + " is not the next of its client";
        ++next[size_t(thread)];
    }
    for (const long n : next)
        if (n != each)
            return std::to_string(n) + " of a client's " + std::to_string(each) + " lines";
    return "ok";
}

// `threads` threads append `lines` lines in all to the received-text log,
// as that many connection threads do.
int session(TForm1 &form, int threads, long lines)
{
    LogView *log = form.Memo1;
    log->setFocus();
    const long each = lines / threads;
    lines = each * threads;
    Marks marks{1, std::min(lines, 10001L), std::max(1L, lines - 10000), lines};
    const long counts[] = {marks.first, marks.afterFirst, marks.beforeLast, marks.last};
    QObject::connect(log, &LogView::lineAppended, &form, [&](qsizetype index) {
        for (int k = 0; k < 4; ++k)
            if (index + 1 == counts[k])
                marks.at[k] = threadCpuSeconds();
    });
    resetPeakRss();
    const long rssBefore = rssKiB();
    const auto begin = Clock::now();
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t)
        clients.emplace_back([t, each, log] {
            for (long k = 0; k < each; ++k)
                handOver(log, threadLine(t, k));
        });
    const bool all = support::waitFor([&] { return log->lineCount() >= lines; }, int(std::min(2'000'000'000L, lines)),
                                      everyMillisecond);
    const double seconds = secondsSince(begin);
    for (std::thread &client : clients)
        client.join();
    printResult("seconds", seconds);
    printResult("lines_per_s", double(lines) / seconds);
    printResult("peak_rss_kib", double(peakRssKiB()));
    printResult("rss_before_kib", double(rssBefore));
    printResult("first_span_cpu_us", (marks.at[1] - marks.at[0]) * 1e6 / double(marks.afterFirst - marks.first));
    printResult("last_span_cpu_us", (marks.at[3] - marks.at[2]) * 1e6 / double(marks.last - marks.beforeLast));
    printResult("on_file_lines", double(logview::testing::linesOnFile(*log)));

    FrameWatch frames(form);
    jumps(log, Qt::ControlModifier, frames, 5);
    printResult("check", all ? checkLines(log, threads, each) : std::to_string(log->lineCount()) + " lines came");
    return 0;
}

// ---- 11: a long session --------------------------------------------------------------

constexpr Size sessionLines{5000000, 500000};  // --session-lines 50000000 for the full session

void sessionRows(Bench &b)
{
    const int lines = b.options.sessionLines > 0 ? b.options.sessionLines : b.size(sessionLines);
    constexpr int threads = 4;
    std::cerr << "11. a session of " << count(lines) << " lines from " << threads << " threads" << std::endl;
    // At least 10,000 lines a second, however long the session.
    const auto runs = runScenarioRuns("session", threads, lines, b.options.runs, 900000 + lines / 10);
    const std::string scenario = "11 a session, " + count(lines) + " lines from 4 threads";
    const double peak = med(runs, "peak_rss_kib");
    b.rows.push_back({scenario, "peak resident memory of the process (VmHWM)", mb(peak), "", "", "", "≤ 256 MB",
                      verdict(peak * 1024 <= 256e6, !std::isnan(peak))});
    const double first = med(runs, "first_span_cpu_us"), last = med(runs, "last_span_cpu_us");
    b.rows.push_back({"", "window thread per line, first / last 10,000 lines",
                      fixed(first, 1) + " / " + fixed(last, 1) + " µs (×" + fixed(last / first, 2) + ")", "", "", "",
                      "last ≤ 1.2 × first", verdict(last <= 1.2 * first, !std::isnan(last / first))});
    b.rows.push_back({"", "lines per second / lines on file at the end",
                      count(med(runs, "lines_per_s")) + " / " + count(med(runs, "on_file_lines")), "", "", "", "", ""});
    const double top = median(allValues(runs, "top_ms")), end = median(allValues(runs, "end_ms"));
    b.rows.push_back({"", "Ctrl+Home / Ctrl+End at the end, each until drawn: medians",
                      fixed(top, 1) + " / " + with(end, 1, " ms"), "", "", "", "≤ 50 ms",
                      verdict(std::max(top, end) <= 50, !std::isnan(top + end))});
    b.rows.push_back(checkRow(runs, "every line in the log once, in its client's order"));
}

const Registered sessionScenario{{
    .number = 11,
    .name = "session",
    .rows = sessionRows,
    .runs = {{.name = "session",
              .run = [](TForm1 &form, int threads, int lines) { return session(form, threads, lines); }}},
}};

}  // namespace

}  // namespace bench
