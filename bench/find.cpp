// Scenario 10: find, count, filter and save in a received-text log of
// millions of lines, with the window's longest stall meanwhile; then a
// pattern that backtracks without end on every line of a log, and on every
// line of a flood.

#include "common.h"
#include "englishnumber.h"
#include "findbar.h"
#include "finder.h"
#include "format.h"
#include "logview.h"
#include "payload.h"
#include "runner.h"
#include "savejob.h"
#include "scenarios.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <iostream>
#include <thread>

namespace bench {

namespace {

constexpr int sockets = 100;
constexpr int hostileLines = 2000;
constexpr int floodLines = 200000;

// Line k of the log: one of 100 clients' lines, as their connection threads
// tag them; a word "marker" in every 1,000th, and "needle" once, 50,000
// lines before the end.
std::string logLine(long k, long lines)
{
    std::string text = payload(int(k % sockets), int(k / sockets));
    if (k % 1000 == 0)
        text += " marker";
    // Needs a log of at least 50,000 lines; in a shorter one no line gets the word.
    if (k == lines - 50000)
        text += " needle";
    return text::Format("%4d : %s", int(10 + k % sockets), text.c_str());
}

// Runs `until` on the window's thread, its event loop turning, and prints
// the seconds it took and the longest gap between two turns meanwhile.
template <class Done>
bool timed(LoopGaps &gaps, const std::string &key, double limitS, Done done)
{
    // The same gaps object serves every step, so the gaps of the step before are dropped first.
    gaps.gaps.clear();
    gaps.measuring = true;
    const auto begin = Clock::now();
    // On reaching the limit this returns false, and the figures are printed all the same.
    const bool ok = support::waitFor(done, int(limitS * 1000), everyMillisecond);
    printResult(key + "_s", secondsSince(begin));
    gaps.measuring = false;
    // max_element of an empty list must not be dereferenced, so a step done before any gap was
    // recorded reports 0.
    printResult(key + "_stall_ms", gaps.gaps.empty() ? 0.0 : *std::max_element(gaps.gaps.begin(), gaps.gaps.end()));
    return ok;
}

// `lines` lines in the received-text log, then a word found, another
// counted, one socket's lines filtered, and every line saved.
int findInLog(TForm1 &form, int lines)
{
    LogView *log = form.Memo1;
    for (long k = 0; k < lines; ++k)
        log->appendLine(logLine(k, lines));
    support::waitFor([] { return false; }, 200, everyMillisecond);  // the frame after
    Finder *finder = form.logCommands().finder;
    FindBar *bar = finder->bar();
    auto *count = form.findChild<QLabel *>("findCount");
    LoopGaps gaps;
    std::string check = "ok";

    form.logCommands().find->trigger();
    const auto begin = Clock::now();
    bar->field()->setText(QStringLiteral("needle"));
    if (!timed(gaps, "first", 30, [&] { return log->hasSelection(); }) || log->selection().first.line != lines - 50000)
        check = "the needle was not found where it is";
    printResult("first_ms", secondsSince(begin) * 1000);

    const QString markers = text::EnglishNumber(qint64((lines + 999) / 1000));
    bar->field()->setText(QStringLiteral("marker"));
    if (!timed(gaps, "count", 60, [&] { return !count->text().endsWith(QStringLiteral("…")); }) ||
        !count->text().endsWith(markers))
        check = "count " + count->text().toStdString() + ", not " + markers.toStdString();

    bar->field()->clear();
    finder->onlySocket(37);
    const long own = lines / sockets + (lines % sockets > 27 ? 1 : 0);
    if (!timed(gaps, "filter", 60, [&] { return finder->shown() != log && finder->shown()->lineCount() == own; }))
        check = "socket 37's lines not all shown";
    finder->showAll();

    const QString path = QDir::temp().filePath(QStringLiteral("lineserver-bench-save.txt"));
    auto *job = new SaveJob(log, 0, log->lineCount(), false, path, &form);  // the window's; deleted once it ends
    bool ended = false, ok = false;
    QObject::connect(job, &SaveJob::finished, job, [&, job](bool success) {
        ended = true;
        ok = success;
        job->deleteLater();
    });
    if (!timed(gaps, "save", 120, [&] { return ended; }) || !ok)
        check = "the save did not end well";
    printResult("saved_mb", double(QFileInfo(path).size()) / 1e6);
    QFile::remove(path);

    // Every line the longest a client sends, on which (a+)+$ backtracks
    // without end: the engine gives up on each, and the bar says so.
    log->clear();
    const std::string hostile = text::Format("%4d : %s", 10, (std::string(998, 'a') + "b").c_str());
    for (int k = 0; k < hostileLines; ++k)
        log->appendLine(hostile);
    // What the emptied log lets go of goes first: that stall is not the pattern's.
    support::waitFor([] { return false; }, 500, everyMillisecond);
    bar->regularExpression()->setChecked(true);
    bar->field()->setText(QStringLiteral("(a+)+$"));
    auto *note = form.findChild<QLabel *>("findNote");
    const QString said = QStringLiteral("pattern too complex for %1 lines")
                             .arg(text::EnglishNumber(hostileLines));
    if (!timed(gaps, "hostile", 60, [&] {
            return !finder->searching() && !count->text().endsWith(QStringLiteral("…")) && note->text().endsWith(said);
        }))
        check = "hostile pattern: " + count->text().toStdString() + ", " + note->text().toStdString();

    // The same lines from a client as fast as it sends them, the bar open on
    // the same pattern: each is counted, and marked while on screen.
    form.Edit1->setText(QString::number(support::freePort()));
    form.Button1->click();
    const int port = form.Edit1->text().toInt();
    log->clear();
    std::thread client([port, line = std::string(998, 'a') + "b\n"] {
        const support::Fd fd = support::connectClient(port);
        std::string chunk;
        for (int k = 0; k < 100; ++k)
            chunk += line;
        for (int k = 0; k < floodLines / 100 && support::sendAll(fd.get(), chunk); ++k) {
        }
    });
    const QString floodSaid = QStringLiteral("pattern too complex for %1 lines")
                                  .arg(text::EnglishNumber(floodLines));
    if (!timed(gaps, "flood", 120, [&] { return log->lineCount() >= floodLines && note->text().endsWith(floodSaid); }))
        check = "flood: " + std::to_string(log->lineCount()) + " lines, " + note->text().toStdString();
    client.join();
    bar->regularExpression()->setChecked(false);
    printResult("seconds", secondsSince(begin));
    printResult("check", check);
    return 0;
}

// ---- 10: find, count, filter and save ------------------------------------------------

constexpr Size findLines{10000000, 1000000};

void findRows(Bench &b)
{
    const int lines = b.size(findLines);
    std::cerr << "10. find in a log of " << count(lines) << " lines" << std::endl;
    Runs runs;
    runs.offscreen = runScenarioRuns("find", 0, lines, b.options.runs);
    const std::string scenario = "10 find in " + count(lines) + " lines";
    const auto ms = [](const std::string &key) {
        return [key](const auto &r) { return with(med(r, key), 0, " ms"); };
    };
    const auto s = [](const std::string &key) {
        return [key](const auto &r) { return with(med(r, key), 2, " s"); };
    };
    const auto under = [](const std::string &key, double limit) {
        return [key, limit](const auto &r) { return reached(med(r, key), med(r, key) <= limit); };
    };
    b.rows.push_back(figure(runs, scenario, "first match, 50,000 lines above the end", ms("first_ms"), "≤ 100 ms",
                            under("first_ms", 100)));
    b.rows.push_back(figure(runs, "", "count of all matches (a word in every 1,000th line)", s("count_s"), "≤ 3 s",
                            under("count_s", 3)));
    b.rows.push_back(figure(runs, "", "longest stall while counting", ms("count_stall_ms"), "≤ 50 ms",
                            under("count_stall_ms", 50)));
    b.rows.push_back(figure(runs, "", "only one socket of 100, all its lines shown", s("filter_s"), "≤ 1 s",
                            under("filter_s", 1)));
    b.rows.push_back(figure(runs, "", "longest stall while filtering", ms("filter_stall_ms"), "≤ 50 ms",
                            under("filter_stall_ms", 50)));
    const auto saved = [](const auto &r) {
        return with(med(r, "save_s"), 2, " s") + " (" + with(med(r, "saved_mb"), 0, " MB") + ")";
    };
    b.rows.push_back(figure(runs, "", "save every line", saved, "≤ 10 s", under("save_s", 10)));
    b.rows.push_back(figure(runs, "", "longest stall while saving", ms("save_stall_ms"), "≤ 50 ms",
                            under("save_stall_ms", 50)));
    b.rows.push_back(figure(runs, "", "(a+)+$ over 2,000 lines of 999 bytes, all looked at", s("hostile_s"), "≤ 1 s",
                            under("hostile_s", 1)));
    b.rows.push_back(figure(runs, "", "longest stall meanwhile", ms("hostile_stall_ms"), "≤ 50 ms",
                            under("hostile_stall_ms", 50)));
    b.rows.push_back(figure(runs, "", "a flood of such lines, the bar open on (a+)+$: taken in",
                            [](const auto &r) { return with(floodLines / med(r, "flood_s"), 0, " lines/s"); },
                            "≥ 10,000 lines/s", [](const auto &r) {
                                return reached(floodLines / med(r, "flood_s"), floodLines / med(r, "flood_s") >= 10000);
                            }));
    b.rows.push_back(figure(runs, "", "longest stall meanwhile", ms("flood_stall_ms"), "≤ 50 ms",
                            under("flood_stall_ms", 50)));
    b.rows.push_back(checkRow(runs, "found, counted, filtered and saved right"));
}

const Registered findScenario{{
    .number = 10,
    .name = "find",
    .rows = findRows,
    .runs = {{.name = "find", .run = [](TForm1 &form, int, int lines) { return findInLog(form, lines); }}},
}};

}  // namespace

}  // namespace bench
