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

// When each Enter reaches the send box, beside the gaps between the window
// thread's turns.
class TurnWatch : public LoopGaps {
public:
    explicit TurnWatch(QWidget *box) : box_(box)
    {
        box_->installEventFilter(this);  // after the window's own filter: sees the key first
    }
    ~TurnWatch() override { box_->removeEventFilter(this); }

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
};

// How many of the status lines from `first` on say the queue of `socket` was full.
int refusals(const TForm1 &form, long first, int socket)
{
    const std::string full = "send buffer of socket " + std::to_string(socket) + " is full";
    int n = 0;
    for (long i = first; i < lineCount(form.Memo3); ++i)
        n += statusLine(form, i) == full;
    return n;
}

// Scenario 6: the operator has pasted a line of `length` bytes into the
// send box, put the caret at its start and chosen a client whose receive
// buffer is 4 KB and which reads nothing; then presses Enter `presses` times.
// A thread of its own posts each press 5 ms after the window has taken the
// last one, or gives up after 30 s and lets the client read. Then the client
// reads all: every line the queue took, whole (once the connection's queue
// is full, the lines it refuses are logged as such). With `reads`, the
// client reads all along (the reference).
int stalledClient(TForm1 &form, int presses, bool reads, int length)
{
    const int port = startListening(form);
    const support::Fd client = port == -1 ? support::Fd() : support::connectClient(port, nullptr, AF_INET, 4096, 10000);
    // Listed, and its accept lines written (they come after the entry), so
    // that the status lines counted below are the presses' alone.
    const auto listed = [&] {
        return form.ComboBox1->count() == 1 && form.Memo3->lineCount() > 0
               && form.Memo3->lineText(form.Memo3->lineCount() - 1).startsWith("comm socket no=");
    };
    if (client.get() == -1 || !support::waitFor(listed, 20000, everyMillisecond)) {
        printResult("check", "the client was not accepted");
        return 1;
    }
    form.ComboBox1->setCurrentIndex(0);
    QInputDevice::primaryKeyboard();  // see Operator
    std::string line;
    for (int i = 0; line.size() < size_t(length); ++i)
        line += payload(0, i) + ' ';
    line.resize(size_t(length));
    form.Memo2->setPlainText(QString::fromStdString(line));
    form.Memo2->moveCursor(QTextCursor::Start);

    std::atomic<bool> readNow{reads};
    std::string received;  // the reader's until joined
    std::atomic<size_t> receivedBytes{0};
    std::thread reader([&] {
        readNow.wait(false);
        std::vector<char> chunk(1 << 16);
        for (;;) {  // until the connection is shut down at the end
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
    const int socket = form.ComboBox1->itemText(0).toInt();
    const int refused = refusals(form, statusBefore, socket);
    const size_t expected = size_t(int(posted.size()) - refused) * (line.size() + 2);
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
    printResult("refused", double(refused));
    std::string check = "ok";
    const long statusLines = lineCount(form.Memo3) - statusBefore;
    const std::string lines = [&] {
        std::string taken;
        taken.reserve(expected);
        while (taken.size() < expected)
            taken += line + "\r\n";
        return taken;
    }();
    if (int(posted.size()) < presses)
        check = "the window took no press for 30 s after " + std::to_string(posted.size() - 1);
    else if (statusLines != presses + refused)  // "send to", and "is full" for each line refused
        check = std::to_string(statusLines) + " status lines for " + std::to_string(presses) + " presses";
    else if (!all || received != lines)
        check = std::to_string(received.size()) + " of " + std::to_string(expected) + " bytes, " +
                (received == lines.substr(0, received.size()) ? "whole" : "not as sent");
    printResult("check", check);
    return 0;
}

// ---- 6: a client that never reads ----------------------------------------------

// The rows of one variant of scenario 6: `length`-byte lines, `presses` presses.
void stallVariant(Bench &b, int length, int presses, const std::string &what)
{
    const std::string pressed = count(presses);
    const std::string line = count(length) + "-byte line";
    std::cerr << "6. a client that never reads: Enter " << pressed << " times with a " << line << std::endl;
    const auto runs = runScenarioRuns("stall", length, presses, b.options.runs);
    std::cerr << "  the same with a client that reads" << std::endl;
    const auto reading = runScenarioRuns("stall-reading", length, presses, b.options.runs);
    const double worst = percentile(numbers(runs, "longest_gap_ms"), 100);
    const double readingWorst = percentile(numbers(reading, "longest_gap_ms"), 100);
    const auto pressTimes = [](const std::vector<Results> &r) {
        const auto times = allValues(r, "press_ms");
        return fixed(median(times), 1) + " / " + both(percentile(times, 99), percentile(times, 100), 1, " ms");
    };
    b.rows.push_back({"6 Enter × " + pressed + ", " + line + ", client never reads" + what,
                      "window's longest stall between event-loop turns: median of runs / worst",
                      medianAndWorst(runs, "longest_gap_ms", 1, " ms"), "", "", "", "none > 50 ms",
                      verdict(worst <= 50, !std::isnan(worst))});
    b.rows.push_back({"", "the same, the client reading all along: median of runs / worst",
                      medianAndWorst(reading, "longest_gap_ms", 1, " ms"), "", "", "", "none > 50 ms",
                      verdict(readingWorst <= 50, !std::isnan(readingWorst))});
    b.rows.push_back({"", "longest the window's thread worked in one turn (beyond it, a stall waits for a processor): median / worst",
                      medianAndWorst(runs, "longest_cpu_gap_ms", 1, " ms"), "", "", "", "", ""});
    b.rows.push_back({"", "99th percentile of the gaps between turns: never reading / reading",
                      both(med(runs, "gap_p99_ms"), med(reading, "gap_p99_ms"), 1, " ms"), "", "", "", "", ""});
    b.rows.push_back({"", "key press → handled: median / 99th percentile / longest (never reading)", pressTimes(runs),
                      "", "", "", "", ""});
    b.rows.push_back({"", "the same, the client reading", pressTimes(reading), "", "", "", "", ""});
    b.rows.push_back({"", "window thread's processor time per press: never reading / reading",
                      both(med(runs, "cpu_per_press_ms"), med(reading, "cpu_per_press_ms"), 2, " ms"), "", "", "", "",
                      ""});
    if (median(numbers(runs, "refused")) > 0)
        b.rows.push_back({"", "lines the full queue refused, logged as such: median of runs",
                          count(median(numbers(runs, "refused"))), "", "", "", "", ""});
    b.rows.push_back({"", "every line the queue took whole once the client reads", checked(runs), "", "", "",
                      "yes", verdict(checks(runs) == "ok" && checks(reading) == "ok")});
}

constexpr Size stallPresses{1000, 100}, stallLongPresses{2300, 300};

void stallRows(Bench &b)
{
    stallVariant(b, 9000, b.size(stallPresses), "");
    // Each press also logs the whole line ("send to %d : |%s|"): the status
    // log takes 10 KB lines, and past 16 MiB queued the refusals too.
    stallVariant(b, 9998, b.size(stallLongPresses), " (the queue fills)");
}

// CLIENTS is the line's length (0: 9,000 bytes), LINES the presses.
int stalled(TForm1 &form, int length, int presses, bool reads)
{
    return stalledClient(form, presses, reads, length > 0 ? length : 9000);
}

const Registered stallScenario{{
    .number = 6,
    .name = "stall",
    .rows = stallRows,
    .runs = {
        {.name = "stall",
         .run = [](TForm1 &form, int length, int presses) { return stalled(form, length, presses, false); }},
        // The reference: the client reads all along.
        {.name = "stall-reading",
         .run = [](TForm1 &form, int length, int presses) { return stalled(form, length, presses, true); }},
    },
}};

}  // namespace

}  // namespace bench
