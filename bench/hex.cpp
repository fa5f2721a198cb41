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


namespace bench {

namespace {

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
    floodAgainstOffRows(b, 17, "hex-both", "hex pane and hex rows on");
    floodAgainstOffRows(b, 17, "hex-sjis", "hex pane on, in Shift_JIS");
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
