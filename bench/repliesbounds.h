#pragma once
// Scenario 9, what bounds the replies (repliesbounds.cpp): its rows, and
// its runs, which scenario 9's row lists.

class TForm1;

namespace bench {

struct Bench;

void repliesBoundRows(Bench &b);
// The Replies window opened, edited and tried on `rules` regex rules, while
// a client asks.
int repliesWindow(TForm1 &form, int rules);
// `clients` clients flooding for `seconds`, answered after `delayS`.
int delayedFlood(TForm1 &form, int clients, int seconds, int delayS);
// Two connections echoed (at most `perSecond` a second; 0: no bound) and
// joined by a relay, for `seconds`.
int relayLoop(TForm1 &form, int perSecond, int seconds);

}  // namespace bench
