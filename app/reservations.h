#pragma once
// What the process reserves of its address space beyond what it uses: the C
// library's memory arenas and the stacks of Qt's pool threads. Under an
// address-space limit (ulimit -v) every reservation counts as if used.

// Bounds the arenas. Call it first, before any thread starts.
void BoundArenas();

// Gives Qt's pool threads stacks of the size they need. Call it once the
// application object is made, before the window is shown.
void BoundPoolStacks();
