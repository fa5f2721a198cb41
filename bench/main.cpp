// lineserver_bench: measures the server end to end with real clients on
// 127.0.0.1, beside Debian's ncat as the terminal peer and QPlainTextEdit as
// the former log, and prints one table.
//
//   lineserver_bench [--runs N] [--quick] [--only LIST] [--session-lines N] [--no-ncat] [--no-xvfb]
//
// LIST names scenarios of the table (scenarios.h), comma-separated; the
// usage message lists them. Every run of a scenario happens in a fresh
// process of this program (the roles below), so memory and descriptors are
// measured afresh each time. The window scenarios (ingest, log, respond, view) run
// offscreen and, unless --no-xvfb, on an Xvfb of their own as well.
// Roles, for the program's own use:
//   --run NAME CLIENTS LINES   the server side of a scenario's run NAME (scenarios.h)
//   --flood PORT CLIENTS LINES BYTES [tls]  a process of flooding clients (clients.cpp)
//   --hold PORT COUNT SECONDS  a process holding COUNT connections (clients.cpp)
//   --churn PORT SECONDS THREADS  clients that connect, send a line, close (churn.cpp)
//   --drain PORT COUNT LINE    COUNT clients that read all they get (drain.cpp)

#include "clients.h"
#include "common.h"
#include "drain.h"
#include "references.h"
#include "runner.h"
#include "scenarios.h"
#include "table.h"
#include "windowside.h"

#include <QtGlobal>

#include <sys/utsname.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

using namespace bench;

namespace {

int benchmark(const Options &options)
{
    Bench b;
    b.options = options;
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

    for (const Scenario &scenario : scenarios())
        if (options.wants(scenario.name))
            scenario.rows(b);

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

// Every scenario's name, comma-separated, in the table's order.
std::string scenarioNames()
{
    std::string names;
    for (const Scenario &scenario : scenarios())
        names += (names.empty() ? "" : ",") + std::string(scenario.name);
    return names;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "--run" && argc >= 5)
        return runScenario(argc, argv, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (role == "--flood" && argc >= 6)
        return floodClients(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                            argc >= 7 && std::string(argv[6]) == "tls");
    if (role == "--hold" && argc >= 5)
        return holdConnections(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (role == "--churn" && argc >= 5)
        return churnClients(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (role == "--drain" && argc >= 5)
        return drainConnections(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);

    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--quick")
            options.quick = true;
        else if (a == "--session-lines" && i + 1 < argc)
            options.sessionLines = std::max(10000, std::atoi(argv[++i]));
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
            std::cerr << "usage: " << argv[0] << " [--runs N] [--quick] [--only " << scenarioNames()
                      << "] [--session-lines N] [--no-ncat] [--no-xvfb]\n";
            return 2;
        }
    }
    return benchmark(options);
}
