// Scenario 13: the ingest flood of 1 with every line's end shown (and,
// again, with lines cut at LF, CR or CR LF), beside the same flood with
// line ends as they are at first, taking turns.

#include "ingest.h"
#include "lineends.h"
#include "logview.h"
#include "payload.h"
#include "runner.h"
#include "scenarios.h"
#include "table.h"
#include "Unit1.h"

#include <iostream>

namespace bench {

namespace {

void lineEndsRow(Bench &b, const std::string &role, const std::string &what)
{
    const int clients = b.size(ingestClients), lines = b.size(ingestLines);
    const std::string flood = count(clients) + " clients × " + count(lines) + " lines";
    std::cerr << "13. " << what << ", " << flood << std::endl;
    const Runs runs = windowRuns(b, role, clients, lines, "ingest");
    const double total = double(clients) * lines;
    const auto rate = [&](const auto &r) { return total / med(r, "seconds"); };
    const double ours = rate(runs.offscreen), theirs = rate(runs.reference);
    Row perSecond = figure(runs, "13 " + what + ", " + flood + " of 60 B", "lines per second (reference: off)",
                           [&](const auto &r) { return count(rate(r)); });
    against(perSecond, count(theirs), ours, theirs);
    perSecond.target = "≥ 0.9 × off";
    perSecond.verdict = verdict(ours >= 0.9 * theirs);
    b.rows.push_back(perSecond);
    b.rows.push_back(checkRow(runs, "every line whole, once, in order"));
}

int lineEndsFlood(TForm1 &form, int clients, int linesEach, bool anyEnd)
{
    form.Memo1->setShowLineEnds(true);
    if (anyEnd)
        net::SetLineEnds({net::LineEnds::At::any, {}});
    return flood(form, clients, linesEach, false, false, lineBytes);
}

void lineEndsRows(Bench &b)
{
    lineEndsRow(b, "ends-shown", "line ends shown");
    lineEndsRow(b, "ends-any", "line ends shown, cut at LF, CR or CR LF");
}

const Registered lineEndsScenario{{
    .number = 13,
    .name = "lineends",
    .rows = lineEndsRows,
    .runs = {{.name = "ends-shown", .run = [](TForm1 &form, int clients, int lines) {
                  return lineEndsFlood(form, clients, lines, false);
              }},
             {.name = "ends-any", .run = [](TForm1 &form, int clients, int lines) {
                  return lineEndsFlood(form, clients, lines, true);
              }}},
}};

}  // namespace

}  // namespace bench
