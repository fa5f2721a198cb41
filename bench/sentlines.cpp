// Scenario 19: the ingest flood of 1 with View > Sent Lines on and the
// Connections window open, beside the same flood with both off, taking
// turns: what showing sent lines asks of a line that comes (a relaxed load
// a read) and what the window's updates take from the log.

#include "ingest.h"
#include "menus.h"
#include "payload.h"
#include "runner.h"
#include "scenarios.h"
#include "Unit1.h"
#include "viewtimes.h"

#include <QAction>

namespace bench {

namespace {

// Put in force for the run alone: nothing is remembered.
int sentLinesFlood(TForm1 &form, int clients, int linesEach)
{
    UseSentLines(form.menus.times, true);
    form.menus.connections->trigger();
    return flood(form, clients, linesEach, false, false, lineBytes);
}

void sentLinesRows(Bench &b)
{
    floodAgainstOffRows(b, 19, "sent-lines", "sent lines shown and the Connections window open");
}

const Registered sentLinesScenario{{
    .number = 19,
    .name = "sent-lines",
    .rows = sentLinesRows,
    .runs = {{.name = "sent-lines", .run = sentLinesFlood}},
}};

}  // namespace

}  // namespace bench
