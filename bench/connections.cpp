// Scenario 15: the Connections window over ten thousand idle connections:
// what one update of its table costs (the snapshot, the model, the sorted
// view), and whether a flood from one more client goes slower while the
// window is open.

#include "child.h"
#include "common.h"
#include "connections.h"
#include "connectionsmodel.h"
#include "connectionswindow.h"
#include "runner.h"
#include "scenarios.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>

namespace bench {

namespace {

// Idle connections held, as in scenario 3.
constexpr Size connectionsClients{10000, 1000};
// An upper limit: the loop in connectionsTable ends sooner once a snapshot has fewer rows than
// there are clients.
constexpr int updates = 40;
constexpr int floods = 5;  // of each kind
constexpr long floodLines = 3000000;  // long enough for a few updates

// Seconds until one client's `floodLines` lines are all in the received
// log, or NaN.
double floodSeconds(TForm1 &form, int port)
{
    form.logCommands().clear->trigger();  // each flood into an empty log
    // Read before connecting, so that the wait at the end can tell when this client's own entry
    // has gone again.
    const int listed = form.ComboBox1->count();
    support::Fd client = support::connectClient(port);
    if (client.get() == -1)
        return std::nan("");
    const long before = lineCount(form.Memo1);
    const auto begin = Clock::now();
    // Sent from a second thread, since this one has to turn the event loop in the wait below. The
    // 3,000,000 lines of 39 bytes are first built into one string of 117 MB, with the clock
    // already running. The lambda takes the bare descriptor; `client` keeps owning it.
    std::thread sender([fd = client.get()] {
        std::string chunk;
        for (long i = 0; i < floodLines; ++i)
            chunk += "a line of forty bytes, give or take...\n";
        support::sendAll(fd, chunk);
    });
    const bool all =
        support::waitFor([&] { return lineCount(form.Memo1) - before >= floodLines; }, 120000, everyMillisecond);
    const double seconds = secondsSince(begin);
    // Joined before the descriptor is closed: the thread still uses its number, which the system
    // could give to another file.
    sender.join();
    client.reset();
    // The next flood takes its own `listed` at once, and would count this client's entry too if it
    // were still there.
    support::waitFor([&] { return form.ComboBox1->count() == listed; }, 20000, everyMillisecond);
    return all ? seconds : std::nan("");
}

// A return of 1 means the setup failed. Once the measurements run it returns 0 even if something
// went wrong, and the "check" result carries the reason.
int connectionsTable(TForm1 &form, int clients)
{
    const int port = startListening(form);
    if (port == -1) {
        printResult("check", "could not listen");
        return 1;
    }
    // The holder may go on connecting for 240 seconds; the wait for its entries below allows 300,
    // so the holder gives up first.
    Child holder({selfPath(), "--hold", std::to_string(port), std::to_string(clients), "240"});
    std::string line;
    if (!holder.readLine(line, 30000) || line != "ready") {
        printResult("check", "the client process did not start");
        return 1;
    }
    holder.writeLine("go");
    // A holder that ended early also ends the wait and leaves `held` true; its connections are
    // gone then, and the row count tells.
    const bool held = support::waitFor([&] { return form.ComboBox1->count() >= clients || holder.ended(); },
                                       300000, everyMillisecond);
    // This reply has to be taken now, or the read after "close" would get it instead of "closed".
    holder.readLine(line, 30000);  // "connected ..."

    floodSeconds(form, port);  // the first, while the accepted ones settle, is not counted
    form.menus.connections->trigger();
    auto *window = form.findChild<ConnectionsWindow *>();
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        printResult("check", "the Connections window did not open");
        return 1;
    }
    std::vector<double> snapshotMs, updateMs;
    for (int i = 0; i < updates; ++i) {
        auto begin = Clock::now();
        const size_t rows = net::Connections().size();
        snapshotMs.push_back(secondsSince(begin) * 1000);
        begin = Clock::now();
        window->refresh();
        QApplication::processEvents();  // the table drawn with it
        updateMs.push_back(secondsSince(begin) * 1000);
        // Tested after both figures are stored, so `updateMs` has at least one entry when the
        // result of max_element is dereferenced below.
        if (rows < size_t(clients))
            break;
    }
    const int rows = window->model()->rowCount();
    // Closed and open in turn, so that a change in the machine's load falls
    // on both alike.
    std::vector<double> closedSeconds, openSeconds;
    for (int i = 0; i < floods; ++i) {
        window->hide();
        closedSeconds.push_back(floodSeconds(form, port));
        window->show();
        openSeconds.push_back(floodSeconds(form, port));
    }
    window->close();

    holder.writeLine("close");
    support::waitFor([&] { return form.ComboBox1->count() == 0; }, 120000, everyMillisecond);
    holder.readLine(line, 10000);

    printResult("snapshot_ms", median(snapshotMs));
    printResult("update_ms", median(updateMs));
    printResult("update_max_ms", *std::max_element(updateMs.begin(), updateMs.end()));
    printResult("seconds", median(updateMs) / 1000);
    printResult("flood_closed_s", median(closedSeconds));
    printResult("flood_open_s", median(openSeconds));
    // Only one reason is reported, the earliest stage first: missing connections would also
    // explain missing rows.
    std::string check = "ok";
    if (!held)
        check = std::to_string(form.ComboBox1->count()) + " of " + std::to_string(clients) + " connected";
    else if (rows < clients)
        check = std::to_string(rows) + " rows for " + std::to_string(clients) + " connections";
    else if (std::isnan(median(closedSeconds)) || std::isnan(median(openSeconds)))
        check = "a flood's lines did not all come";
    printResult("check", check);
    return 0;
}

void connectionsRows(Bench &b)
{
    const int clients = b.size(connectionsClients);
    std::cerr << "18. connections window, " << count(clients) << " idle connections" << std::endl;
    const auto runs = runScenarioRuns("connections", clients, 0, b.options.runs);
    const std::string scenario = "18 connections window, " + count(clients) + " idle connections";
    const double update = med(runs, "update_ms");
    b.rows.push_back({scenario, "snapshot of every connection", with(med(runs, "snapshot_ms"), 2, " ms"), "", "", "",
                      "", ""});
    b.rows.push_back({"", "table updated (snapshot, model, sorted view, drawn)", with(update, 1, " ms"), "", "", "",
                      "", ""});
    b.rows.push_back({"", "longest update", with(med(runs, "update_max_ms"), 1, " ms"), "", "", "", "", ""});
    // Milliseconds an update, times four a second, as a share of 1000 ms in percent, comes down to
    // times 4 / 10: at 25 ms an update, 100 ms of each second are busy, or 10 %.
    b.rows.push_back({"", "window's thread busy with it, four a second", with(update * 4 / 10, 1, " %"), "", "", "",
                      "", ""});
    // A ratio above 1 means a slower flood with the window open: 2.2 s against 2.0 s gives 1.1.
    const double closed = med(runs, "flood_closed_s"), open = med(runs, "flood_open_s");
    b.rows.push_back({"", "one client's 3,000,000 lines, window open (reference: closed)", with(open, 2, " s"), "",
                      with(closed, 2, " s"), ratio(open / closed), "", ""});
    b.rows.push_back({"", "every one held and in the table", checked(runs), "", "", "", "yes",
                      verdict(checks(runs) == "ok")});
}

// The run has the name that connectionsRows passes to runScenarioRuns; its last argument, 0 there,
// is not used.
const Registered connectionsScenario{{
    .number = 18,
    .name = "connections",
    .rows = connectionsRows,
    .runs = {{.name = "connections", .run = [](TForm1 &form, int clients, int) { return connectionsTable(form, clients); }}},
}};

}  // namespace

}  // namespace bench
