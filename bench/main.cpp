// lineserver_bench: measures the server end to end with real clients on
// 127.0.0.1, beside Debian's ncat as the terminal peer and QPlainTextEdit as
// the former log, and prints one table.
//
//   lineserver_bench [--runs N] [--quick] [--only LIST] [--no-ncat] [--no-xvfb]
//
// LIST names scenarios, comma-separated: ingest, log, scale, respond,
// startup, stall, view. Every run of a scenario happens in a fresh process of
// this program (the roles below), so memory and descriptors are measured
// afresh each time. The window scenarios (ingest, log, respond, view) run
// offscreen and, unless --no-xvfb, on an Xvfb of their own as well.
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
#include <functional>
#include <iostream>
#include <optional>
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
    bool xvfb = true;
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

// ---- where the window is shown -------------------------------------------------

// A platform the scenario processes show their window on: its name in the
// table, and what it adds to their environment.
struct Platform {
    std::string name;
    std::vector<std::string> env;
};

const Platform offscreen{"offscreen", {"QT_QPA_PLATFORM=offscreen"}};

// An X server of the benchmark's own, Xvfb, for the window scenarios on a
// real display: started once, on a display number it picks itself, and
// ended with the benchmark.
class XServer {
public:
    XServer() : xvfb_({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, "/dev/null")
    {
        std::string number;
        if (xvfb_.ok() && xvfb_.readLine(number, 20000) && !number.empty())
            platform_ = Platform{"Xvfb", {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + number}};
    }
    ~XServer()
    {
        xvfb_.terminate();
        xvfb_.waitEnd(5000);
    }
    const std::optional<Platform> &platform() const { return platform_; }

private:
    Child xvfb_;
    std::optional<Platform> platform_;
};

// ---- running a scenario's process -----------------------------------------------

Results runOnce(const std::string &name, int clients, int lines, int timeoutMs, const Platform &platform = offscreen)
{
    Results results;
    Child child({selfPath(), "--run", name, std::to_string(clients), std::to_string(lines)}, platform.env);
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

// A scenario's process to run: the role's name and the display it shows on.
struct Job {
    std::string name;
    const Platform *platform;
};

// Runs each job `runs` times, taking turns, so that a change in the
// machine's load falls on all of them alike. Gives each job's runs.
std::vector<std::vector<Results>> takeTurns(const std::vector<Job> &jobs, int clients, int lines, int runs)
{
    std::vector<std::vector<Results>> out(jobs.size());
    for (int i = 0; i < runs; ++i)
        for (size_t j = 0; j < jobs.size(); ++j) {
            std::cerr << "  " << jobs[j].name << " on " << jobs[j].platform->name << ", run " << i + 1 << "/" << runs
                      << " (load " << loadAverage() << ") ... " << std::flush;
            out[j].push_back(runOnce(jobs[j].name, clients, lines, 900000, *jobs[j].platform));
            std::cerr << number(out[j].back(), jobs[j].name == "scale" ? "accept_s" : "seconds") << " s, "
                      << out[j].back().find("check")->second << std::endl;
        }
    return out;
}

std::vector<Results> runScenarioRuns(const std::string &name, int clients, int lines, int runs)
{
    return takeTurns({{name, &offscreen}}, clients, lines, runs).front();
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
    std::string scenario, figure, ours, x, reference, ratio, target, verdict;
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

// A ratio with two significant digits below 1, one decimal up to 10.
std::string ratio(double v)
{
    const int decimals = !(v > 0) || v >= 10 ? 0 : v >= 1 ? 1 : 1 - int(std::floor(std::log10(v)));
    return with(v, decimals, "×");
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
    constexpr size_t columns = 8;
    const std::vector<std::string> heads{"scenario", "figure", "lineserver", "on Xvfb", "reference", "ours/reference",
                                         "target", ""};
    auto cells = [](const Row &r) {
        return std::vector<std::string>{r.scenario, r.figure, r.ours, r.x, r.reference, r.ratio, r.target, r.verdict};
    };
    // Column widths count characters, not bytes (the table has a few non-ASCII ones).
    auto length = [](const std::string &s) {
        size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    size_t width[columns] = {};
    for (size_t i = 0; i < columns; ++i)
        width[i] = length(heads[i]);
    for (const auto &r : rows) {
        const auto c = cells(r);
        for (size_t i = 0; i < columns; ++i)
            width[i] = std::max(width[i], length(c[i]));
    }
    auto print = [&](const std::vector<std::string> &c) {
        std::string out = "|";
        for (size_t i = 0; i < columns; ++i)
            out += " " + c[i] + std::string(width[i] - length(c[i]), ' ') + " |";
        std::cout << out << "\n";
    };
    print(heads);
    std::string rule = "|";
    for (size_t i = 0; i < columns; ++i)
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

// ---- the scenarios' rows ---------------------------------------------------------

struct Bench {
    Options options;
    Sizes sizes;
    bool ncat = false;
    const Platform *x = nullptr;  // Xvfb, when it runs
    std::vector<Row> rows;
    std::vector<std::string> notes;
};

// A window scenario's runs on each display, and its reference's runs.
struct Runs {
    std::vector<Results> offscreen, x, reference;
    bool hasX = false;
};

// Runs scenario `name` offscreen and on Xvfb, and `referenceRole` offscreen
// when given, taking turns.
Runs windowRuns(const Bench &b, const std::string &name, int clients, int lines, const std::string &referenceRole = {})
{
    std::vector<Job> jobs{{name, &offscreen}};
    if (b.x)
        jobs.push_back({name, b.x});
    if (!referenceRole.empty())
        jobs.push_back({referenceRole, &offscreen});
    auto all = takeTurns(jobs, clients, lines, b.options.runs);
    Runs r;
    r.offscreen = all[0];
    r.hasX = b.x != nullptr;
    if (r.hasX)
        r.x = all[1];
    if (!referenceRole.empty())
        r.reference = all.back();
    return r;
}

double med(const std::vector<Results> &runs, const std::string &key)
{
    return median(numbers(runs, key));
}

// Whether a figure meets its target; none when it was not measured.
std::optional<bool> reached(double figure, bool met)
{
    return std::isnan(figure) ? std::nullopt : std::optional<bool>(met);
}

using Show = std::function<std::string(const std::vector<Results> &)>;
using Meets = std::function<std::optional<bool>(const std::vector<Results> &)>;

// A figure of a window scenario: `show` gives its text for one display's
// runs; `meets`, when given, whether they meet `target`, on every display.
Row figure(const Runs &r, const std::string &scenario, const std::string &name, const Show &show,
           const std::string &target = {}, const Meets &meets = {})
{
    Row row{scenario, name, show(r.offscreen), r.hasX ? show(r.x) : "", "", "", target, ""};
    if (!meets)
        return row;
    const std::optional<bool> results[] = {meets(r.offscreen), r.hasX ? meets(r.x) : std::optional<bool>(true)};
    row.verdict = "met";
    for (const auto &met : results)
        row.verdict = !met ? "not measured" : !*met && row.verdict == "met" ? "MISSED" : row.verdict;
    return row;
}

// The same figure for the reference's runs, with ours over theirs.
Row &against(Row &row, const std::string &theirs, double ours, double reference)
{
    row.reference = theirs;
    row.ratio = ratio(ours / reference);
    return row;
}

std::string checked(const std::vector<Results> &runs)
{
    return checks(runs) == "ok" ? "yes" : checks(runs);
}

Row checkRow(const Runs &r, const std::string &what)
{
    return figure(r, "", what, checked, "yes", [](const auto &runs) { return std::optional<bool>(checks(runs) == "ok"); });
}

// ---- 1: ingest ---------------------------------------------------------------------

struct NcatRuns {
    std::vector<double> seconds;
    std::string check = "not run";
    long broken = 0;
};

NcatRuns ncatIngestRuns(const Bench &b)
{
    NcatRuns out;
    for (int i = 0; b.ncat && i < b.options.runs; ++i) {
        std::cerr << "  ncat run " << i + 1 << "/" << b.options.runs << " ... " << std::flush;
        const NcatFlood n = ncatIngest(b.sizes.ingestClients, b.sizes.ingestLines);
        std::cerr << n.seconds << " s, " << n.check << std::endl;
        if (!std::isnan(n.seconds))
            out.seconds.push_back(n.seconds);
        if (i == 0 || n.check != "ok")
            out.check = n.check;
        out.broken = std::max(out.broken, n.broken);
    }
    return out;
}

void ingestRows(Bench &b)
{
    const std::string flood = count(b.sizes.ingestClients) + " clients × " + count(b.sizes.ingestLines) + " lines";
    std::cerr << "1. ingest, " << flood << std::endl;
    const Runs runs = windowRuns(b, "ingest", b.sizes.ingestClients, b.sizes.ingestLines);
    const NcatRuns ncat = ncatIngestRuns(b);
    if (b.ncat)
        b.notes.push_back("ncat -l -k, ingest: " + ncat.check + " (its output, all clients' bytes as they came).");
    const double total = double(b.sizes.ingestClients) * b.sizes.ingestLines;
    const double ours = med(runs.offscreen, "seconds"), theirs = median(ncat.seconds);
    const auto rate = [&](const auto &r) { return total / med(r, "seconds"); };
    Row time = figure(runs, "1 ingest, " + flood + " of 60 B", "time until all in the logs",
                      [](const auto &r) { return with(med(r, "seconds"), 2, " s"); });
    b.rows.push_back(against(time, with(theirs, 2, " s"), ours, theirs));
    Row perSecond = figure(
        runs, "", "lines per second", [&](const auto &r) { return count(rate(r)); }, "≥ 150,000",
        [&](const auto &r) { return reached(rate(r), rate(r) >= 150000); });
    b.rows.push_back(against(perSecond, count(total / theirs), theirs, ours));
    b.rows.push_back(figure(runs, "", "peak resident memory of the process",
                            [](const auto &r) { return mb(med(r, "peak_rss_kib")); }));
    Row whole = checkRow(runs, "every line whole, once, in order");
    whole.reference = !b.ncat ? "-" : ncat.check == "ok" ? "yes" : "no, " + count(double(ncat.broken)) + " lines mixed";
    b.rows.push_back(whole);
}

// ---- 2: one client ------------------------------------------------------------------

// Microseconds a line of a span of 10,000 lines, from its seconds.
std::string perLineOfSpans(double first, double last)
{
    return fixed(first * 1e2, 1) + " / " + fixed(last * 1e2, 1) + " µs (×" + fixed(last / first, 2) + ")";
}

void logRows(Bench &b)
{
    const int lines = b.sizes.logLines;
    std::cerr << "2. one client × " << count(lines) << " lines" << std::endl;
    const Runs runs = windowRuns(b, "log", 1, lines);
    const std::string scenario = "2 one client × " + count(lines) + " lines";
    const auto rate = [&](const auto &r) { return lines / med(r, "seconds"); };
    const auto spans = [](const auto &r) { return med(r, "last_span_cpu_s") / med(r, "first_span_cpu_s"); };
    b.rows.push_back(
        figure(runs, scenario, "time until all in the logs", [](const auto &r) { return with(med(r, "seconds"), 2, " s"); }));
    b.rows.push_back(figure(
        runs, "", "lines per second", [&](const auto &r) { return count(rate(r)); }, "≥ 15,000",
        [&](const auto &r) { return reached(rate(r), rate(r) >= 15000); }));
    b.rows.push_back(figure(
        runs, "", "window thread per line, hand-off included: first / last 10,000",
        [](const auto &r) { return perLineOfSpans(med(r, "first_span_cpu_s"), med(r, "last_span_cpu_s")); },
        "last ≤ 1.2 × first", [&](const auto &r) { return reached(spans(r), spans(r) <= 1.2); }));
    b.rows.push_back(figure(runs, "", "wall time for the first / last 10,000 lines", [](const auto &r) {
        return fixed(med(r, "first_span_s") * 1e3, 0) + " / " + with(med(r, "last_span_s") * 1e3, 0, " ms");
    }));
    b.rows.push_back(figure(
        runs, "", "peak resident memory of the process", [](const auto &r) { return mb(med(r, "peak_rss_kib")); },
        "≤ 150 MB", [](const auto &r) { return reached(med(r, "peak_rss_kib"), med(r, "peak_rss_kib") * 1024 <= 150e6); }));
    b.rows.push_back(checkRow(runs, "every line whole, once, in order"));
    // What the hand-off itself allows: a thread hands the same lines to the
    // window's thread, each waiting, with no socket and no log.
    const auto handoff = runScenarioRuns("handoff", 1, lines, b.options.runs);
    b.rows.push_back({"", "bound: the hand-off alone, no socket, no log: lines per second / window thread per line",
                      count(med(handoff, "lines_per_s")) + " / " + with(med(handoff, "window_cpu_us_per_line"), 1, " µs"),
                      "", "", "", "", ""});
}

// ---- 3: scale ------------------------------------------------------------------------

void scaleRows(Bench &b)
{
    const int clients = b.sizes.scaleClients;
    std::cerr << "3. scale, " << count(clients) << " clients held" << std::endl;
    const auto runs = runScenarioRuns("scale", clients, 0, b.options.runs);
    // As it comes, ncat serves 100 connections at most; told to take
    // more, it meets the limit of the select(2) call it waits in.
    NcatScale theirs, unlimited;
    if (b.ncat) {
        std::cerr << "  ncat run ... " << std::flush;
        // Past its hundred it closes each newcomer at once; 30 s show that.
        theirs = ncatScale(clients, {}, 30);
        std::cerr << theirs.what << std::endl;
        std::cerr << "  ncat --max-conns " << clients << " run ... " << std::flush;
        unlimited = ncatScale(clients, {"--max-conns", std::to_string(clients)}, 120);
        std::cerr << unlimited.what << std::endl;
    }
    const double accept = med(runs, "accept_s");
    const double held = med(runs, "rss_held_kib");
    const double empty = med(runs, "empty_s");
    const std::string scenario = "3 scale, " + count(clients) + " clients at once";
    b.rows.push_back({scenario, "time to accept and list them all", with(accept, 2, " s"), "",
                      b.ncat ? (std::isnan(theirs.seconds) ? "never" : with(theirs.seconds, 2, " s")) : "-",
                      b.ncat && !std::isnan(theirs.seconds) ? ratio(accept / theirs.seconds) : "", "", ""});
    b.rows.push_back({"", "resident memory, all held", mb(held), "", "", "", "< 200 MB",
                      verdict(held * 1024 < 200e6, !std::isnan(held))});
    b.rows.push_back(
        {"", "resident memory per connection", with(med(runs, "per_connection_kib"), 1, " KiB"), "", "", "", "", ""});
    b.rows.push_back({"", "socket list empty after they all close", with(empty, 2, " s"), "", "", "", "≤ 5 s",
                      verdict(empty <= 5, !std::isnan(empty))});
    b.rows.push_back({"", "every one accepted, listed and closed once", checked(runs), "",
                      b.ncat ? "no, " + count(double(std::max(theirs.held, unlimited.held))) + " held" : "-", "", "yes",
                      verdict(checks(runs) == "ok")});
    if (b.ncat) {
        b.notes.push_back("ncat -l -k with " + count(clients) + " clients: " + theirs.what + ".");
        b.notes.push_back("ncat -l -k --max-conns " + count(clients) + ": " + unlimited.what + ".");
    }
}

// ---- 4: responsiveness during a flood ----------------------------------------------

void respondRows(Bench &b)
{
    std::cerr << "4. responsiveness: the operator sends every 50 ms during the ingest flood" << std::endl;
    const Runs runs = windowRuns(b, "respond", b.sizes.ingestClients, b.sizes.ingestLines);
    const double total = double(b.sizes.ingestClients) * b.sizes.ingestLines;
    const auto sum = [](const auto &r, const std::string &key) {
        double n = 0;
        for (double v : numbers(r, key))
            n += v;
        return n;
    };
    b.rows.push_back(figure(
        runs, "4 operator's Enter during the flood", "key press → client: median / 99th percentile",
        [](const auto &r) {
            const auto pressed = allValues(r, "op_ms");
            return fixed(median(pressed), 1) + " / " + with(percentile(pressed, 99), 1, " ms");
        },
        "99th ≤ 50 ms",
        [](const auto &r) {
            const double p99 = percentile(allValues(r, "op_ms"), 99);
            return reached(p99, p99 <= 50);
        }));
    b.rows.push_back(figure(runs, "", "key event handled → client: median / 99th percentile", [](const auto &r) {
        const auto delivered = allValues(r, "op_delivered_ms");
        return fixed(median(delivered), 2) + " / " + with(percentile(delivered, 99), 2, " ms");
    }));
    b.rows.push_back(figure(
        runs, "", "lines sent / arrived (all runs)",
        [&](const auto &r) { return count(sum(r, "op_pressed")) + " / " + count(double(allValues(r, "op_ms").size())); },
        "all",
        [&](const auto &r) {
            const double sent = sum(r, "op_pressed");
            return std::optional<bool>(sent > 0 && double(allValues(r, "op_ms").size()) == sent);
        }));
    b.rows.push_back(figure(runs, "", "flood meanwhile: lines per second",
                            [&](const auto &r) { return count(total / med(r, "seconds")); }));
    b.rows.push_back(checkRow(runs, "every line whole, once, in order"));
}

// ---- 5: start-up -----------------------------------------------------------------------

void startupRows(Bench &b)
{
    std::cerr << "5. start-up of " << LINESERVER_EXE << std::endl;
    std::vector<double> ready, rss, ownReady, ownShown;
    startOnce({LINESERVER_EXE});  // warms the caches: fonts, libraries
    for (int i = 0; i < b.options.startupRuns; ++i) {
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
    b.rows.push_back({"5 start-up of the real executable", "process start → event loop waiting, window shown",
                      with(median(ready) * 1e3, 0, " ms"), "", "", "", "< 500 ms",
                      verdict(median(ready) < 0.5, !ready.empty())});
    b.rows.push_back({"", "same start-up in the benchmark: window shown / loop waiting",
                      fixed(median(ownShown) * 1e3, 0) + " / " + with(median(ownReady) * 1e3, 0, " ms"), "", "", "", "",
                      ""});
    b.rows.push_back({"", "idle resident memory", mb(median(rss)), "", "", "", "< 60 MB",
                      verdict(median(rss) * 1024 < 60e6, !rss.empty())});
}

// ---- 6: a client that never reads ----------------------------------------------

void stallRows(Bench &b)
{
    const std::string presses = count(b.sizes.stallPresses);
    std::cerr << "6. a client that never reads: Enter " << presses << " times with a 9,000-byte line" << std::endl;
    const auto runs = runScenarioRuns("stall", 0, b.sizes.stallPresses, b.options.runs);
    std::cerr << "  the same with a client that reads" << std::endl;
    const auto reading = runScenarioRuns("stall-reading", 0, b.sizes.stallPresses, b.options.runs);
    const double longest = median(numbers(runs, "longest_gap_ms"));
    const double worst = percentile(numbers(runs, "longest_gap_ms"), 100);
    const double reference = median(numbers(reading, "longest_gap_ms"));
    const auto pressed = allValues(runs, "press_ms");
    b.rows.push_back({"6 Enter × " + presses + ", 9,000-byte line, client never reads",
                      "window's longest stall between event-loop turns: median of runs / worst",
                      fixed(longest, 1) + " / " + with(worst, 1, " ms"), "", "", "", "none > 50 ms",
                      verdict(worst <= 50, !std::isnan(worst))});
    b.rows.push_back({"", "the same, the client reading all along (reference): median of runs / worst",
                      fixed(reference, 1) + " / " + with(percentile(numbers(reading, "longest_gap_ms"), 100), 1, " ms"),
                      "", "", "", "", ""});
    b.rows.push_back({"", "longest the window's thread worked in one turn (beyond it, a stall waits for a processor): median / worst",
                      fixed(median(numbers(runs, "longest_cpu_gap_ms")), 1) + " / " +
                          with(percentile(numbers(runs, "longest_cpu_gap_ms"), 100), 1, " ms"),
                      "", "", "", "", ""});
    b.rows.push_back({"", "99th percentile of the gaps between turns: never reading / reading",
                      fixed(median(numbers(runs, "gap_p99_ms")), 1) + " / " +
                          with(median(numbers(reading, "gap_p99_ms")), 1, " ms"),
                      "", "", "", "", ""});
    b.rows.push_back({"", "key press → handled: median / 99th percentile / longest",
                      fixed(median(pressed), 1) + " / " + fixed(percentile(pressed, 99), 1) + " / " +
                          with(percentile(pressed, 100), 1, " ms"),
                      "", "", "", "", ""});
    b.rows.push_back({"", "window thread's processor time per press: never reading / reading",
                      fixed(median(numbers(runs, "cpu_per_press_ms")), 1) + " / " +
                          with(median(numbers(reading, "cpu_per_press_ms")), 1, " ms"),
                      "", "", "", "", ""});
    b.rows.push_back({"", "every line whole once the client reads", checked(runs), "", "", "",
                      "yes", verdict(checks(runs) == "ok" && checks(reading) == "ok")});
}

// ---- 7: the log alone, beside QPlainTextEdit -----------------------------------------

// Whether every run's log and copy held all its lines.
bool everyLineCopied(const std::vector<Results> &runs)
{
    for (const auto &r : runs)
        if (number(r, "copied_lines") != number(r, "total_lines"))
            return false;
    return !runs.empty() && checks(runs) == "ok";
}

// What the operator meets at the end of the log: frames while lines keep
// coming, the jumps to its top and back, and copying all of it.
void viewResponseRows(Bench &b, const Runs &runs)
{
    const auto &ref = runs.reference;
    const auto all = [](const std::string &key) {
        return [key](const std::vector<Results> &r) { return median(allValues(r, key)); };
    };
    const auto frames = [](const auto &r) {
        const auto ms = allValues(r, "frame_ms");
        return fixed(median(ms), 1) + " / " + with(percentile(ms, 99), 1, " ms") + " (" +
               with(median(allValues(r, "frame_cpu_ms")), 1, " ms") + ")";
    };
    Row frame = figure(runs, "", "a frame at the end of the log, lines coming: median / 99th (its processor time)", frames,
                       "median ≤ 5 ms", [&](const auto &r) { return reached(all("frame_ms")(r), all("frame_ms")(r) <= 5); });
    b.rows.push_back(against(frame, frames(ref), all("frame_ms")(runs.offscreen), all("frame_ms")(ref)));
    const auto jumps = [&](const auto &r) {
        return fixed(all("top_ms")(r), 1) + " / " + with(all("end_ms")(r), 1, " ms");
    };
    const auto worse = [&](const auto &r) { return std::max(all("top_ms")(r), all("end_ms")(r)); };
    Row jump = figure(runs, "", "Ctrl+Home / Ctrl+End, each until drawn: medians", jumps, "≤ 50 ms",
                      [&](const auto &r) { return reached(worse(r), worse(r) <= 50); });
    b.rows.push_back(against(jump, jumps(ref), worse(runs.offscreen), worse(ref)));
    const auto copy = [](const auto &r) {
        return with(med(r, "copy_s"), 2, " s") + " (" + with(med(r, "copy_cpu_s"), 2, " s") + ")";
    };
    Row copied = figure(runs, "", "Ctrl+A, Ctrl+C, the clipboard read back (its processor time)", copy, "≤ 2 s",
                        [](const auto &r) { return reached(med(r, "copy_s"), med(r, "copy_s") <= 2); });
    b.rows.push_back(against(copied, copy(ref), med(runs.offscreen, "copy_s"), med(ref, "copy_s")));
    const auto whole = [](const auto &r) { return everyLineCopied(r) ? std::string("yes") : checked(r); };
    Row every = figure(runs, "", "every line in the log and in the copy", whole, "yes",
                       [](const auto &r) { return std::optional<bool>(everyLineCopied(r)); });
    every.reference = whole(ref);
    b.rows.push_back(every);
    b.notes.push_back("reference of scenario 7: QPlainTextEdit in the received-text log's place, fed the same way "
                      "(offscreen; read-only, it scrolls on Home and End, not Ctrl+Home and Ctrl+End).");
}

void viewRows(Bench &b)
{
    const int lines = b.sizes.logLines;
    std::cerr << "7. the log alone, " << count(lines) << " lines, beside QPlainTextEdit" << std::endl;
    const Runs runs = windowRuns(b, "view", 1, lines, "text");
    const auto &ref = runs.reference;
    const std::string scenario = "7 the log alone, " + count(lines) + " lines one an append";
    auto add = [&](Row row, const std::string &key, const Show &show) {
        b.rows.push_back(against(row, show(ref), med(runs.offscreen, key), med(ref, key)));
    };
    const auto perLine = [](const auto &r) { return with(med(r, "line_cpu_us"), 1, " µs"); };
    add(figure(runs, scenario, "window thread per line", perLine, "≤ 5 µs",
               [](const auto &r) { return reached(med(r, "line_cpu_us"), med(r, "line_cpu_us") <= 5); }),
        "line_cpu_us", perLine);
    const auto spans = [](const auto &r) {
        return fixed(med(r, "first_span_cpu_us"), 1) + " / " + fixed(med(r, "last_span_cpu_us"), 1) + " µs (×" +
               fixed(med(r, "last_span_cpu_us") / med(r, "first_span_cpu_us"), 2) + ")";
    };
    const auto growth = [](const auto &r) { return med(r, "last_span_cpu_us") / med(r, "first_span_cpu_us"); };
    add(figure(runs, "", "the same, first / last 10,000 lines", spans, "last ≤ 1.2 × first",
               [&](const auto &r) { return reached(growth(r), growth(r) <= 1.2); }),
        "last_span_cpu_us", spans);
    const auto rate = [](const auto &r) { return count(med(r, "lines_per_s")); };
    add(figure(runs, "", "lines per second", rate), "lines_per_s", rate);
    const auto memory = [lines](const auto &r) {
        const double peak = med(r, "peak_rss_kib");
        return mb(peak) + " (" + with((peak - med(r, "rss_before_kib")) * 1024 / lines, 0, " B a line") + ")";
    };
    add(figure(runs, "", "peak resident memory of the process", memory, "≤ 150 MB",
               [](const auto &r) { return reached(med(r, "peak_rss_kib"), med(r, "peak_rss_kib") * 1024 <= 150e6); }),
        "peak_rss_kib", memory);
    viewResponseRows(b, runs);
}

int benchmark(const Options &options)
{
    Bench b;
    b.options = options;
    if (options.quick) {
        b.sizes.ingestClients = 20;
        b.sizes.ingestLines = 2000;
        b.sizes.logLines = 100000;
        b.sizes.scaleClients = 1000;
        b.sizes.stallPresses = 100;
    }
    b.ncat = options.ncat && haveNcat();
    std::optional<XServer> xserver;
    if (options.xvfb)
        xserver.emplace();
    if (xserver && xserver->platform())
        b.x = &*xserver->platform();
    utsname system{};
    ::uname(&system);
    const auto begin = Clock::now();
    const std::string loadBefore = loadAverage();
    std::cerr << "lineserver_bench: " << (options.quick ? "quick sizes, " : "") << options.runs << " runs a scenario"
              << (b.ncat ? ", ncat as reference" : ", no ncat") << (b.x ? ", window scenarios on Xvfb too" : ", no Xvfb")
              << std::endl;

    const std::pair<const char *, void (*)(Bench &)> scenarios[] = {
        {"ingest", ingestRows}, {"log", logRows},         {"scale", scaleRows},
        {"respond", respondRows}, {"startup", startupRows}, {"stall", stallRows},
        {"view", viewRows},
    };
    for (const auto &[name, rows] : scenarios)
        if (options.wants(name))
            rows(b);

    std::cout << "\nlineserver benchmarks: " << cpuModel() << ", " << std::thread::hardware_concurrency()
              << " cores, " << firstLine(readFile("/proc/meminfo")).substr(9) << " memory; " << system.sysname << " "
              << system.release << ", Debian " << firstLine(readFile("/etc/debian_version")) << ", Qt " << qVersion()
              << "\nload average before: " << loadBefore << ", after: " << loadAverage() << "; medians of "
              << options.runs << " runs (start-up: " << options.startupRuns << ")\n"
              << "reference: ncat -l -k for scenarios 1 and 3, QPlainTextEdit for 7; \"on Xvfb\": the window on a "
                 "real X server, else offscreen\n\n";
    printTable(b.rows);
    if (!b.notes.empty())
        std::cout << "\n";
    for (const auto &note : b.notes)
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
        else if (a == "--no-xvfb")
            options.xvfb = false;
        else if (a == "--only" && i + 1 < argc) {
            std::istringstream list(argv[++i]);
            std::string name;
            while (std::getline(list, name, ','))
                options.only.insert(name);
        } else {
            std::cerr << "usage: " << argv[0]
                      << " [--runs N] [--quick] [--only ingest,log,scale,respond,startup,stall,view] [--no-ncat] [--no-xvfb]\n";
            return 2;
        }
    }
    return benchmark(options);
}
