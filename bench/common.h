#pragma once
// What the parts of the benchmark share: the clock, the lines the clients
// send, memory figures from /proc, child processes and loopback sockets.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace bench {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: one clock for every process

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---- the lines the clients send ---------------------------------------------

constexpr int lineBytes = 60;  // without the LF

// Line `seq` of client `client`: 60 bytes that name both and whose filler
// depends on them, so a line cut, mixed or shifted shows at once.
std::string payload(int client, int seq);
// The lines first..first+count-1 of a client, each followed by LF.
std::string payloadLines(int client, int first, int count);
// Reads a line made by payload(); false when it is not exactly such a line.
bool parsePayload(std::string_view text, int &client, int &seq);

// Checks a stream of lines from many clients: each line whole, each client's
// lines once each and in order. Feed the lines as they appear.
class OrderCheck {
public:
    OrderCheck(int clients, int linesEach) : next_(size_t(clients), 0), linesEach_(linesEach) {}
    void line(std::string_view text);
    bool complete() const;      // every line of every client seen, nothing else
    long whole() const { return whole_; }
    long broken() const { return broken_; }       // not a line any client sent
    long outOfOrder() const { return outOfOrder_; }  // a client's line missing, repeated or moved
    std::string summary() const;

private:
    std::vector<int> next_;
    int linesEach_;
    long whole_ = 0, broken_ = 0, outOfOrder_ = 0;
};

// ---- memory -----------------------------------------------------------------

// A "Vm...:" figure of /proc/PID/status in KiB (pid 0: this process); -1 if unknown.
long statusKiB(pid_t pid, const char *field);
inline long rssKiB(pid_t pid = 0) { return statusKiB(pid, "VmRSS:"); }
inline long peakRssKiB(pid_t pid = 0) { return statusKiB(pid, "VmHWM:"); }
// Starts this process's peak resident figure afresh from its present size.
void resetPeakRss();

// ---- child processes ----------------------------------------------------------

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
    int output() const { return out_; }  // its standard output, for bulk reads
    Clock::time_point started() const { return started_; }
    bool ok() const { return pid_ > 0; }
    // One line of its output without the LF; false at its end or after `ms`.
    bool readLine(std::string &line, int ms);
    bool outputEnded() const { return out_ == -1 && buffered_.empty(); }
    bool writeLine(const std::string &line);
    void closeInput();
    // Whether it has ended (reaping it); its wait status in `status`.
    bool ended(int *status = nullptr);
    // Waits up to `ms` for it to end; false if it still runs.
    bool waitEnd(int ms, int *status = nullptr);
    void terminate();  // SIGTERM

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string buffered_;
    Clock::time_point started_;
};

// The lines "result KEY VALUE" a scenario process prints, by key (a key
// printed more than once keeps every value, in order).
using Results = std::multimap<std::string, std::string>;
void printResult(const std::string &key, double value);
void printResult(const std::string &key, const std::string &value);

// ---- sockets ------------------------------------------------------------------

// A TCP connection to 127.0.0.1:port; -1 if it failed or took over `ms`
// (errno says why). A `receiveBuffer` is set before connecting, so it stays
// that small.
int connectLoopback(int port, int ms = 10000, int receiveBuffer = 0);
bool sendAll(int fd, std::string_view bytes);
// A port nobody listens on at this moment (the system's pick, let go again).
int freePort();
// Whether something listens on 127.0.0.1/0.0.0.0 at `port` (from /proc/net/tcp).
bool listening(int port);

// Path of this program, for starting it again in another role.
std::string selfPath();

// Median and percentiles of a set of figures (empty: NaN).
double median(std::vector<double> values);
double percentile(std::vector<double> values, double p);

}  // namespace bench
