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


namespace bench {

namespace {

int lineEndsFlood(TForm1 &form, int clients, int linesEach, bool anyEnd)
{
    form.Memo1->setShowLineEnds(true);
    if (anyEnd)
        net::SetLineEnds({net::LineEnds::At::any, {}});
    return flood(form, clients, linesEach, false, false, lineBytes);
}

void lineEndsRows(Bench &b)
{
    floodAgainstOffRows(b, 13, "ends-shown", "line ends shown");
    floodAgainstOffRows(b, 13, "ends-any", "line ends shown, cut at LF, CR or CR LF");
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
