// Scenario 3: ten thousand clients at once, held, then all closed.

#include "child.h"
#include "common.h"
#include "nettesting.h"
#include "references.h"
#include "runner.h"
#include "scenarios.h"
#include "stacks.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QComboBox>
#include <QDir>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace bench {

namespace {

constexpr Size scaleClients{10000, 1000};

// As many of `clients` as the descriptor limit lets this process serve, one
// descriptor each beside those open now and the window's reserve (the soft
// limit has been raised to the hard one at start).
int servable(int clients)
{
    rlimit limit{};
    // With no limit, or none that can be read, the count stays as asked.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return clients;
    const long open = long(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size());
    const long room = long(limit.rlim_cur) - open - net::ReservedDescriptors();
    // With a limit of 4,096, 36 descriptors open and a reserve of 60, room is 4,000, so 10,000
    // clients become 4,000. At least 1 is given, since scale() divides by the result; clients must
    // itself be 1 or more, as clamp needs its bounds in order.
    return int(std::clamp<long>(room, 1, clients));
}

// `clients` connections made at once by another process and held, then all
// closed.
int scale(TForm1 &form, int clients)
{
    const int port = startListening(form);
    if (port == -1) {
        printResult("check", "could not listen");
        return 1;
    }
    // Lowered before anything uses it, so the holder, the averages and the final check agree on
    // one number; the rows read it back as "clients".
    clients = servable(clients);
    printResult("clients", clients);
    // The baseline for the figures per connection, taken while no client is connected. The
    // clients' own ends live in the holder's process and do not count here.
    const long rssBefore = rssKiB();
    const long vmBefore = vmSizeKiB();
    Child holder({selfPath(), "--hold", std::to_string(port), std::to_string(clients), "240"});
    std::string line;
    // The clock starts after "ready", which keeps the holder's start-up out of the accept time.
    if (!holder.readLine(line, 30000) || line != "ready") {
        printResult("check", "the client process did not start");
        return 1;
    }
    const auto begin = Clock::now();
    holder.writeLine("go");
    // Also ends when the holder does, rather than waiting out five minutes for clients that cannot
    // come. So true does not prove that they all came; the check compares the listed count as
    // well.
    const bool accepted = support::waitFor([&] { return form.ComboBox1->count() >= clients || holder.ended(); },
                                           300000, everyMillisecond);
    const double acceptSeconds = secondsSince(begin);
    holder.readLine(line, 30000);  // "connected ..."
    printResult("holder", line);
    // Let the last threads settle into their receive before the count.
    support::waitFor([] { return false; }, 500, everyMillisecond);
    const long rssHeld = rssKiB();
    const long vmHeld = vmSizeKiB();
    printStackUse();
    // Kept now, with the memory figures above, because the list empties once the holder is told to
    // close.
    const int listed = form.ComboBox1->count();

    const auto closing = Clock::now();
    holder.writeLine("close");
    const bool emptied = support::waitFor([&] { return form.ComboBox1->count() == 0; }, 120000, everyMillisecond);
    const double emptySeconds = secondsSince(closing);
    holder.readLine(line, 10000);

    printResult("accept_s", acceptSeconds);
    printResult("rss_before_kib", double(rssBefore));
    printResult("rss_held_kib", double(rssHeld));
    // Growth shared out over the connections: 60,000 KiB more with 10,000 clients is 6 KiB each.
    printResult("per_connection_kib", double(rssHeld - rssBefore) / clients);
    printResult("vm_before_kib", double(vmBefore));
    printResult("vm_held_kib", double(vmHeld));
    printResult("vm_per_connection_kib", double(vmHeld - vmBefore) / clients);
    printResult("empty_s", emptySeconds);
    std::string check = "ok";
    // The first fault found is the one reported: a short list, then clients left after closing,
    // and the closing lines in Memo3 only when both counts were right.
    if (!accepted || listed != clients)
        check = std::to_string(listed) + " of " + std::to_string(clients) + " in the socket list";
    else if (!emptied)
        check = std::to_string(form.ComboBox1->count()) + " left in the socket list";
    else
        check = checkClosed(form.Memo3, clients);
    printResult("check", check);
    // Zero even when the check is not "ok": the verdict travels in "check", and 1 is for a run
    // that could not be made.
    return 0;
}

void scaleRows(Bench &b)
{
    const int clients = b.size(scaleClients);
    std::cerr << "3. scale, " << count(clients) << " clients held" << std::endl;
    // The 0 stands for lines, which this scenario does not use.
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
    // Fewer where the descriptor limit allows no more.
    const double served = med(runs, "clients");
    // The title names the clients really served, or the number asked for when no run reported one.
    const std::string scenario = "3 scale, " + count(std::isnan(served) ? clients : served) + " clients at once";
    // No time from ncat means it did not take them all: the row then says "never" and leaves the
    // ratio out. Otherwise the ratio is ours over theirs, so 2 s against 4 s is a half.
    b.rows.push_back({scenario, "time to accept and list them all", with(accept, 2, " s"), "",
                      b.ncat ? (std::isnan(theirs.seconds) ? "never" : with(theirs.seconds, 2, " s")) : "-",
                      b.ncat && !std::isnan(theirs.seconds) ? ratio(accept / theirs.seconds) : "", "", ""});
    // KiB become bytes before the comparison with decimal megabytes: 195,312 KiB is 199,999,488
    // bytes and passes, one KiB more does not. A missing figure is passed on as not measured.
    b.rows.push_back({"", "resident memory, all held", mb(held), "", "", "", "< 200 MB",
                      verdict(held * 1024 < 200e6, !std::isnan(held))});
    b.rows.push_back(
        {"", "resident memory per connection", with(med(runs, "per_connection_kib"), 1, " KiB"), "", "", "", "", ""});
    b.rows.push_back({"", "address space (VmSize) before the clients, all held",
                      mb(med(runs, "vm_before_kib")) + ", " + mb(med(runs, "vm_held_kib")), "", "", "", "", ""});
    b.rows.push_back({"", "address space per connection", with(med(runs, "vm_per_connection_kib"), 1, " KiB"), "", "",
                      "", "", ""});
    b.rows.push_back({"", "stack touched by a connection's thread, most of any / its mapping",
                      fixed(med(runs, "stack_connection_used_kib"), 0) + " / " +
                          with(med(runs, "stack_connection_size_kib"), 0, " KiB"),
                      "", "", "", "", ""});
    b.rows.push_back({"", "socket list empty after they all close", with(empty, 2, " s"), "", "", "", "≤ 5 s",
                      verdict(empty <= 5, !std::isnan(empty))});
    // For ncat the better of its two runs is quoted.
    b.rows.push_back({"", "every one accepted, listed and closed once", checked(runs), "",
                      b.ncat ? "no, " + count(double(std::max(theirs.held, unlimited.held))) + " held" : "-", "", "yes",
                      verdict(checks(runs) == "ok")});
    if (b.ncat) {
        b.notes.push_back("ncat -l -k with " + count(clients) + " clients: " + theirs.what + ".");
        b.notes.push_back("ncat -l -k --max-conns " + count(clients) + ": " + unlimited.what + ".");
    }
}

// The progress figure is named because scale() prints no "seconds", which is the default. The
// lambda drops the lines argument to fit the signature of Run.
const Registered scaleScenario{{
    .number = 3,
    .name = "scale",
    .rows = scaleRows,
    .runs = {{.name = "scale",
              .run = [](TForm1 &form, int clients, int) { return scale(form, clients); },
              .progress = "accept_s"}},
}};

}  // namespace

}  // namespace bench
