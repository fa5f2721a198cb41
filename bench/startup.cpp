// Scenario 5: the start-up of the real executable, and of the same window
// in the benchmark.

#include "child.h"
#include "common.h"
#include "runner.h"
#include "scenarios.h"
#include "table.h"
#include "Unit1.h"

#include <QTimer>

#include <unistd.h>

#include <cmath>
#include <iostream>
#include <sstream>

#ifndef LINESERVER_EXE
#define LINESERVER_EXE "lineserver"
#endif

namespace bench {

namespace {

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

// The window is shown: start-up's own moment, for the parent to compare
// with what it sees from outside. Then the process idles until ended.
int startupShown(TForm1 &form)
{
    printResult("shown_ns", double(nowNs()));
    QTimer::singleShot(60000, &form, &QWidget::close);
    return 0;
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

const Registered startupScenario{{
    .number = 5,
    .name = "startup",
    .rows = startupRows,
    .runs = {{.name = "startup", .run = [](TForm1 &form, int, int) { return startupShown(form); }, .asShown = true}},
}};

}  // namespace

}  // namespace bench
