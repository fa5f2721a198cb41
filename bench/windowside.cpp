#include "windowside.h"

#include "clocktime.h"
#include "common.h"
#include "windowthread.h"
#include "logview.h"
#include "scenarios.h"
#include "startup.h"
#include "support/loopback.h"
#include "support/waitfor.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <ctime>
#include <cstdio>
#include <map>

namespace bench {

long lineCount(const QPlainTextEdit *log)
{
    const QTextDocument *doc = log->document();
    return doc->isEmpty() ? 0 : doc->blockCount();
}

void handOver(LogView *log, std::string_view line)
{
    const qint64 now = text::WallClockMs();
    display::RunOnWindowThread([&] { log->appendLine(line, now); });
}

long lineCount(const LogView *log)
{
    return long(log->lineCount());
}

std::string statusLine(const TForm1 &form, long i)
{
    return form.Memo3->lineText(i).toStdString();
}

LoopGaps::LoopGaps()
{
    // Qt's default coarse timers may be off by some 5 percent; these ticks are themselves the
    // measure.
    ticks_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks_, &QTimer::timeout, this, [this] {
        const std::int64_t now = nowNs();
        const double cpu = threadCpuSeconds();
        // Zero in last_ means there was no earlier tick to measure from. The two stamps below are
        // renewed even while measuring is off, so the first gap after switching it on reaches back
        // one tick and not over the whole pause. Both lists grow together, so equal indexes belong
        // to the same gap; ticks 5,000,000 ns apart give 5.0 ms.
        if (measuring && last_ != 0) {
            gaps.push_back(double(now - last_) / 1e6);
            cpuGaps.push_back((cpu - lastCpu_) * 1e3);
        }
        last_ = now;
        lastCpu_ = cpu;
    });
    ticks_.start(1);
}

double threadCpuSeconds()
{
    timespec t{};
    // The clock belongs to the calling thread, so only differences between two calls on the same
    // thread mean anything.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int startListening(TForm1 &form)
{
    form.Edit1->setText(QStringLiteral("0"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // The newest "made" line: its port line may follow it.
    int fd = -1;
    for (long i = lineCount(form.Memo3) - 1; i >= 0 && fd == -1; --i)
        if (std::sscanf(statusLine(form, i).c_str(), "listen socket %d is made.", &fd) != 1)
            fd = -1;
    if (fd == -1)
        return -1;
    return support::localPort(fd);  // dual-stack, or IPv4 on a system without IPv6
}

std::vector<support::Fd> listenedClients(TForm1 &form, int clients)
{
    const auto accepted = [&]() -> std::vector<support::Fd> {
        const int port = startListening(form);
        if (port == -1)
            return {};
        std::vector<support::Fd> fds;
        for (int i = 0; i < clients; ++i) {
            fds.push_back(support::connectClient(port, nullptr, AF_INET, 0, 10000));
            if (fds.back().get() == -1)
                return {};
        }
        const auto announced = [&] {
            return form.ComboBox1->count() == clients && lineCount(form.Memo3) >= 3 * clients;
        };
        return support::waitFor(announced, 60000, everyMillisecond) ? std::move(fds) : std::vector<support::Fd>();
    };
    std::vector<support::Fd> fds = accepted();
    if (fds.empty())
        printResult("check", "the clients were not accepted");
    return fds;
}

std::string checkClosed(const LogView *log, int closedExpected, int stillOpen)
{
    std::map<int, int> open;  // comm socket lines less closed lines, per socket number
    int closed = 0;
    for (qsizetype i = 0; i < log->lineCount(); ++i) {
        const std::string line(log->line(i));
        int s = -1;
        if (std::sscanf(line.c_str(), "comm socket no=%d", &s) == 1)
            ++open[s];
        else if (std::sscanf(line.c_str(), "connection of socket %d is closed", &s) == 1) {
            --open[s];
            ++closed;
        }
    }
    int unbalanced = 0;
    // The system reuses socket numbers, so a balance is kept for each number instead of a mere
    // seen or closed mark. Accepted twice and closed twice comes to 0; a closing logged twice for
    // one connection leaves -1 and counts as unbalanced. Only stillOpen is expected to end at 1.
    for (const auto &[s, n] : open)
        unbalanced += n != (s == stillOpen ? 1 : 0);
    if (closed == closedExpected && unbalanced == 0)
        return "ok";
    return std::to_string(closed) + " of " + std::to_string(closedExpected) + " closings logged, " +
           std::to_string(unbalanced) + " sockets not closed once";
}

TurnGaps::TurnGaps() : begin_(nowNs()), last_(begin_), lastCpu_(threadCpuSeconds())
{
    // Timed from now: a stall before the first tick counts too.
    ticks_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks_, &QTimer::timeout, this, [this] {
        const std::int64_t now = nowNs();
        const double cpu = threadCpuSeconds();
        if (double(now - last_) / 1e6 > longestMs) {
            longestMs = double(now - last_) / 1e6;
            longestWorkedMs = (cpu - lastCpu_) * 1e3;
            longestEndedMs = double(now - begin_) / 1e6;
        }
        last_ = now;
        lastCpu_ = cpu;
    });
    ticks_.start(1);
}

void countClosings(const TForm1 &form, Closings &c)
{
    for (const long n = lineCount(form.Memo3); c.scanned < n; ++c.scanned) {
        const std::string line = statusLine(form, c.scanned);
        int s = -1;
        c.closed += std::sscanf(line.c_str(), "connection of socket %d is closed", &s) == 1;
        c.textBytes += long(line.size());
    }
}

void postKey(QWidget *to, int key, const QString &text)
{
    // The event must come from new, as Qt's queue takes ownership and deletes it after delivery.
    // The widget has to outlive the call.
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
}

void postEnter(QWidget *to)
{
    postKey(to, Qt::Key_Return, QStringLiteral("\r"));
}

int runScenario(int argc, char **argv, const std::string &name, int clients, int lines)
{
    const Run *run = findRun(name);
    if (!run)
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the runs send from the send box is not the operator's history.
    QStandardPaths::setTestModeEnabled(true);
    int status = 0;
    RunApplication(argc, argv, [&](TForm1 &form) {
        if (run->asShown) {
            status = run->run(form, clients, lines);
            return;
        }
        QTimer::singleShot(0, &form, [&] {
            status = run->run(form, clients, lines);
            form.close();
        });
    });
    return status;
}

}  // namespace bench
