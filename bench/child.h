#pragma once
// A process the benchmark starts: a scenario's run, the connection holder,
// ncat, Xvfb, the program itself.

#include "common.h"
#include "support/fd.h"
#include "support/linereader.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// A process we started, its standard input and output on pipes. The
// destructor ends it (SIGKILL) if it still runs, and reaps it.
class Child {
public:
    // Runs `argv` with `setEnv` added to the environment. Its standard error
    // goes to ours, or to `stderrFile` when given.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &setEnv = {},
          const std::string &stderrFile = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }
    int output() const { return out_.get(); }  // its standard output, for bulk reads
    Clock::time_point started() const { return started_; }
    bool ok() const { return pid_ > 0; }
    // One line of its output without the LF; false at its end or after `ms`.
    bool readLine(std::string &line, int ms) { return lines_.readLine(line, ms); }
    bool outputEnded() const { return lines_.ended(); }
    bool writeLine(const std::string &line);
    void closeInput();
    // Whether it has ended (reaping it); its wait status in `status`.
    bool ended(int *status = nullptr);
    // Waits up to `ms` for it to end; false if it still runs.
    bool waitEnd(int ms, int *status = nullptr);
    void terminate();  // SIGTERM

private:
    pid_t pid_ = -1;
    support::Fd in_, out_;
    support::LineReader lines_{-1};
    bool reaped_ = false;
    int status_ = 0;
    Clock::time_point started_;
};

}  // namespace bench
