#include "references.h"

#include "clients.h"
#include "payload.h"
#include "table.h"
#include "support/loopback.h"
#include "support/waitfor.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

// Whether something listens on 127.0.0.1/0.0.0.0 at `port` (from /proc/net/tcp).
bool listening(int port)
{
    // Looking in the kernel's table instead of trying to connect keeps ncat from seeing a client
    // that is not part of the measurement.
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // header
    char wanted[16];
    // The table writes ports as four upper-case hex digits, so port 8080 is looked for as ":1F90".
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is a listening socket. Only the last five characters of the local field, the
        // colon and the port, are compared, so "0100007F:1F90" matches port 8080 whatever the
        // address; the length test keeps the subtraction from wrapping.
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted)
            return true;
    }
    return false;
}

// Whether ncat, just started, listens on `port` within 10 s.
bool startsListening(int port)
{
    return support::waitFor([port] { return listening(port); }, 10000, {.events = false, .everyMs = 2});
}

}  // namespace

bool haveNcat()
{
    Child probe({"ncat", "--version"}, {}, "/dev/null");
    int status = 0;
    // The order matters: the status is looked at only once waitEnd() has reported the end and
    // filled it in.
    return probe.ok() && probe.waitEnd(10000, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

NcatFlood ncatIngest(int clients, int linesEach, int bytes, bool tls)
{
    NcatFlood result;
    const int port = support::freePort();
    std::vector<std::string> command{"ncat", "-l", "-k", "127.0.0.1", std::to_string(port)};
    if (tls)
        command.insert(command.begin() + 1, "--ssl");
    Child ncat(command, {}, "/dev/null");
    if (!startsListening(port)) {
        result.check = "ncat did not listen";
        return result;
    }
    const size_t expected = size_t(clients) * size_t(linesEach) * size_t(bytes + 1);
    std::string output;
    // Touched now, outside the time: fresh memory comes at a few hundred
    // MB/s on some machines, and it is ncat that is measured, not this reader.
    output.resize(expected);
    output.clear();
    FloodProcess flood(port, clients, linesEach, bytes, tls);
    flood.waitReady();
    const auto begin = Clock::now();
    flood.go();
    // Read everything ncat writes until every byte sent has come out, or,
    // once the clients are done, nothing more comes for 3 s.
    auto lastData = Clock::now();
    std::vector<char> chunk(1 << 20);
    while (output.size() < expected) {
        pollfd p{ncat.output(), POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(ncat.output(), chunk.data(), chunk.size());
            if (n <= 0)
                break;
            output.append(chunk.data(), size_t(n));
            lastData = Clock::now();
        } else if (flood.finished() && secondsSince(lastData) > 3) {
            break;
        }
        if (secondsSince(begin) > 300)
            break;
    }
    if (output.size() >= expected)
        result.seconds = secondsSince(begin);
    flood.join();
    const int failures = flood.failures(), unconnected = flood.connectFailures();
    ncat.terminate();
    ncat.waitEnd(5000);

    OrderCheck order(clients, linesEach);
    for (size_t at = 0; at < output.size();) {
        size_t lf = output.find('\n', at);
        if (lf == std::string::npos)
            lf = output.size();
        order.line(std::string_view(output).substr(at, lf - at));
        at = lf + 1;
    }
    result.check = order.complete() ? "ok" : order.summary();
    result.broken = order.broken();
    if (failures)
        result.check += ", " + std::to_string(failures) + " clients could not send all their lines (" +
                        std::to_string(unconnected) + " of them never connected)";
    return result;
}

NcatScale ncatScale(int clients, const std::vector<std::string> &extra, int seconds)
{
    NcatScale result;
    const int port = support::freePort();
    // The process id in the name keeps two benchmarks running at once from sharing the file.
    const std::string errors = "/tmp/lineserver-bench-ncat-" + std::to_string(::getpid()) + ".err";
    std::vector<std::string> command{"ncat", "-l", "-k"};
    command.insert(command.end(), extra.begin(), extra.end());
    command.insert(command.end(), {"127.0.0.1", std::to_string(port)});
    Child ncat(command, {}, errors);
    startsListening(port);
    // The connections are held by a process of their own, so they use up its descriptor limit and
    // not this one's. It is led by single words: "ready" comes from it, then "go", "check" and
    // "close" are each answered with a line.
    Child holder({selfPath(), "--hold", std::to_string(port), std::to_string(clients), std::to_string(seconds)});
    std::string line, connected, alive;
    if (!holder.readLine(line, 30000) || line != "ready") {
        result.what = "the client process did not start";
        return result;
    }
    const auto begin = Clock::now();
    holder.writeLine("go");
    holder.readLine(connected, 300000);
    const double connectSeconds = secondsSince(begin);
    ::usleep(1000000);
    holder.writeLine("check");
    holder.readLine(alive, 60000);
    int status = 0;
    // Asked before the clients close and before terminate(), so that an end seen here is ncat's
    // own doing and not ours.
    const bool ended = ncat.ended(&status);
    holder.writeLine("close");
    holder.readLine(line, 60000);
    ncat.terminate();
    ncat.waitEnd(5000);

    // "connected N failed F first_error ..." and "alive A"
    long made = 0, failed = 0, open = 0;
    // If an answer did not come in time, nothing matches and the counts stay 0.
    std::sscanf(connected.c_str(), "connected %ld failed %ld", &made, &failed);
    std::sscanf(alive.c_str(), "alive %ld", &open);
    const size_t errorAt = connected.find("first_error ");
    std::ostringstream what;
    what << made << " connected in " << fixed(connectSeconds, 1) << " s, " << open << " still open 1 s later";
    // 12 is the length of "first_error ", so only the text after that label is shown.
    if (failed)
        what << "; first failure: " << connected.substr(errorAt + 12);
    if (ended) {
        what << "; ncat ended";
        if (WIFEXITED(status))
            what << " with status " << WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            what << " by signal " << WTERMSIG(status);
        const std::string message = firstLine(readFile(errors));
        if (!message.empty())
            what << ": \"" << message << "\"";
    } else {
        what << "; ncat still running";
    }
    ::unlink(errors.c_str());
    // The time counts only if every client connected and was still open at the check. It was taken
    // before the one-second pause, which is therefore not in it.
    if (made == clients && open == clients)
        result.seconds = connectSeconds;
    result.held = open;
    result.what = what.str();
    return result;
}

// With -displayfd 1 the server picks a free display and writes its number to its standard output
// once it is ready. Reading "99" there gives DISPLAY=:99; if no number comes within 20 s,
// platform_ stays empty.
XServer::XServer()
    : xvfb_({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, "/dev/null")
{
    std::string number;
    if (xvfb_.ok() && xvfb_.readLine(number, 20000) && !number.empty())
        platform_ = Platform{"Xvfb", {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + number}};
}

XServer::~XServer()
{
    xvfb_.terminate();
    xvfb_.waitEnd(5000);
}

}  // namespace bench
