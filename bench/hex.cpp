// Scenario 17: the ingest flood of 1 with the hex pane following the end
// and the log in hex rows (and, again, with the pane in Shift_JIS, which
// decodes every line shown through iconv), beside the same flood with
// neither, taking turns.

#include "charsetmenu.h"
#include "hexmenu.h"
#include "ingest.h"
#include "payload.h"
#include "runner.h"
#include "scenarios.h"
#include "table.h"
#include "Unit1.h"

#include <iostream>

namespace bench {

namespace {

void hexRow(Bench &b, const std::string &role, const std::string &what)
{
    const int clients = b.size(ingestClients), lines = b.size(ingestLines);
    const std::string flood = count(clients) + " clients × " + count(lines) + " lines";
    std::cerr << "17. " << what << ", " << flood << std::endl;
    const Runs runs = windowRuns(b, role, clients, lines, "ingest");
    const double total = double(clients) * lines;
    const auto rate = [&](const auto &r) { return total / med(r, "seconds"); };
    const double ours = rate(runs.offscreen), theirs = rate(runs.reference);
    Row perSecond = figure(runs, "17 " + what + ", " + flood + " of 60 B", "lines per second (reference: off)",
                           [&](const auto &r) { return count(rate(r)); });
    against(perSecond, count(theirs), ours, theirs);
    perSecond.target = "≥ 0.9 × off";
    perSecond.verdict = verdict(ours >= 0.9 * theirs);
    b.rows.push_back(perSecond);
    b.rows.push_back(checkRow(runs, "every line whole, once, in order"));
}

// Put in force for the run alone: nothing is remembered.
int hexFlood(TForm1 &form, int clients, int linesEach, bool shiftJis)
{
    ShowHexPane(form.menus.hex, true);
    if (shiftJis)
        UseCharset(form.menus.charset, "Shift_JIS");
    else
        form.Memo1->setShowHexRows(true);
    return flood(form, clients, linesEach, false, false, lineBytes);
}

void hexRows(Bench &b)
{
    hexRow(b, "hex-both", "hex pane and hex rows on");
    hexRow(b, "hex-sjis", "hex pane on, in Shift_JIS");
}

const Registered hexScenario{{
    .number = 17,
    .name = "hex",
    .rows = hexRows,
    .runs = {{.name = "hex-both", .run = [](TForm1 &form, int clients, int lines) {
                  return hexFlood(form, clients, lines, false);
              }},
             {.name = "hex-sjis", .run = [](TForm1 &form, int clients, int lines) {
                  return hexFlood(form, clients, lines, true);
              }}},
}};

}  // namespace

}  // namespace bench
