#pragma once
// Commands that take time: repeats, sequences and files sent, each run off
// the window's work by this room's own thread. Their lines go through the
// same queue as the operator's, with the same line end, and are said as
// hers are ("send to %d : |%s|"); what a full queue refuses is said at most
// once a second with a count (display/notices.h), as for replies. A client
// that never reads holds up only its own lines. What a run says goes to the
// status log a pass at a time; the thread waits for the window meanwhile,
// so a window that is behind slows the runs, never the other way round.
// Every function here returns at once and may be called from any thread.

#include "command.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace commands {

using RunId = std::uint64_t;  // from 1; 0 is none

// A connection, as net names it: its socket number and identity.
struct Target {
    int socket = -1;
    std::uint64_t id = 0;  // net::ConnectionId
};

// Starts `command` for `targets`: a repeat sends each round to every one
// of them, a sequence runs once for each. A run ends when its rounds are
// done, when it is stopped, or when its connections have ended. Returns
// the runs started. Throws std::bad_alloc or std::system_error (no thread).
std::vector<RunId> Start(const Command &command, const std::vector<Target> &targets);

struct FileSend {
    QString path;
    bool lines = true;  // its lines one by one, each as a line; else its bytes as they are
    int pauseMs = 0;    // between two lines
};

// Starts sending a file to `target`. The first hundred lines are said one
// by one, then one line sums up the file once it has gone. A client that
// reads slowly is waited for: no more than its queue's bound waits for it,
// and nothing is refused. Returns 0, with why in `error`, when the file
// cannot be opened.
RunId SendFile(const FileSend &file, Target target, QString *error);

// Stops a run; what it has queued goes all the same. A sequence and a file
// say where they stopped.
void Stop(RunId run);
void StopAll();

enum class RunKind { repeat, sequence, file };

struct RunState {
    RunId id = 0;
    RunKind kind = RunKind::repeat;
    QString name;                 // the command's, or the file's path
    int socket = -1;              // the connection, or the first of several
    int targets = 1;              // how many connections it sends to
    std::uint64_t lines = 0;      // lines queued
    bool bytes = false;           // a file sent as bytes: `lines` and `perSecond` count bytes
    std::uint64_t rounds = 0;     // rounds done
    int times = 0;                // rounds in all; 0: until stopped
    double perSecond = 0;         // lines a second since it started
    int step = 0;                 // a sequence's step under way, from 1
    QString stepText;             // and what it is
    std::uint64_t done = 0;       // a file's bytes read so far,
    std::uint64_t total = 0;      // of so many
    bool waiting = false;         // a file waits for its client to read
};

// The runs under way, in the order they were started.
std::vector<RunState> Running();

}  // namespace commands
