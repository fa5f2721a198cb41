#pragma once
// What the window tells a screen reader of its own accord: what happens
// while the operator's focus is elsewhere.

class TForm1;
class Announcer;

// Speaks each new line of the status log and each socket chosen to send to.
// Returns the announcer, a child of the form.
Announcer *AnnounceEvents(TForm1 &form);
