// lineserver_bench: measures the server end to end with real clients on
// 127.0.0.1, beside Debian's ncat as the terminal peer, and prints one table.
//
//   lineserver_bench [--runs N] [--quick] [--only LIST] [--no-ncat]
//
// LIST names scenarios, comma-separated: ingest, log, scale, respond, startup,
// stall.
// Every run of a scenario happens in a fresh process of this program (the
// roles below), so memory and descriptors are measured afresh each time.
// Roles, for the program's own use:
//   --run NAME CLIENTS LINES   the server side of one run (scenarios.cpp)
//   --hold PORT COUNT SECONDS  a process holding COUNT connections (clients.cpp)

#include "clients.h"
#include "common.h"
#include "scenarios.h"

#include <QtGlobal>

#include <poll.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#ifndef LINESERVER_EXE
#define LINESERVER_EXE "lineserver"
#endif

using namespace bench;

namespace {

struct Options {
    int runs = 3;
    int startupRuns = 5;
    bool quick = false;
    bool ncat = true;
    std::set<std::string> only;
    bool wants(const std::string &name) const { return only.empty() || only.count(name); }
};

// Sizes of the scenarios; --quick makes them small, to try the program out.
struct Sizes {
    int ingestClients = 100, ingestLines = 10000;
    int logLines = 1000000;
    int scaleClients = 10000;
    int stallPresses = 1000;
};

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

std::string loadAverage()
{
    std::istringstream in(readFile("/proc/loadavg"));
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// ---- running a scenario's process -----------------------------------------------

Results runOnce(const std::string &name, int clients, int lines, int timeoutMs)
{
    Results results;
    Child child({selfPath(), "--run", name, std::to_string(clients), std::to_string(lines)},
                {"QT_QPA_PLATFORM=offscreen"});
    if (!child.ok()) {
        results.emplace("check", "could not start the scenario's process");
        return results;
    }
    const auto begin = Clock::now();
    std::string line;
    while (secondsSince(begin) * 1000 < timeoutMs && !child.outputEnded()) {
        if (!child.readLine(line, 1000) || line.rfind("result ", 0) != 0)
            continue;
        const size_t space = line.find(' ', 7);
        results.emplace(line.substr(7, space - 7), space == std::string::npos ? "" : line.substr(space + 1));
    }
    int status = 0;
    if (!child.waitEnd(30000, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (!results.count("check") || results.find("check")->second == "ok")
            results.erase("check"), results.emplace("check", "the scenario's process failed");
    }
    if (!results.count("check"))
        results.emplace("check", "no result");
    return results;
}

double number(const Results &r, const std::string &key)
{
    auto it = r.find(key);
    return it == r.end() ? std::nan("") : std::atof(it->second.c_str());
}

std::vector<double> numbers(const std::vector<Results> &runs, const std::string &key)
{
    std::vector<double> out;
    for (const auto &r : runs)
        if (!std::isnan(number(r, key)))
            out.push_back(number(r, key));
    return out;
}

std::vector<double> allValues(const std::vector<Results> &runs, const std::string &key)
{
    std::vector<double> out;
    for (const auto &r : runs) {
        auto [from, to] = r.equal_range(key);
        for (auto it = from; it != to; ++it)
            out.push_back(std::atof(it->second.c_str()));
    }
    return out;
}

// "ok" when every run's check was; otherwise the first complaint.
std::string checks(const std::vector<Results> &runs)
{
    for (const auto &r : runs) {
        auto it = r.find("check");
        if (it == r.end() || it->second != "ok")
            return it == r.end() ? "no result" : it->second;
    }
    return "ok";
}

std::vector<Results> runScenarioRuns(const std::string &name, int clients, int lines, int runs)
{
    std::vector<Results> out;
    for (int i = 0; i < runs; ++i) {
        std::cerr << "  " << name << " run " << i + 1 << "/" << runs << " (load " << loadAverage() << ") ... "
                  << std::flush;
        out.push_back(runOnce(name, clients, lines, 900000));
        std::cerr << number(out.back(), name == "scale" ? "accept_s" : "seconds") << " s, "
                  << out.back().find("check")->second << std::endl;
    }
    return out;
}

// ---- ncat as the reference peer ---------------------------------------------------

bool haveNcat()
{
    Child probe({"ncat", "--version"}, {}, "/dev/null");
    int status = 0;
    return probe.ok() && probe.waitEnd(10000, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct NcatFlood {
    double seconds = std::nan("");
    std::string check;
    long broken = 0;  // lines of its output that no client sent: pieces of several mixed
};

// Scenario 1 against `ncat -l -k`: the same clients, its output read whole.
NcatFlood ncatIngest(int clients, int linesEach)
{
    NcatFlood result;
    const int port = freePort();
    Child ncat({"ncat", "-l", "-k", "127.0.0.1", std::to_string(port)}, {}, "/dev/null");
    const auto waitStart = Clock::now();
    while (!listening(port) && secondsSince(waitStart) < 10)
        ::usleep(2000);
    if (!listening(port)) {
        result.check = "ncat did not listen";
        return result;
    }
    const size_t expected = size_t(clients) * size_t(linesEach) * (lineBytes + 1);
    std::string output;
    output.reserve(expected);
    Flood flood(port, clients, linesEach);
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

std::string fixed(double v, int decimals);

struct NcatScale {
    double seconds = std::nan("");
    long held = 0;  // connections still open 1 s after the last connect
    std::string what;
};

// Scenario 3 against `ncat -l -k` (and `extra` options): what it does with
// 10,000 clients at once. Its clients get `seconds` to connect.
NcatScale ncatScale(int clients, const std::vector<std::string> &extra, int seconds)
{
    NcatScale result;
    const int port = freePort();
    const std::string errors = "/tmp/lineserver-bench-ncat-" + std::to_string(::getpid()) + ".err";
    std::vector<std::string> command{"ncat", "-l", "-k"};
    command.insert(command.end(), extra.begin(), extra.end());
    command.insert(command.end(), {"127.0.0.1", std::to_string(port)});
    Child ncat(command, {}, errors);
    const auto waitStart = Clock::now();
    while (!listening(port) && secondsSince(waitStart) < 10)
        ::usleep(2000);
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
    const bool ended = ncat.ended(&status);
    holder.writeLine("close");
    holder.readLine(line, 60000);
    ncat.terminate();
    ncat.waitEnd(5000);

    // "connected N failed F first_error ..." and "alive A"
    long made = 0, failed = 0, open = 0;
    std::sscanf(connected.c_str(), "connected %ld failed %ld", &made, &failed);
    std::sscanf(alive.c_str(), "alive %ld", &open);
    const size_t errorAt = connected.find("first_error ");
    std::ostringstream what;
    what << made << " connected in " << fixed(connectSeconds, 1) << " s, " << open << " still open 1 s later";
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
    if (made == clients && open == clients)
        result.seconds = connectSeconds;
    result.held = open;
    result.what = what.str();
    return result;
}

// ---- start-up ----------------------------------------------------------------------

// Whether the process's main thread is asleep in poll(2) or ppoll(2): the
// window's event loop waiting for events, once start-up is over.
bool mainThreadWaitsInPoll(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall";
    std::istringstream in(readFile(path));
    long call = -1;
    if (!(in >> call))
        return false;
    return call == 7 || call == 271;  // poll, ppoll on x86-64
}

struct StartupRun {
    double ready = std::nan("");  // process start to the event loop first waiting
    double shown = std::nan("");  // process start to the window shown (in-process, --run startup only)
    long rss = -1;               // idle, 1 s after readiness
};

StartupRun startOnce(const std::vector<std::string> &argv)
{
    StartupRun run;
    Child app(argv, {"QT_QPA_PLATFORM=offscreen"}, "/dev/null");
    if (!app.ok())
        return run;
    std::string line;
    while (secondsSince(app.started()) < 20) {
        if (std::isnan(run.ready) && mainThreadWaitsInPoll(app.pid()))
            run.ready = secondsSince(app.started());
        if (std::isnan(run.shown) && app.readLine(line, 0) && line.rfind("result shown_ns ", 0) == 0)
            run.shown = (std::atof(line.c_str() + 16) -
                         double(std::chrono::duration_cast<std::chrono::nanoseconds>(app.started().time_since_epoch()).count())) /
                        1e9;
        if (!std::isnan(run.ready) && (argv.size() == 1 || !std::isnan(run.shown)))
            break;
        ::usleep(200);
    }
    if (!std::isnan(run.ready)) {
        ::usleep(1000000);
        run.rss = rssKiB(app.pid());
    }
    app.terminate();
    app.waitEnd(5000);
    return run;
}

// ---- the table -------------------------------------------------------------------------

struct Row {
    std::string scenario, figure, ours, ncat, ratio, target, verdict;
};

std::string fixed(double v, int decimals)
{
    if (std::isnan(v))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A figure with its unit, or "-" when there is none.
std::string with(double v, int decimals, const std::string &unit)
{
    return std::isnan(v) ? "-" : fixed(v, decimals) + unit;
}

// Thousands separated by commas.
std::string count(double v)
{
    if (std::isnan(v))
        return "-";
    std::string digits = std::to_string(std::llround(v));
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

// Megabytes of 10^6 bytes, as the targets are given.
std::string mb(double kib)
{
    return std::isnan(kib) ? "-" : fixed(kib * 1024 / 1e6, 1) + " MB";
}

std::string verdict(bool met, bool measured = true)
{
    return !measured ? "not measured" : met ? "met" : "MISSED";
}

void printTable(const std::vector<Row> &rows)
{
    const char *heads[] = {"scenario", "figure", "lineserver", "ncat -l -k", "ours/ncat", "target", ""};
    size_t width[7] = {};
    auto cells = [](const Row &r) {
        return std::vector<std::string>{r.scenario, r.figure, r.ours, r.ncat, r.ratio, r.target, r.verdict};
    };
    for (int i = 0; i < 7; ++i)
        width[i] = std::strlen(heads[i]);
    // Column widths count characters, not bytes (the table has a few non-ASCII ones).
    auto length = [](const std::string &s) {
        size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    for (const auto &r : rows) {
        const auto c = cells(r);
        for (int i = 0; i < 7; ++i)
            width[i] = std::max(width[i], length(c[size_t(i)]));
    }
    auto print = [&](const std::vector<std::string> &c) {
        std::string out = "|";
        for (int i = 0; i < 7; ++i)
            out += " " + c[size_t(i)] + std::string(width[i] - length(c[size_t(i)]), ' ') + " |";
        std::cout << out << "\n";
    };
    print({heads[0], heads[1], heads[2], heads[3], heads[4], heads[5], heads[6]});
    std::string rule = "|";
    for (int i = 0; i < 7; ++i)
        rule += std::string(width[i] + 2, '-') + "|";
    std::cout << rule << "\n";
    for (const auto &r : rows)
        print(cells(r));
    std::cout << std::flush;
}

std::string cpuModel()
{
    std::istringstream in(readFile("/proc/cpuinfo"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

int benchmark(const Options &options)
{
    Sizes sizes;
    if (options.quick) {
        sizes.ingestClients = 20;
        sizes.ingestLines = 2000;
        sizes.logLines = 100000;
        sizes.scaleClients = 1000;
        sizes.stallPresses = 100;
    }
    const bool ncat = options.ncat && haveNcat();
    utsname system{};
    ::uname(&system);
    const auto begin = Clock::now();
    const std::string loadBefore = loadAverage();
    std::cerr << "lineserver_bench: " << (options.quick ? "quick sizes, " : "") << options.runs
              << " runs a scenario" << (ncat ? ", ncat as reference" : ", no ncat") << std::endl;

    std::vector<Row> rows;
    std::vector<std::string> notes;
    const std::string flood = count(sizes.ingestClients) + " clients × " + count(sizes.ingestLines) + " lines";

    if (options.wants("ingest")) {
        std::cerr << "1. ingest, " << flood << std::endl;
        const auto runs = runScenarioRuns("ingest", sizes.ingestClients, sizes.ingestLines, options.runs);
        std::vector<double> ncatSeconds;
        std::string ncatCheck = "not run";
        long ncatBroken = 0;
        for (int i = 0; ncat && i < options.runs; ++i) {
            std::cerr << "  ncat run " << i + 1 << "/" << options.runs << " ... " << std::flush;
            const NcatFlood n = ncatIngest(sizes.ingestClients, sizes.ingestLines);
            std::cerr << n.seconds << " s, " << n.check << std::endl;
            if (!std::isnan(n.seconds))
                ncatSeconds.push_back(n.seconds);
            if (i == 0 || n.check != "ok")
                ncatCheck = n.check;
            ncatBroken = std::max(ncatBroken, n.broken);
        }
        if (ncat)
            notes.push_back("ncat -l -k, ingest: " + ncatCheck + " (its output, all clients' bytes as they came).");
        const double total = double(sizes.ingestClients) * sizes.ingestLines;
        const double ours = median(numbers(runs, "seconds"));
        const double theirs = median(ncatSeconds);
        rows.push_back({"1 ingest, " + flood + " of 60 B", "time until all in the logs", with(ours, 2, " s"),
                        with(theirs, 2, " s"), with(ours / theirs, 1, "×"), "", ""});
        rows.push_back({"", "lines per second", count(total / ours), count(total / theirs),
                        with(theirs / ours, 2, "×"), "≥ 50,000", verdict(total / ours >= 50000, !std::isnan(ours))});
        rows.push_back({"", "peak resident memory of the process", mb(median(numbers(runs, "peak_rss_kib"))), "", "",
                        "", ""});
        rows.push_back({"", "every line whole, once, in order", checks(runs) == "ok" ? "yes" : checks(runs),
                        ncat ? (ncatCheck == "ok" ? "yes" : "no, " + count(double(ncatBroken)) + " lines mixed") : "-", "", "yes",
                        verdict(checks(runs) == "ok")});
    }

    if (options.wants("log")) {
        std::cerr << "2. one client × " << count(sizes.logLines) << " lines" << std::endl;
        const auto runs = runScenarioRuns("log", 1, sizes.logLines, options.runs);
        const double seconds = median(numbers(runs, "seconds"));
        const double firstCpu = median(numbers(runs, "first_span_cpu_s"));
        const double lastCpu = median(numbers(runs, "last_span_cpu_s"));
        const double firstWall = median(numbers(runs, "first_span_s"));
        const double lastWall = median(numbers(runs, "last_span_s"));
        const double peak = median(numbers(runs, "peak_rss_kib"));
        const std::string scenario = "2 one client × " + count(sizes.logLines) + " lines";
        rows.push_back({scenario, "time until all in the logs", with(seconds, 2, " s"), "", "", "", ""});
        rows.push_back({"", "lines per second", count(sizes.logLines / seconds), "", "", "", ""});
        rows.push_back({"", "log's append cost, window thread, per line: first / last 10,000",
                        fixed(firstCpu * 1e2, 1) + " / " + fixed(lastCpu * 1e2, 1) + " µs (×" +
                            fixed(lastCpu / firstCpu, 2) + ")",
                        "", "", "last ≤ 2 × first", verdict(lastCpu <= 2 * firstCpu, !std::isnan(lastCpu))});
        rows.push_back({"", "wall time for the first / last 10,000 lines",
                        fixed(firstWall * 1e3, 0) + " / " + with(lastWall * 1e3, 0, " ms"), "", "", "", ""});
        rows.push_back({"", "peak resident memory of the process", mb(peak), "", "", "< 600 MB",
                        verdict(peak * 1024 < 600e6, !std::isnan(peak))});
        rows.push_back({"", "every line whole, once, in order", checks(runs) == "ok" ? "yes" : checks(runs), "", "",
                        "yes", verdict(checks(runs) == "ok")});
        // What the log itself allows: the window's thread appends the same
        // lines one at a time, without sockets or other threads (one run).
        std::cerr << "  the log alone ... " << std::flush;
        const Results alone = runOnce("widget", 1, sizes.logLines, 900000);
        std::cerr << number(alone, "seconds") << " s, " << alone.find("check")->second << std::endl;
        rows.push_back({"", "bound: the log alone, lines one at a time: lines per second / peak memory",
                        count(number(alone, "lines_per_s")) + " / " + mb(number(alone, "peak_rss_kib")), "", "", "",
                        ""});
    }

    if (options.wants("scale")) {
        std::cerr << "3. scale, " << count(sizes.scaleClients) << " clients held" << std::endl;
        const auto runs = runScenarioRuns("scale", sizes.scaleClients, 0, options.runs);
        // As it comes, ncat serves 100 connections at most; told to take
        // more, it meets the limit of the select(2) call it waits in.
        NcatScale theirs, unlimited;
        if (ncat) {
            std::cerr << "  ncat run ... " << std::flush;
            // Past its hundred it closes each newcomer at once; 30 s show that.
            theirs = ncatScale(sizes.scaleClients, {}, 30);
            std::cerr << theirs.what << std::endl;
            std::cerr << "  ncat --max-conns " << sizes.scaleClients << " run ... " << std::flush;
            unlimited = ncatScale(sizes.scaleClients, {"--max-conns", std::to_string(sizes.scaleClients)}, 120);
            std::cerr << unlimited.what << std::endl;
        }
        const double accept = median(numbers(runs, "accept_s"));
        const double held = median(numbers(runs, "rss_held_kib"));
        const double per = median(numbers(runs, "per_connection_kib"));
        const double empty = median(numbers(runs, "empty_s"));
        const std::string scenario = "3 scale, " + count(sizes.scaleClients) + " clients at once";
        rows.push_back({scenario, "time to accept and list them all", with(accept, 2, " s"),
                        ncat ? (std::isnan(theirs.seconds) ? "never" : with(theirs.seconds, 2, " s")) : "-",
                        ncat && !std::isnan(theirs.seconds) ? with(accept / theirs.seconds, 1, "×") : "", "", ""});
        rows.push_back({"", "resident memory, all held", mb(held), "", "", "< 200 MB",
                        verdict(held * 1024 < 200e6, !std::isnan(held))});
        rows.push_back({"", "resident memory per connection", with(per, 1, " KiB"), "", "", "", ""});
        rows.push_back({"", "socket list empty after they all close", with(empty, 2, " s"), "", "", "≤ 5 s",
                        verdict(empty <= 5, !std::isnan(empty))});
        rows.push_back({"", "every one accepted, listed and closed once", checks(runs) == "ok" ? "yes" : checks(runs),
                        ncat ? "no, " + count(double(std::max(theirs.held, unlimited.held))) + " held" : "-", "", "yes",
                        verdict(checks(runs) == "ok")});
        if (ncat) {
            notes.push_back("ncat -l -k with " + count(sizes.scaleClients) + " clients: " + theirs.what + ".");
            notes.push_back("ncat -l -k --max-conns " + count(sizes.scaleClients) + ": " + unlimited.what + ".");
        }
    }

    if (options.wants("respond")) {
        std::cerr << "4. responsiveness: the operator sends every 50 ms during the ingest flood" << std::endl;
        const auto runs = runScenarioRuns("respond", sizes.ingestClients, sizes.ingestLines, options.runs);
        const auto pressed = allValues(runs, "op_ms");
        const auto delivered = allValues(runs, "op_delivered_ms");
        const double total = double(sizes.ingestClients) * sizes.ingestLines;
        const double p99 = percentile(pressed, 99);
        const double sent = [&] {
            double n = 0;
            for (double v : numbers(runs, "op_pressed"))
                n += v;
            return n;
        }();
        rows.push_back({"4 operator's Enter during the flood", "key press → client: median / 99th percentile",
                        fixed(median(pressed), 1) + " / " + with(p99, 1, " ms"), "", "", "99th ≤ 50 ms",
                        verdict(p99 <= 50, !std::isnan(p99))});
        rows.push_back({"", "key event handled → client: median / 99th percentile",
                        fixed(median(delivered), 2) + " / " + with(percentile(delivered, 99), 2, " ms"), "", "", "",
                        ""});
        rows.push_back({"", "lines sent / arrived (all runs)", count(sent) + " / " + count(double(pressed.size())), "",
                        "", "all", verdict(sent > 0 && double(pressed.size()) == sent)});
        rows.push_back({"", "flood meanwhile: lines per second", count(total / median(numbers(runs, "seconds"))), "",
                        "", "", ""});
        rows.push_back({"", "every line whole, once, in order", checks(runs) == "ok" ? "yes" : checks(runs), "", "",
                        "yes", verdict(checks(runs) == "ok")});
    }

    if (options.wants("startup")) {
        std::cerr << "5. start-up of " << LINESERVER_EXE << std::endl;
        std::vector<double> ready, rss, ownReady, ownShown;
        startOnce({LINESERVER_EXE});  // warms the caches: fonts, libraries
        for (int i = 0; i < options.startupRuns; ++i) {
            const StartupRun run = startOnce({LINESERVER_EXE});
            const StartupRun own = startOnce({selfPath(), "--run", "startup", "0", "0"});
            std::cerr << "  run " << i + 1 << ": " << run.ready << " s, " << run.rss << " KiB; same start-up in "
                      << "lineserver_bench: shown " << own.shown << " s, event loop waiting " << own.ready << " s"
                      << std::endl;
            if (!std::isnan(run.ready))
                ready.push_back(run.ready);
            if (run.rss > 0)
                rss.push_back(double(run.rss));
            if (!std::isnan(own.ready) && !std::isnan(own.shown)) {
                ownReady.push_back(own.ready);
                ownShown.push_back(own.shown);
            }
        }
        rows.push_back({"5 start-up of the real executable", "process start → event loop waiting, window shown",
                        with(median(ready) * 1e3, 0, " ms"), "", "", "< 500 ms",
                        verdict(median(ready) < 0.5, !ready.empty())});
        rows.push_back({"", "same start-up in the benchmark: window shown / loop waiting",
                        fixed(median(ownShown) * 1e3, 0) + " / " + with(median(ownReady) * 1e3, 0, " ms"), "", "",
                        "", ""});
        rows.push_back({"", "idle resident memory", mb(median(rss)), "", "", "< 60 MB",
                        verdict(median(rss) * 1024 < 60e6, !rss.empty())});
    }

    if (options.wants("stall")) {
        const std::string presses = count(sizes.stallPresses);
        std::cerr << "6. a client that never reads: Enter " << presses << " times with a 9,000-byte line" << std::endl;
        const auto runs = runScenarioRuns("stall", 0, sizes.stallPresses, options.runs);
        std::cerr << "  the same with a client that reads" << std::endl;
        const auto reading = runScenarioRuns("stall-reading", 0, sizes.stallPresses, options.runs);
        const double longest = median(numbers(runs, "longest_gap_ms"));
        const double worst = percentile(numbers(runs, "longest_gap_ms"), 100);
        const double reference = median(numbers(reading, "longest_gap_ms"));
        const auto pressed = allValues(runs, "press_ms");
        rows.push_back({"6 Enter × " + presses + ", 9,000-byte line, client never reads",
                        "window's longest stall between event-loop turns: median of runs / worst",
                        fixed(longest, 1) + " / " + with(worst, 1, " ms"), "", "", "none > 50 ms",
                        verdict(worst <= 50, !std::isnan(worst))});
        rows.push_back({"", "the same, the client reading all along (reference): median of runs / worst",
                        fixed(reference, 1) + " / " + with(percentile(numbers(reading, "longest_gap_ms"), 100), 1, " ms"),
                        "", "", "", ""});
        rows.push_back({"", "longest the window's thread worked in one turn (beyond it, a stall waits for a processor): median / worst",
                        fixed(median(numbers(runs, "longest_cpu_gap_ms")), 1) + " / " +
                            with(percentile(numbers(runs, "longest_cpu_gap_ms"), 100), 1, " ms"),
                        "", "", "", ""});
        rows.push_back({"", "99th percentile of the gaps between turns: never reading / reading",
                        fixed(median(numbers(runs, "gap_p99_ms")), 1) + " / " +
                            with(median(numbers(reading, "gap_p99_ms")), 1, " ms"),
                        "", "", "", ""});
        rows.push_back({"", "key press → handled: median / 99th percentile / longest",
                        fixed(median(pressed), 1) + " / " + fixed(percentile(pressed, 99), 1) + " / " +
                            with(percentile(pressed, 100), 1, " ms"),
                        "", "", "", ""});
        rows.push_back({"", "window thread's processor time per press: never reading / reading",
                        fixed(median(numbers(runs, "cpu_per_press_ms")), 1) + " / " +
                            with(median(numbers(reading, "cpu_per_press_ms")), 1, " ms"),
                        "", "", "", ""});
        rows.push_back({"", "every line whole once the client reads", checks(runs) == "ok" ? "yes" : checks(runs), "",
                        "", "yes", verdict(checks(runs) == "ok" && checks(reading) == "ok")});
    }

    std::cout << "\nlineserver benchmarks: " << cpuModel() << ", " << std::thread::hardware_concurrency()
              << " cores, " << firstLine(readFile("/proc/meminfo")).substr(9) << " memory; " << system.sysname << " "
              << system.release << ", Debian " << firstLine(readFile("/etc/debian_version")) << ", Qt " << qVersion()
              << "\nload average before: " << loadBefore << ", after: " << loadAverage() << "; medians of "
              << options.runs << " runs (start-up: " << options.startupRuns << ")\n\n";
    printTable(rows);
    if (!notes.empty())
        std::cout << "\n";
    for (const auto &note : notes)
        std::cout << "- " << note << "\n";
    std::cout << "\nwall time: " << fixed(secondsSince(begin), 0) << " s\n";
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "--run" && argc >= 5)
        return runScenario(argc, argv, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (role == "--hold" && argc >= 5)
        return holdConnections(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));

    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--quick")
            options.quick = true;
        else if (a == "--no-ncat")
            options.ncat = false;
        else if (a == "--only" && i + 1 < argc) {
            std::istringstream list(argv[++i]);
            std::string name;
            while (std::getline(list, name, ','))
                options.only.insert(name);
        } else {
            std::cerr << "usage: " << argv[0] << " [--runs N] [--quick] [--only ingest,log,scale,respond,startup,stall] [--no-ncat]\n";
            return 2;
        }
    }
    return benchmark(options);
}
