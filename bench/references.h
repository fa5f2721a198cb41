#pragma once
// What lineserver is measured beside: Debian's ncat as the terminal peer,
// and Xvfb, a real X server for the window scenarios.

#include "child.h"
#include "payload.h"
#include "runner.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Whether ncat is there to run.
bool haveNcat();

struct NcatFlood {
    double seconds = std::nan("");
    std::string check;
    long broken = 0;  // lines of its output that no client sent: pieces of several mixed
};

// Scenario 1 against `ncat -l -k` (with `tls`, `ncat --ssl -l -k`, which
// makes a certificate of its own): the same clients, its output read whole.
NcatFlood ncatIngest(int clients, int linesEach, int bytes = lineBytes, bool tls = false);

struct NcatScale {
    double seconds = std::nan("");
    long held = 0;  // connections still open 1 s after the last connect
    std::string what;
};

// Scenario 3 against `ncat -l -k` (and `extra` options): what it does with
// 10,000 clients at once. Its clients get `seconds` to connect.
NcatScale ncatScale(int clients, const std::vector<std::string> &extra, int seconds);

// An X server of the benchmark's own, Xvfb, for the window scenarios on a
// real display: started once, on a display number it picks itself, and
// ended with the benchmark.
class XServer {
public:
    XServer();
    ~XServer();
    const std::optional<Platform> &platform() const { return platform_; }

private:
    Child xvfb_;
    std::optional<Platform> platform_;
};

}  // namespace bench
