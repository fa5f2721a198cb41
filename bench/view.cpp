// Scenario 7: the received-text log alone, beside QPlainTextEdit in its
// place; and what QPlainTextEdit keeps per line.

#include "common.h"
#include "display.h"
#include "format.h"
#include "formerlog.h"
#include "frames.h"
#include "ingest.h"
#include "logview.h"
#include "payload.h"
#include "runner.h"
#include "scenarios.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <type_traits>

namespace bench {

namespace {

// Lines first..first+count-1 of one client as its connection thread puts
// them in the log.
void clientLines(std::vector<std::string> &out, long first, long count)
{
    out.clear();
    for (long k = first; k < first + count; ++k)
        out.push_back(text::Format("%4d : %s", 7, payload(0, int(k)).c_str()));
}

struct Cost {
    double wall = 0, cpu = 0;  // seconds; cpu: the window thread's own
};

struct FillCost {
    Cost all, first, last;  // every line; the first and the last 10,000
};

// How often the window's thread turns to its event loop while it serves one
// client (the display gives it a turn at least every 2 ms).
constexpr auto turnEvery = std::chrono::milliseconds(2);

// Appends `count` lines to `log` on the window's thread, one an append as
// one client's lines come, with a turn of the event loop every 2 ms. The
// lines are made beforehand, 10,000 at a time, outside the figures.
template <class Log>
FillCost fill(Log *log, long count)
{
    constexpr long chunkLines = 10000;
    FillCost cost;
    std::vector<std::string> chunk;
    auto turn = Clock::now();
    for (long at = 0; at < count; at += chunkLines) {
        clientLines(chunk, at, std::min(chunkLines, count - at));
        const auto wall = Clock::now();
        const double cpu = threadCpuSeconds();
        for (const std::string &line : chunk) {
            handOver(log, line);
            if (Clock::now() - turn >= turnEvery) {
                QCoreApplication::processEvents();
                turn = Clock::now();
            }
        }
        const Cost c{secondsSince(wall), threadCpuSeconds() - cpu};
        cost.all.wall += c.wall;
        cost.all.cpu += c.cpu;
        if (at == 0)
            cost.first = c;
        cost.last = c;
    }
    return cost;
}

// Ctrl+A, Ctrl+C, and the clipboard's text read back, as a paste would;
// prints the seconds that took and how many lines came.
void copyAll(QWidget *log)
{
    const auto begin = Clock::now();
    const double cpu = threadCpuSeconds();
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    printResult("copy_s", secondsSince(begin));
    printResult("copy_cpu_s", threadCpuSeconds() - cpu);
    printResult("copied_lines", copied.isEmpty() ? 0.0 : double(copied.count(QLatin1Char('\n')) + 1));
}

void printCost(const char *key, const Cost &cost, long lines)
{
    printResult(std::string(key) + "_cpu_us", cost.cpu * 1e6 / double(lines));
    printResult(std::string(key) + "_wall_us", cost.wall * 1e6 / double(lines));
}

// Lines keep coming at the end of the log for a second at a flood's pace,
// 100 every 2 ms, with the event loop running between. Returns how many.
template <class Log>
long keepComing(Log *log, long first)
{
    constexpr long perTurn = 100;
    const auto until = Clock::now() + std::chrono::seconds(1);
    std::vector<std::string> batch;
    long count = 0;
    for (; Clock::now() < until; count += perTurn) {
        clientLines(batch, first + count, perTurn);
        for (const std::string &line : batch)
            handOver(log, line);
        support::waitFor([] { return false; }, 2, everyMillisecond);
    }
    return count;
}

// The log alone: the window's thread appends `lines` lines of one client to
// `log`, one an append, with no sockets or other threads; then, at the end
// of the log, frames while lines keep coming for a second, Ctrl+Home and
// Ctrl+End until drawn, and Ctrl+A, Ctrl+C. Prints the window thread's cost
// per line, the peak resident memory, and those times.
template <class Log>
int logAlone(TForm1 &form, Log *log, int lines)
{
    log->setFocus();
    resetPeakRss();
    const long rssBefore = rssKiB();
    const FillCost cost = fill(log, lines);
    printResult("peak_rss_kib", double(peakRssKiB()));
    printResult("rss_before_kib", double(rssBefore));
    printResult("seconds", cost.all.wall);
    printResult("lines_per_s", double(lines) / cost.all.wall);
    printCost("line", cost.all, lines);
    printCost("first_span", cost.first, std::min(10000, lines));
    printCost("last_span", cost.last, std::min(10000, lines));

    FrameWatch frames(form);
    const long more = keepComing(log, lines);
    support::waitFor([] { return false; }, 100, everyMillisecond);  // the last frame
    for (size_t i = 0; i < frames.ms.size(); ++i) {
        printResult("frame_ms", frames.ms[i]);
        printResult("frame_cpu_ms", frames.cpuMs[i]);
    }
    // QPlainTextEdit, read-only, leaves Ctrl+Home and Ctrl+End to a text
    // cursor it does not show, and scrolls on Home and End instead.
    jumps(log, std::is_same_v<Log, QPlainTextEdit> ? Qt::NoModifier : Qt::ControlModifier, frames, 5);
    copyAll(log);
    const long total = lines + more;
    printResult("check", lineCount(log) == total ? "ok" : std::to_string(lineCount(log)) + " of " + std::to_string(total) + " lines in the log");
    printResult("total_lines", double(total));
    return 0;
}

// Whether every run's log and copy held all its lines.
bool everyLineCopied(const std::vector<Results> &runs)
{
    for (const auto &r : runs)
        if (number(r, "copied_lines") != number(r, "total_lines"))
            return false;
    return !runs.empty() && checks(runs) == "ok";
}

// What the operator meets at the end of the log: frames while lines keep
// coming, the jumps to its top and back, and copying all of it.
void viewResponseRows(Bench &b, const Runs &runs)
{
    const auto &ref = runs.reference;
    const auto all = [](const std::string &key) {
        return [key](const std::vector<Results> &r) { return median(allValues(r, key)); };
    };
    const auto frames = [](const auto &r) {
        const auto ms = allValues(r, "frame_ms");
        return fixed(median(ms), 1) + " / " + with(percentile(ms, 99), 1, " ms") + " (" +
               with(median(allValues(r, "frame_cpu_ms")), 1, " ms") + ")";
    };
    Row frame = figure(runs, "", "a frame at the end of the log, lines coming: median / 99th (its processor time)", frames,
                       "median ≤ 5 ms", [&](const auto &r) { return reached(all("frame_ms")(r), all("frame_ms")(r) <= 5); });
    b.rows.push_back(against(frame, frames(ref), all("frame_ms")(runs.offscreen), all("frame_ms")(ref)));
    const auto jumps = [&](const auto &r) {
        return fixed(all("top_ms")(r), 1) + " / " + with(all("end_ms")(r), 1, " ms");
    };
    const auto worse = [&](const auto &r) { return std::max(all("top_ms")(r), all("end_ms")(r)); };
    Row jump = figure(runs, "", "Ctrl+Home / Ctrl+End, each until drawn: medians", jumps, "≤ 50 ms",
                      [&](const auto &r) { return reached(worse(r), worse(r) <= 50); });
    b.rows.push_back(against(jump, jumps(ref), worse(runs.offscreen), worse(ref)));
    const auto copy = [](const auto &r) {
        return with(med(r, "copy_s"), 2, " s") + " (" + with(med(r, "copy_cpu_s"), 2, " s") + ")";
    };
    Row copied = figure(runs, "", "Ctrl+A, Ctrl+C, the clipboard read back (its processor time)", copy, "≤ 2 s",
                        [](const auto &r) { return reached(med(r, "copy_s"), med(r, "copy_s") <= 2); });
    b.rows.push_back(against(copied, copy(ref), med(runs.offscreen, "copy_s"), med(ref, "copy_s")));
    const auto whole = [](const auto &r) { return everyLineCopied(r) ? std::string("yes") : checked(r); };
    Row every = figure(runs, "", "every line in the log and in the copy", whole, "yes",
                       [](const auto &r) { return std::optional<bool>(everyLineCopied(r)); });
    every.reference = whole(ref);
    b.rows.push_back(every);
    b.notes.push_back("reference of scenario 7: QPlainTextEdit in the received-text log's place, fed the same way "
                      "(offscreen; read-only, it scrolls on Home and End, not Ctrl+Home and Ctrl+End).");
}

// A log as the received-text log was before it became a view of our own,
// shown in its stead.
QPlainTextEdit *formerLog(TForm1 &form)
{
    return formerLogInPlaceOf(form, form.Memo1, true);
}

// What QPlainTextEdit keeps per line, without the rest of the program: the
// former log, hidden, takes `lines` lines, `perEdit` at a time, appended as
// the display appended a batch to it. Prints the resident memory it grew
// by, per line, and how many lines it laid out.
int layoutCost(TForm1 &form, int perEdit, int lines)
{
    QPlainTextEdit *log = formerLog(form);
    log->hide();
    const long before = rssKiB();
    std::vector<std::string> batch;
    for (int i = 0; i < lines; i += perEdit) {
        clientLines(batch, i, std::min(lines - i, perEdit));
        QStringList text;
        for (const std::string &line : batch)
            text += QString::fromStdString(line);
        QTextCursor cursor(log->document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(text.join(QLatin1Char('\n')));
        cursor.endEditBlock();
        QCoreApplication::processEvents();  // as the window does between batches
    }
    long laidOut = 0;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
        laidOut += b.layout() && b.layout()->lineCount() > 0;
    printResult("bytes_per_line", double(rssKiB() - before) * 1024 / lines);
    printResult("laid_out", double(laidOut));
    printResult("check", "ok");
    return 0;
}

// ---- 7: the log alone, beside QPlainTextEdit -----------------------------------------

void viewRows(Bench &b)
{
    const int lines = b.size(logLines);
    std::cerr << "7. the log alone, " << count(lines) << " lines, beside QPlainTextEdit" << std::endl;
    const Runs runs = windowRuns(b, "view", 1, lines, "text");
    const auto &ref = runs.reference;
    const std::string scenario = "7 the log alone, " + count(lines) + " lines one an append";
    auto add = [&](Row row, const std::string &key, const Show &show) {
        b.rows.push_back(against(row, show(ref), med(runs.offscreen, key), med(ref, key)));
    };
    const auto perLine = [](const auto &r) { return with(med(r, "line_cpu_us"), 1, " µs"); };
    add(figure(runs, scenario, "window thread per line", perLine, "≤ 5 µs",
               [](const auto &r) { return reached(med(r, "line_cpu_us"), med(r, "line_cpu_us") <= 5); }),
        "line_cpu_us", perLine);
    const auto spans = [](const auto &r) {
        return fixed(med(r, "first_span_cpu_us"), 1) + " / " + fixed(med(r, "last_span_cpu_us"), 1) + " µs (×" +
               fixed(med(r, "last_span_cpu_us") / med(r, "first_span_cpu_us"), 2) + ")";
    };
    const auto growth = [](const auto &r) { return med(r, "last_span_cpu_us") / med(r, "first_span_cpu_us"); };
    add(figure(runs, "", "the same, first / last 10,000 lines", spans, "last ≤ 1.2 × first",
               [&](const auto &r) { return reached(growth(r), growth(r) <= 1.2); }),
        "last_span_cpu_us", spans);
    const auto rate = [](const auto &r) { return count(med(r, "lines_per_s")); };
    add(figure(runs, "", "lines per second", rate), "lines_per_s", rate);
    const auto memory = [lines](const auto &r) {
        const double peak = med(r, "peak_rss_kib");
        return mb(peak) + " (" + with((peak - med(r, "rss_before_kib")) * 1024 / lines, 0, " B a line") + ")";
    };
    add(figure(runs, "", "peak resident memory of the process", memory, "≤ 150 MB",
               [](const auto &r) { return reached(med(r, "peak_rss_kib"), med(r, "peak_rss_kib") * 1024 <= 150e6); }),
        "peak_rss_kib", memory);
    viewResponseRows(b, runs);
}

const Registered viewScenario{{
    .number = 7,
    .name = "view",
    .rows = viewRows,
    .runs = {
        {.name = "view", .run = [](TForm1 &form, int, int lines) { return logAlone(form, form.Memo1, lines); }},
        // The reference: QPlainTextEdit in the log's place.
        {.name = "text", .run = [](TForm1 &form, int, int lines) { return logAlone(form, formerLog(form), lines); }},
        // No row of its own: CLIENTS lines an edit.
        {.name = "layout", .run = layoutCost},
    },
}};

}  // namespace

}  // namespace bench
