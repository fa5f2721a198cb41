/*
 * Reads memory figures from /proc, writes the result lines and reduces sets of figures to a median
 * or percentile. Failure shows in the value returned: -1 for a memory figure, NaN for an empty
 * set, an empty string for an unreadable file or path. Nothing is kept between calls.
 */
#include "common.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

// ---- memory -----------------------------------------------------------------

long statusKiB(pid_t pid, const char *field)
{
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    const size_t n = std::strlen(field);
    // The field includes its colon, as in "VmRSS:"; atol then skips the blanks before the number
    // and stops at the unit.
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n);
    return -1;
}

void resetPeakRss()
{
    // Writing 5 to clear_refs resets VmHWM to the present VmRSS.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---- results ------------------------------------------------------------------

void printResult(const std::string &key, double value)
{
    // 17 significant digits let the reader get the same double back.
    std::printf("result %s %.17g\n", key.c_str(), value);
    std::fflush(stdout);
}

void printResult(const std::string &key, const std::string &value)
{
    std::printf("result %s %s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

std::string selfPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero, so the length has to come from n.
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 50);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least p% of the values at or below it.
    const size_t rank = size_t(std::ceil(p / 100.0 * double(values.size())));
    // An even count has two middle values: 1, 2, 3, 10 give 2.5 here, while p = 99 takes rank
    // ceil(3.96) = 4, the 10.
    if (p == 50 && values.size() % 2 == 0)
        return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

}  // namespace bench
