// Scenarios 1 and 2: a flood of clients (and of wide lines), and one
// client's million lines;
// the window side of scenario 4 too, whose flood is the same with the
// operator at work.

#include "ingest.h"

#include "clients.h"
#include "common.h"
#include "display.h"
#include "windowthread.h"
#include "format.h"
#include "logview.h"
#include "payload.h"
#include "references.h"
#include "respond.h"
#include "runner.h"
#include "scenarios.h"
#include "showntext.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QComboBox>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

namespace bench {

namespace {

// ---- the runs, on the window's thread -------------------------------------------

// Line `i` of a log as it shows it, in UTF-8.
std::string lineText(const LogView *log, long i)
{
    return text::ShownText(log->line(qsizetype(i))).toStdString();
}

// Checks the received-text log: every line "%4d : " and a client's line,
// whole, once and in its client's order, one socket number per client.
std::string checkReceived(const LogView *log, int clients, int linesEach)
{
    OrderCheck order(clients, linesEach);
    // -1 stands for a client whose socket number is not known yet; its first readable line sets
    // it.
    std::vector<int> socketOf(size_t(clients), -1);
    long badPrefix = 0, otherSocket = 0;
    for (long i = 0, n = lineCount(log); i < n; ++i) {
        const std::string line = lineText(log, i);
        const size_t colon = line.find(" : ");
        int socket = -1;
        // The prefix is checked by building it again from the number read: socket 7 must stand as
        // three spaces and a 7, so a line that starts "7 : " without the padding counts as bad,
        // though sscanf reads its number.
        if (colon == std::string::npos || std::sscanf(line.c_str(), "%d", &socket) != 1 ||
            line.substr(0, colon) != text::Format("%4d", socket)) {
            ++badPrefix;
            continue;
        }
        const std::string_view text = std::string_view(line).substr(colon + 3);
        // Each line with a good prefix goes to the order check, which does its own parsing and
        // counts what it cannot read as broken. The parse below only ties the client to its
        // socket.
        order.line(text);
        int client = -1, seq = -1;
        // parsePayload() lets no negative number through, so the upper bound is all that needs
        // checking before the client is used as an index.
        if (parsePayload(text, client, seq) && client < clients) {
            // Each line is compared with the client's previous one, not with its first, as the
            // known number moves along. Sockets 7, 9, 7 therefore count two changes, while 7, 9, 9
            // count one.
            int &known = socketOf[size_t(client)];
            otherSocket += known != -1 && known != socket;
            known = socket;
        }
    }
    if (order.complete() && badPrefix == 0 && otherSocket == 0)
        return "ok";
    return order.summary() + ", " + std::to_string(badPrefix) + " without their socket number, " +
           std::to_string(otherSocket) + " under another socket than their client's";
}

// The intake of a log's first and last 10,000 lines: wall time, and the
// window thread's own processor time, which is what taking them in cost it.
// Told the log's line count as it grows, it notes the moments the count
// passes 1 and 10,000, and the last 10,000 before `total`.
class Spans {
public:
    // For a total of 1,000,000 the marks are 1, 10,000, 990,000 and 1,000,000. With fewer than
    // 10,000 lines the span shrinks to the total, which keeps the third mark at 0 rather than
    // below it.
    explicit Spans(long total)
        : marks_{1, std::min(spanLines, total), total - std::min(spanLines, total), total}
    {
    }
    // Call it on the window's thread, whose processor time is wanted, and with counts that grow. A
    // mark is noted at the first call that finds it passed, so its precision is that of the
    // polling.
    void note(long lines)
    {
        // One call can pass several marks when many lines came since the last; they then share
        // nearly the same moment. next_ only moves forward, so a mark once noted is not
        // overwritten.
        for (; next_ < 4 && lines >= marks_[next_]; ++next_) {
            wall_[next_] = Clock::now();
            cpu_[next_] = threadCpuSeconds();
        }
    }
    void print() const
    {
        // A run that ended before its last line has marks without a time, so it prints no spans at
        // all instead of differences from unset values.
        if (next_ < 4)
            return;
        printResult("first_span_s", std::chrono::duration<double>(wall_[1] - wall_[0]).count());
        printResult("last_span_s", std::chrono::duration<double>(wall_[3] - wall_[2]).count());
        printResult("first_span_cpu_s", cpu_[1] - cpu_[0]);
        printResult("last_span_cpu_s", cpu_[3] - cpu_[2]);
    }

private:
    static constexpr long spanLines = 10000;
    long marks_[4];
    Clock::time_point wall_[4];
    double cpu_[4] = {};
    int next_ = 0;
};

// ---- ncat's runs, for the rows -----------------------------------------------------

struct NcatRuns {
    std::vector<double> seconds;
    // This text remains when no run takes place, as without ncat.
    std::string check = "not run";
    long broken = 0;
};

NcatRuns ncatIngestRuns(const Bench &b, int clients, int lines, int bytes)
{
    NcatRuns out;
    // Without ncat the loop does not start, and the caller gets an empty list of times.
    for (int i = 0; b.ncat && i < b.options.runs; ++i) {
        std::cerr << "  ncat run " << i + 1 << "/" << b.options.runs << " ... " << std::flush;
        const NcatFlood n = ncatIngest(clients, lines, bytes);
        std::cerr << n.seconds << " s, " << n.check << std::endl;
        // A run without a time is NaN; it stays out of the list, so that it cannot spoil the
        // median.
        if (!std::isnan(n.seconds))
            out.seconds.push_back(n.seconds);
        // The first run sets the verdict and later ones replace it only with a failure. Runs that
        // end ok, mixed, ok are thus reported as mixed.
        if (i == 0 || n.check != "ok")
            out.check = n.check;
        // The worst run's count, not the sum over the runs.
        out.broken = std::max(out.broken, n.broken);
    }
    return out;
}

// Microseconds a line of a span of 10,000 lines, from its seconds.
std::string perLineOfSpans(double first, double last)
{
    // Seconds for 10,000 lines times 1e6, divided by 10,000, leaves a factor of 100: 0.025 s is
    // 2.5 µs a line. A last span of 0.030 s after it gives a ratio of 1.2.
    return fixed(first * 1e2, 1) + " / " + fixed(last * 1e2, 1) + " µs (×" + fixed(last / first, 2) + ")";
}

}  // namespace

int flood(TForm1 &form, int clients, int linesEach, bool withOperator, bool trackLog, int bytes, bool tls)
{
    resetPeakRss();
    const long rssBefore = rssKiB();
    const int port = startListening(form);
    if (port == -1) {
        printResult("check", "could not listen");
        return 1;
    }

    support::Fd target;
    int targetSocket = -1;
    std::unique_ptr<Operator> op;
    if (withOperator) {
        target = support::connectClient(port, nullptr, AF_INET, 0, 10000);
        const auto listed = [&] { return form.ComboBox1->count() == 1; };
        if (target.get() == -1 || !support::waitFor(listed, 20000, everyMillisecond)) {
            printResult("check", "the operator's client was not accepted");
            return 1;
        }
        form.ComboBox1->setCurrentIndex(0);
        targetSocket = form.ComboBox1->itemText(0).toInt();
        op = std::make_unique<Operator>(form, target.get());
    }

    const long total = long(clients) * linesEach;
    Spans spans(total);

    FloodProcess clientsFlood(port, clients, linesEach, bytes, tls);
    // A TLS client's handshake comes after its accept lines, which the
    // window's thread must be free to show.
    if (tls)
        support::waitFor([&] { return clientsFlood.ready(0); }, 120000, everyMillisecond);
    clientsFlood.waitReady();
    Closings closings;
    countClosings(form, closings);
    const long closedBefore = closings.closed;
    TurnGaps gaps;
    const auto begin = Clock::now();
    clientsFlood.go();
    if (op)
        op->start();
    const bool done = support::waitFor(
        [&] {
            const long shown = lineCount(form.Memo1);
            if (trackLog)
                spans.note(shown);
            countClosings(form, closings);
            return shown >= total && closings.closed - closedBefore >= clients;
        },
        600000, everyMillisecond);
    const double seconds = secondsSince(begin);
    const long peak = peakRssKiB();
    if (op)
        op->stop(2000);
    clientsFlood.join();

    printResult("seconds", seconds);
    printResult("lines_per_s", double(total) / seconds);
    printResult("rss_before_kib", double(rssBefore));
    printResult("peak_rss_kib", double(peak));
    printResult("longest_gap_ms", gaps.longestMs);
    printResult("longest_gap_worked_ms", gaps.longestWorkedMs);
    printResult("longest_gap_ended_ms", gaps.longestEndedMs);
    if (trackLog)
        spans.print();
    if (op)
        op->print();

    std::string check = done ? "ok" : "timed out after " + std::to_string(lineCount(form.Memo1)) + " lines";
    if (clientsFlood.failures())
        check = std::to_string(clientsFlood.failures()) + " clients failed to send";
    if (check == "ok")
        check = checkReceived(form.Memo1, clients, linesEach);
    if (check == "ok")
        check = checkClosed(form.Memo3, clients, targetSocket);
    printResult("check", check);
    return 0;
}

namespace {

// The bound the hand-off itself sets for one client: a thread hands `lines`
// lines to the window's thread one after another, each waiting until it is
// carried out, as a connection thread does, but to no log at all, so that
// only the hand-off is measured.
int handoffAlone(int lines)
{
    const std::string text = payload(0, 0);
    std::atomic<bool> finished{false};
    const double cpuBefore = threadCpuSeconds();
    const auto begin = Clock::now();
    std::thread worker([&] {
        for (int i = 0; i < lines; ++i) {
            const std::string line = text::Format("%4d : %s", 7, text.c_str());
            display::RunOnWindowThread([&line] { static_cast<void>(line.size()); });
        }
        finished = true;
    });
    const bool done = support::waitFor([&] { return finished.load(); }, 600000, everyMillisecond);
    const double seconds = secondsSince(begin);
    worker.join();
    printResult("seconds", seconds);
    printResult("lines_per_s", lines / seconds);
    printResult("window_cpu_us_per_line", (threadCpuSeconds() - cpuBefore) * 1e6 / lines);
    printResult("check", done ? "ok" : "timed out");
    return 0;
}

// ---- 1: ingest ---------------------------------------------------------------------

// The wide flood: fewer clients, each line 894 bytes, what the intake allows
// in bytes. 895 MB: long enough to show the rate the lines go at once each
// log holds all it keeps in memory, not only how fast fresh memory comes.
constexpr int wideClients = 10;
constexpr Size wideLines{100000, 2000};

// How a flood's rate is shown: its `amount` (of lines, or of megabytes)
// over its seconds, against `least`.
struct Rate {
    const char *figure;
    double amount;
    std::string (*show)(double perSecond);
    const char *target;
    double least;
};

// One of scenario 1's floods, and what ncat's note says of it.
struct IngestFlood {
    const char *run;
    int clients, lines, bytes;
    const char *said;
    const char *aside;
    Rate rate;
};

// A flood's rows, beside ncat's: the time, the rate, the memory, and
// whether every line came whole.
void floodRows(Bench &b, const IngestFlood &f)
{
    const std::string flood = count(f.clients) + " clients × " + count(f.lines) + " lines of " + count(f.bytes) + " B";
    std::cerr << "1. ingest, " << flood << std::endl;
    const Runs runs = windowRuns(b, f.run, f.clients, f.lines);
    const NcatRuns ncat = ncatIngestRuns(b, f.clients, f.lines, f.bytes);
    if (b.ncat)
        b.notes.push_back("ncat -l -k, " + std::string(f.said) + ": " + ncat.check + f.aside + ".");
    const double ours = med(runs.offscreen, "seconds"), theirs = median(ncat.seconds);
    const auto rate = [&](const auto &r) { return f.rate.amount / med(r, "seconds"); };
    Row time = figure(runs, "1 ingest, " + flood, "time until all in the logs",
                      [](const auto &r) { return with(med(r, "seconds"), 2, " s"); });
    b.rows.push_back(against(time, with(theirs, 2, " s"), ours, theirs));
    Row perSecond = figure(
        runs, "", f.rate.figure, [&](const auto &r) { return f.rate.show(rate(r)); }, f.rate.target,
        [&](const auto &r) { return reached(rate(r), rate(r) >= f.rate.least); });
    b.rows.push_back(against(perSecond, f.rate.show(f.rate.amount / theirs), theirs, ours));
    b.rows.push_back(figure(runs, "", "peak resident memory of the process",
                            [](const auto &r) { return mb(med(r, "peak_rss_kib")); }));
    Row whole = checkRow(runs, "every line whole, once, in order");
    whole.reference = !b.ncat ? "-" : ncat.check == "ok" ? "yes" : "no, " + count(double(ncat.broken)) + " lines mixed";
    b.rows.push_back(whole);
}

void ingestRows(Bench &b)
{
    const int clients = b.size(ingestClients), lines = b.size(ingestLines);
    floodRows(b, {"ingest", clients, lines, lineBytes, "ingest", " (its output, all clients' bytes as they came)",
                  {"lines per second", double(clients) * lines, [](double v) { return count(v); }, "≥ 1,000,000", 1e6}});
    const int wide = b.size(wideLines);
    floodRows(b, {"wide", wideClients, wide, wideLineBytes, "wide lines", "",
                  {"megabytes per second", double(wideClients) * wide * (wideLineBytes + 1) / 1e6,
                   [](double v) { return fixed(v, 0) + " MB/s"; }, "≥ 400 MB/s", 400}});
}

// ---- 2: one client ------------------------------------------------------------------

void logRows(Bench &b)
{
    const int lines = b.size(logLines);
    std::cerr << "2. one client × " << count(lines) << " lines" << std::endl;
    const Runs runs = windowRuns(b, "log", 1, lines);
    const std::string scenario = "2 one client × " + count(lines) + " lines";
    const auto rate = [&](const auto &r) { return lines / med(r, "seconds"); };
    const auto spans = [](const auto &r) { return med(r, "last_span_cpu_s") / med(r, "first_span_cpu_s"); };
    b.rows.push_back(
        figure(runs, scenario, "time until all in the logs", [](const auto &r) { return with(med(r, "seconds"), 2, " s"); }));
    b.rows.push_back(figure(
        runs, "", "lines per second", [&](const auto &r) { return count(rate(r)); }, "≥ 1,000,000",
        [&](const auto &r) { return reached(rate(r), rate(r) >= 1e6); }));
    b.rows.push_back(figure(
        runs, "", "window thread per line, hand-off included: first / last 10,000",
        [](const auto &r) { return perLineOfSpans(med(r, "first_span_cpu_s"), med(r, "last_span_cpu_s")); },
        "last ≤ 1.2 × first", [&](const auto &r) { return reached(spans(r), spans(r) <= 1.2); }));
    b.rows.push_back(figure(runs, "", "wall time for the first / last 10,000 lines", [](const auto &r) {
        return fixed(med(r, "first_span_s") * 1e3, 0) + " / " + with(med(r, "last_span_s") * 1e3, 0, " ms");
    }));
    b.rows.push_back(figure(
        runs, "", "peak resident memory of the process", [](const auto &r) { return mb(med(r, "peak_rss_kib")); },
        "≤ 150 MB", [](const auto &r) { return reached(med(r, "peak_rss_kib"), med(r, "peak_rss_kib") * 1024 <= 150e6); }));
    b.rows.push_back(checkRow(runs, "every line whole, once, in order"));
    // What a hand-off costs: a thread hands the same lines to the window's
    // thread one by one, each waiting, with no socket and no log.
    const auto handoff = runScenarioRuns("handoff", 1, lines, b.options.runs);
    b.rows.push_back({"", "the hand-off alone, a line at a time, no socket, no log: lines per second / window thread per line",
                      count(med(handoff, "lines_per_s")) + " / " + with(med(handoff, "window_cpu_us_per_line"), 1, " µs"),
                      "", "", "", "", ""});
}

// The floods as runs: lines of `bytes` bytes; one client's with the log's
// intake timed.
template <int bytes>
int floodOf(TForm1 &form, int clients, int lines)
{
    return flood(form, clients, lines, false, false, bytes);
}

int timedFlood(TForm1 &form, int clients, int lines)
{
    return flood(form, clients, lines, false, true, lineBytes);
}

const Registered ingestScenario{{
    .number = 1,
    .name = "ingest",
    .rows = ingestRows,
    .runs = {
        {.name = "ingest", .run = floodOf<lineBytes>},
        {.name = "wide", .run = floodOf<wideLineBytes>},
        // No row of its own: the longest lines by hand.
        {.name = "longest", .run = floodOf<longestLineBytes>},
    },
}};

const Registered logScenario{{
    .number = 2,
    .name = "log",
    .rows = logRows,
    .runs = {
        {.name = "log", .run = timedFlood},
        {.name = "handoff", .run = [](TForm1 &, int, int lines) { return handoffAlone(lines); }},
    },
}};

}  // namespace

void floodAgainstOffRows(Bench &b, int number, const std::string &role, const std::string &what)
{
    const int clients = b.size(ingestClients), lines = b.size(ingestLines);
    const std::string flood = count(clients) + " clients × " + count(lines) + " lines";
    std::cerr << number << ". " << what << ", " << flood << std::endl;
    const Runs runs = windowRuns(b, role, clients, lines, "ingest");
    const double total = double(clients) * lines;
    const auto rate = [&](const auto &r) { return total / med(r, "seconds"); };
    const double ours = rate(runs.offscreen), theirs = rate(runs.reference);
    Row perSecond = figure(runs, std::to_string(number) + " " + what + ", " + flood + " of 60 B",
                           "lines per second (reference: off)", [&](const auto &r) { return count(rate(r)); });
    against(perSecond, count(theirs), ours, theirs);
    perSecond.target = "≥ 0.9 × off";
    perSecond.verdict = verdict(ours >= 0.9 * theirs);
    b.rows.push_back(perSecond);
    b.rows.push_back(checkRow(runs, "every line whole, once, in order"));
}

}  // namespace bench
