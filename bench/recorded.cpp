// Scenario 12: the floods of 1 and 2 with every line's arrival time shown
// and every line recorded to a file, beside the same floods without either,
// taking turns.

#include "arrivaltimes.h"
#include "ingest.h"
#include "payload.h"
#include "recording.h"
#include "runner.h"
#include "scenarios.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QFile>
#include <QTemporaryDir>

#include <iostream>

namespace bench {

namespace {

// Counts line feeds, so a last line without one is not counted. A file that cannot be opened gives
// -1, which no real recording can, and so stays distinct from an empty one.
long linesIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long lines = 0;
    // Reading 1 MiB at a time keeps a long recording from being held in memory whole.
    while (!file.atEnd())
        lines += file.read(1 << 20).count('\n');
    return lines;
}

void recordedRowsOf(Bench &b, int clients, int lines)
{
    const std::string flood = count(clients) + (clients == 1 ? " client × " : " clients × ") + count(lines) + " lines";
    std::cerr << "12. times shown and recording, " << flood << std::endl;
    const Runs runs = windowRuns(b, "recorded", clients, lines, "ingest");
    const double total = double(clients) * lines;
    // All clients' lines over the run's seconds: 100 clients of 10,000 lines in 4 s make 250,000
    // lines per second.
    const auto rate = [&](const auto &r) { return total / med(r, "seconds"); };
    const double ours = rate(runs.offscreen), theirs = rate(runs.reference);
    Row perSecond = figure(runs, "12 times shown and recording on, " + flood + " of 60 B",
                           "lines per second (reference: both off)", [&](const auto &r) { return count(rate(r)); });
    against(perSecond, count(theirs), ours, theirs);
    perSecond.target = "≥ 0.9 × off";
    perSecond.verdict = verdict(ours >= 0.9 * theirs);
    b.rows.push_back(perSecond);
    b.rows.push_back(figure(runs, "", "lines in the record file, of " + count(total),
                            [](const auto &r) { return count(med(r, "recorded_lines")); }));
    b.rows.push_back(checkRow(runs, "every line whole, once, in order"));
}

// The flood of 1 (or 2, one client) with arrival times shown and every
// line recorded to a file.
int recordedFlood(TForm1 &form, int clients, int linesEach)
{
    // The directory is removed with everything in it when this function returns, so the lines must
    // be counted before that.
    const QTemporaryDir dir;
    const QString path = dir.filePath("session.txt");
    // Switched on before the flood, so that the first line already bears the cost being measured.
    ShowArrivalTimes(*form.Memo1, true);
    if (!form.recording->start(path)) {
        printResult("check", "could not record");
        return 1;
    }
    const int status = flood(form, clients, linesEach, false, false, lineBytes);
    form.recording->stop();  // once every line it took is written
    printResult("recorded_lines", double(linesIn(path)));
    return status;
}

void recordedRows(Bench &b)
{
    recordedRowsOf(b, b.size(ingestClients), b.size(ingestLines));
    recordedRowsOf(b, 1, b.size(logLines));
}

const Registered recordedScenario{{
    .number = 12,
    .name = "recorded",
    .rows = recordedRows,
    .runs = {{.name = "recorded", .run = recordedFlood}},
}};

}  // namespace

}  // namespace bench
