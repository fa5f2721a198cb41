#pragma once
// The commands a run without a window takes on its standard input, one a
// line (LF, less a CR before it), the operator's commands in words:
//   send N TEXT     TEXT (escapes as in unescape.h) to connection N, as Enter sends it
//   sendall TEXT    the same to every connection listed
//   run N NAME      the named command NAME (of --commands FILE) for connection N
//   runall NAME     the same for every connection listed
//   stop            every repeat, sequence and file under way stopped
//   disconnect N    connection N cut, as the disconnect button cuts it
//   stats           a line per connection: its peer, what it said and was sent, for how long
//   quit            the run ends (status 0) once what is on its way has gone
// A bad command is said in the status log and does nothing. The end of the
// input ends nothing. Window's thread.

#include "command.h"

#include <QSocketNotifier>

#include <string>
#include <string_view>
#include <vector>

namespace headless {

class Connections;
class Ending;
class Output;

class Commands final {
public:
    // Reads `fd`, which it does not own. `stats` answers on `err`, or with
    // --json (`json`) as JSON Lines on `out`. `named`: the commands that
    // `run` and `runall` name.
    Commands(int fd, Connections &connections, Output &out, Output &err, Ending &ending, bool json,
             std::vector<commands::Command> named = {});
    Commands(const Commands &) = delete;
    Commands &operator=(const Commands &) = delete;

private:
    void readable();
    void run(std::string_view line);
    void stats();
    const commands::Command *find(const std::string &name) const;
    void runNamed(const commands::Command &command, std::vector<int> sockets);

    const int fd_;
    Connections &connections_;
    Output &out_;
    Output &err_;
    Ending &ending_;
    const bool json_;
    const std::vector<commands::Command> named_;
    QSocketNotifier notifier_;
    std::string partial_;  // what has come of the next line
};

}  // namespace headless
