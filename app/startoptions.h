#pragma once
// What the command line asks of the window, done once it is up.

struct Options;
class TForm1;

// Fills the port field, puts the character set in force, starts recording,
// puts the rules and the line ends in force, then presses start, in that
// order: the first client's lines are decoded, recorded, answered and cut
// as asked too. Window's thread.
void StartAsAsked(TForm1 &form, const Options &options);
