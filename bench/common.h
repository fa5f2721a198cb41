#pragma once
// What both sides of the benchmark share: the clock, memory figures from
// /proc, the "result" lines a scenario's process prints, medians and files.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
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

// ---- memory -----------------------------------------------------------------

// A "Vm...:" figure of /proc/PID/status in KiB (pid 0: this process); -1 if unknown.
long statusKiB(pid_t pid, const char *field);
inline long rssKiB(pid_t pid = 0) { return statusKiB(pid, "VmRSS:"); }
inline long peakRssKiB(pid_t pid = 0) { return statusKiB(pid, "VmHWM:"); }
// The address space reserved, resident or not.
inline long vmSizeKiB(pid_t pid = 0) { return statusKiB(pid, "VmSize:"); }
// Starts this process's peak resident figure afresh from its present size.
void resetPeakRss();

// ---- results ------------------------------------------------------------------

// The lines "result KEY VALUE" a scenario process prints, by key (a key
// printed more than once keeps every value, in order).
using Results = std::multimap<std::string, std::string>;
void printResult(const std::string &key, double value);
void printResult(const std::string &key, const std::string &value);

// Path of this program, for starting it again in another role.
std::string selfPath();

// Median and percentiles of a set of figures (empty: NaN).
double median(std::vector<double> values);
double percentile(std::vector<double> values, double p);

// A file's text, whole; its first line.
std::string readFile(const std::string &path);
std::string firstLine(const std::string &text);

}  // namespace bench
