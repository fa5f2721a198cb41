// Scenario 14: the flood of scenario 1 (clients sending lines of 60 B) into
// the real executable run without a window, its standard output going to a
// file, beside ncat -l -k writing to a file too, the two taking turns in
// the same run.

#include "child.h"
#include "clients.h"
#include "common.h"
#include "ingest.h"
#include "payload.h"
#include "references.h"
#include "runner.h"
#include "scenarios.h"
#include "support/loopback.h"
#include "support/waitfor.h"
#include "table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#ifndef LINESERVER_EXE
#define LINESERVER_EXE "lineserver"
#endif

namespace bench {

namespace {

struct FileFlood {
    double seconds = std::nan("");
    std::string check = "not run";
};

long fileSize(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? long(status.st_size) : -1;
}

// Checks a server's output file: each line a client's line, after a tag
// "%4d : " when `tagged`, whole, once and in its client's order.
std::string checkFile(const std::string &path, int clients, int linesEach, bool tagged)
{
    OrderCheck order(clients, linesEach);
    std::ifstream in(path);
    long untagged = 0;
    for (std::string line; std::getline(in, line);) {
        std::string_view text = line;
        if (tagged) {
            const size_t colon = text.find(" : ");
            if (colon == std::string_view::npos) {
                ++untagged;
                continue;
            }
            text.remove_prefix(colon + 3);
        }
        order.line(text);
    }
    if (order.complete() && untagged == 0)
        return "ok";
    return order.summary() + (untagged ? ", " + std::to_string(untagged) + " lines without their tag" : "");
}

// One run: `server` (its arguments, %PORT% standing for the port) started
// with its standard output to a file, flooded, timed from the go to the
// moment the file holds every line (`lineBytesOut` bytes each).
FileFlood floodIntoFile(std::vector<std::string> server, int clients, int linesEach, long lineBytesOut, bool tagged)
{
    FileFlood result;
    const int port = support::freePort();
    const std::string base = "/tmp/lineserver-bench-headless-" + std::to_string(::getpid());
    const std::string out = base + ".out", err = base + ".err";
    for (std::string &a : server)
        if (a == "%PORT%")
            a = std::to_string(port);
    std::vector<std::string> command{"sh", "-c", "exec \"$0\" \"$@\" > " + out};
    command.insert(command.end(), server.begin(), server.end());
    Child child(command, {}, err);
    // A client that connects and goes says nothing to either.
    const bool listens = support::waitFor(
        [&] { return support::connectClient(port, nullptr, AF_INET, 0, 1000).get() != -1; }, 20000,
        {.events = false, .everyMs = 5});
    if (!listens) {
        result.check = server[0] + " did not listen";
        return result;
    }
    const long expected = long(clients) * linesEach * lineBytesOut;
    FloodProcess flood(port, clients, linesEach, lineBytes);
    flood.waitReady();
    const auto begin = Clock::now();
    flood.go();
    const bool all = support::waitFor([&] { return fileSize(out) >= expected; }, 300000,
                                      {.events = false, .everyMs = 1});
    if (all)
        result.seconds = secondsSince(begin);
    flood.join();
    child.terminate();
    child.waitEnd(5000);
    result.check = checkFile(out, clients, linesEach, tagged);
    if (flood.failures())
        result.check += ", " + std::to_string(flood.failures()) + " clients could not send all their lines";
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    return result;
}

void headlessRows(Bench &b)
{
    // Five times scenario 1's lines: at its size each server takes some
    // 70 ms, too short for the two to be told apart from the noise.
    const int clients = b.size(ingestClients), lines = b.size(ingestLines) * 5;
    const std::string flood = count(clients) + " clients × " + count(lines) + " lines";
    std::cerr << "14. headless ingest, " << flood << ", standard output to a file" << std::endl;
    // "%4d : " and the line's LF: the socket numbers stay below 10,000.
    const long oursPerLine = 7 + lineBytes + 1, ncatPerLine = lineBytes + 1;
    std::vector<double> ours, theirs;
    std::string oursCheck = "not run", ncatCheck = "not run";
    for (int i = 0; i < b.options.runs; ++i) {
        const FileFlood run =
            floodIntoFile({LINESERVER_EXE, "--headless", "--port", "%PORT%"}, clients, lines, oursPerLine, true);
        std::cerr << "  run " << i + 1 << "/" << b.options.runs << ": " << run.seconds << " s, " << run.check;
        if (!std::isnan(run.seconds))
            ours.push_back(run.seconds);
        if (i == 0 || run.check != "ok")
            oursCheck = run.check;
        if (b.ncat) {
            const FileFlood ncat =
                floodIntoFile({"ncat", "-l", "-k", "127.0.0.1", "%PORT%"}, clients, lines, ncatPerLine, false);
            std::cerr << "; ncat " << ncat.seconds << " s, " << ncat.check;
            if (!std::isnan(ncat.seconds))
                theirs.push_back(ncat.seconds);
            if (i == 0 || ncat.check != "ok")
                ncatCheck = ncat.check;
        }
        std::cerr << std::endl;
    }
    const double total = double(clients) * lines;
    const double oursTime = median(ours), theirsTime = median(theirs);
    Row time{"14 headless ingest, " + flood + " of 60 B, standard output to a file", "time until all in the file",
             with(oursTime, 2, " s"), "", "", "", "", ""};
    b.rows.push_back(against(time, with(theirsTime, 2, " s"), oursTime, theirsTime));
    const double speed = theirsTime / oursTime;
    Row perSecond{"", "lines per second", count(total / oursTime), "", "", "", "≥ 1× ncat's",
                  verdict(speed >= 1, !ours.empty() && !theirs.empty())};
    b.rows.push_back(against(perSecond, count(total / theirsTime), theirsTime, oursTime));
    b.rows.push_back({"", "every line whole, once, in order", oursCheck == "ok" ? "yes" : oursCheck, "",
                      !b.ncat ? "-" : ncatCheck == "ok" ? "yes" : ncatCheck, "", "yes",
                      verdict(oursCheck == "ok")});
}

// Its runs are the program's own processes, not the bench's window.
const Registered headlessScenario{{.number = 14, .name = "headless", .rows = headlessRows, .runs = {}}};

}  // namespace

}  // namespace bench
