#pragma once
// What the command line asks of the window, done once it is up.

struct Options;
class TForm1;

// Fills the port field, puts the character set in force, starts recording,
// puts the rules, the line ends and the sending choices in force, loads the
// commands, then presses start, in that order: the first client's lines are
// decoded, recorded, answered and cut as asked too. Window's thread.
void StartAsAsked(TForm1 &form, const Options &options);

class Recording;

// The same without a window: starts recording, puts the rules in force.
// The listening is the run's own (headless.h).
void StartHeadlessAsAsked(Recording &recording, const Options &options);
