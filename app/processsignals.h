#pragma once
// What the process does with the signals that its files and pipes raise.

// Before any thread starts: SIGPIPE and SIGXFSZ are ignored, so that a
// write to a pipe whose reader has gone, or past the file-size limit,
// fails with an error that the writer handles (EPIPE, EFBIG) and ends
// nothing else; SIGHUP opens the recording anew at its name, as log
// rotation expects, and no longer ends the program.
void SetProcessSignals();
