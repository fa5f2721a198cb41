// Scenario 6: the operator presses Enter towards a client that never reads.

#include "common.h"
#include "payload.h"
#include "runner.h"
#include "scenarios.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QComboBox>
#include <QInputDevice>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

namespace bench {

namespace {

// The window's thread as the stalled-client scenario sees it: when each Enter
// reaches the send box, and the times between two turns of the event loop,
// which a 1 ms timer notes while `measuring`: wall time, and the processor
// time the thread itself spent (the rest it waited for a processor).
class TurnWatch : public QObject {
public:
    explicit TurnWatch(QWidget *box) : box_(box)
    {
        box_->installEventFilter(this);  // after the window's own filter: sees the key first
        ticks_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks_, &QTimer::timeout, this, [this] {
            const std::int64_t now = nowNs();
            const double cpu = threadCpuSeconds();
            if (measuring && last_ != 0) {
                gaps.push_back(double(now - last_) / 1e6);
                cpuGaps.push_back((cpu - lastCpu_) * 1e3);
            }
            last_ = now;
            lastCpu_ = cpu;
        });
        ticks_.start(1);
    }
    ~TurnWatch() override { box_->removeEventFilter(this); }

    bool measuring = false;
    std::vector<double> gaps;             // ms between turns
    std::vector<double> cpuGaps;          // of which the window's thread ran, ms
    std::vector<std::int64_t> handledNs;  // one per Enter
    std::atomic<int> handled{0};

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return) {
            handledNs.push_back(nowNs());
            ++handled;
        }
        return false;
    }

private:
    QWidget *box_;
    QTimer ticks_;
    std::int64_t last_ = 0;
    double lastCpu_ = 0;
};

}  // namespace

// Scenario 6: the operator has pasted a 9,000-byte line into the send box,
// put the caret at its start and chosen a client whose receive buffer is
// 4 KB and which reads nothing; then presses Enter `presses` times. A thread
// of its own posts each press 5 ms after the window has taken the last one,
// or gives up after 30 s and lets the client read. Then the client reads all:
// every line whole. With `reads`, the client reads all along (the reference).
int stalledClient(TForm1 &form, int presses, bool reads)
{
    const int port = startListening(form);
    const support::Fd client = port == -1 ? support::Fd() : support::connectClient(port, nullptr, AF_INET, 4096, 10000);
    // Listed, and its accept lines written (they come after the entry), so
    // that the status lines counted below are the presses' alone.
    const auto listed = [&] {
        return form.ComboBox1->count() == 1 && form.Memo3->document()->lastBlock().text().startsWith("comm socket no=");
    };
    if (client.get() == -1 || !support::waitFor(listed, 20000, everyMillisecond)) {
        printResult("check", "the client was not accepted");
        return 1;
    }
    form.ComboBox1->setCurrentIndex(0);
    QInputDevice::primaryKeyboard();  // see Operator
    std::string line;
    for (int i = 0; line.size() < 9000; ++i)
        line += payload(0, i) + ' ';
    line.resize(9000);
    form.Memo2->setPlainText(QString::fromStdString(line));
    form.Memo2->moveCursor(QTextCursor::Start);

    const size_t expected = size_t(presses) * (line.size() + 2);
    std::atomic<bool> readNow{reads};
    std::string received;  // the reader's until joined
    std::atomic<size_t> receivedBytes{0};
    std::thread reader([&] {
        readNow.wait(false);
        std::vector<char> chunk(1 << 16);
        while (received.size() < expected) {
            const ssize_t n = ::recv(client.get(), chunk.data(), chunk.size(), 0);
            if (n <= 0)
                return;
            received.append(chunk.data(), size_t(n));
            receivedBytes = received.size();
        }
    });
    const auto letRead = [&] {
        readNow = true;
        readNow.notify_one();
    };

    TurnWatch watch(form.Memo2);
    std::vector<std::int64_t> posted;  // the presser's until joined
    std::atomic<int> postedCount{0};
    std::atomic<bool> pressing{true};
    const long statusBefore = lineCount(form.Memo3);
    const auto begin = Clock::now();
    const double cpuBefore = threadCpuSeconds();
    watch.measuring = true;
    std::thread presser([&] {
        for (int k = 0; k < presses; ++k) {
            posted.push_back(nowNs());
            ++postedCount;
            postEnter(form.Memo2);
            if (!support::waitFor([&] { return watch.handled > k; }, 30000, {.events = false, .everyMs = 1})) {
                letRead();  // the window is held: only the client can free it
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pressing = false;
    });
    support::waitFor([&] { return !pressing && watch.handled == postedCount; }, 600000, everyMillisecond);
    watch.measuring = false;
    const double seconds = secondsSince(begin);
    const double cpu = threadCpuSeconds() - cpuBefore;
    presser.join();
    letRead();
    const bool all = support::waitFor([&] { return receivedBytes >= expected; }, 120000, everyMillisecond);
    ::shutdown(client.get(), SHUT_RDWR);
    reader.join();

    printResult("seconds", seconds);
    printResult("longest_gap_ms", percentile(watch.gaps, 100));
    printResult("gap_p99_ms", percentile(watch.gaps, 99));
    printResult("longest_cpu_gap_ms", percentile(watch.cpuGaps, 100));
    printResult("cpu_per_press_ms", cpu * 1e3 / presses);
    for (size_t k = 0; k < posted.size() && k < watch.handledNs.size(); ++k)
        printResult("press_ms", double(watch.handledNs[k] - posted[k]) / 1e6);
    std::string check = "ok";
    std::string lines;
    for (int k = 0; k < presses; ++k)
        lines += line + "\r\n";
    if (int(posted.size()) < presses)
        check = "the window took no press for 30 s after " + std::to_string(posted.size() - 1);
    else if (lineCount(form.Memo3) - statusBefore != presses)
        check = std::to_string(lineCount(form.Memo3) - statusBefore) + " status lines for " + std::to_string(presses) + " presses";
    else if (!all || received != lines)
        check = std::to_string(received.size()) + " of " + std::to_string(expected) + " bytes, " +
                (received == lines.substr(0, received.size()) ? "whole" : "not as sent");
    printResult("check", check);
    return 0;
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

}  // namespace bench
