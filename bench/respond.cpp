/*
 * Measures how long an operator's line waits while the ingest flood keeps the window busy. One
 * thread posts the keys and notes the time before each Enter, the event filter notes when the
 * window's thread gets that Enter, and another thread notes when the line reaches the client's
 * socket. print() pairs the three times by the number K in the line "op K". The constructor starts
 * the reader, start() the presser, and stop() joins both, so print() belongs after stop(). The
 * rest turns the reported figures into rows of the table.
 */
#include "respond.h"

#include "common.h"
#include "ingest.h"
#include "payload.h"
#include "runner.h"
#include "scenarios.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QInputDevice>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace bench {

Operator::Operator(TForm1 &form, int targetSocket) : form_(form), target_(targetSocket)
{
    // Installed after the window's own filter, so it sees the key first.
    form_.Memo2->installEventFilter(this);
    // A key event names the keyboard it came from; the offscreen platform
    // has none until asked, and it must be made here, on the window's thread.
    QInputDevice::primaryKeyboard();
    // Started in the body, not in the initialiser list: receiver_ is declared before mutex_ and
    // received_, which its thread uses and which would not exist yet.
    receiver_ = std::thread([this] { receive(); });
}

Operator::~Operator()
{
    // Destroying a std::thread still joinable ends the program, so both are joined here if stop()
    // was not called before. With 0 ms there is no wait for late lines.
    stop();
    form_.Memo2->removeEventFilter(this);
}

void Operator::start()
{
    // Not to be called while a presser runs: assigning over a joinable std::thread ends the
    // program. stopping_ is not cleared again, so a start after stop() presses nothing.
    presser_ = std::thread([this] { press(); });
}

void Operator::stop(int ms)
{
    // The presser goes first, so that nothing more is posted while the last lines are awaited.
    stopping_ = true;
    if (presser_.joinable())
        presser_.join();
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            // Compares with the Enters delivered, not those posted: this runs on the window's
            // thread, which handles no further keys while it sleeps here.
            if (received_.size() >= delivered_.size())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::shutdown(target_, SHUT_RDWR);
    // The shutdown above makes the blocked recv return, which ends receive(); without it this join
    // could wait for as long as the peer stays connected.
    if (receiver_.joinable())
        receiver_.join();
}

void Operator::print()
{
    std::lock_guard lock(mutex_);
    // The first press lands as the clients connect; said apart from the rest too.
    double others = 0;
    for (const auto &[k, arrived] : received_) {
        // k was parsed from received text, so it is checked before it serves as an index.
        if (k < posted_.size()) {
            const double ms = double(arrived - posted_[k]) / 1e6;
            printResult("op_ms", ms);
            if (k == 0)
                printResult("op_first_ms", ms);
            else
                others = std::max(others, ms);
        }
        // Pairs by order: the k-th Return seen by the filter is taken for line k, which holds
        // while no other Return reaches Memo2.
        if (k < delivered_.size())
            printResult("op_delivered_ms", double(arrived - delivered_[k]) / 1e6);
    }
    printResult("op_others_max_ms", others);
    printResult("op_pressed", double(posted_.size()));
    printResult("op_arrived", double(received_.size()));
}

bool Operator::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return)
        delivered_.push_back(nowNs());
    // False lets the event go on to the window, which must still act on the key.
    return false;
}

void Operator::press()
{
    const auto begin = Clock::now();
    for (size_t k = 0; !stopping_ && k < 2400; ++k) {  // at most 2 minutes
        // Counted from the beginning, not from the last press, so delays do not add up: press 40
        // is due at 2,000 ms however long the earlier ones took.
        std::this_thread::sleep_until(begin + k * std::chrono::milliseconds(50));
        if (stopping_)
            break;
        const std::string text = "op " + std::to_string(k);
        for (char c : text) {
            // Maps just what "op K" is made of, spaces, digits and small letters: 'p' is 15 after
            // 'a' and gives Key_A + 15.
            const int key = c == ' ' ? int(Qt::Key_Space) : c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : Qt::Key_A + (c - 'a');
            postKey(form_.Memo2, key, QString(QChar(c)));
        }
        {
            std::lock_guard lock(mutex_);
            // Noted before Enter is posted, so the figure includes the whole wait in the event
            // queue; the typing of the text before it is not counted.
            posted_.push_back(nowNs());
        }
        postEnter(form_.Memo2);
    }
}

void Operator::receive()
{
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(target_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        // One time for the whole chunk: lines completed by the same recv count as arriving
        // together.
        const std::int64_t at = nowNs();
        pending.append(chunk, size_t(n));
        size_t end;
        // A line cut by the end of a chunk stays in pending until a later one brings its line end.
        while ((end = pending.find("\r\n")) != std::string::npos) {
            size_t k = 0;
            if (std::sscanf(pending.c_str(), "op %zu", &k) == 1) {
                std::lock_guard lock(mutex_);
                // Lines that are not the operator's are dropped. A number seen twice keeps the
                // later time and still counts as one arrival.
                received_[k] = at;
            }
            pending.erase(0, end + 2);
        }
    }
}

// ---- 4: responsiveness during a flood ----------------------------------------------

namespace {

void respondRows(Bench &b)
{
    std::cerr << "4. responsiveness: the operator sends every 50 ms during the ingest flood" << std::endl;
    const int clients = b.size(ingestClients), lines = b.size(ingestLines);
    const Runs runs = windowRuns(b, "respond", clients, lines);
    // Made a double before multiplying, so that a large flood cannot overflow int.
    const double total = double(clients) * lines;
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
            // Without the test for more than zero, runs that pressed nothing would pass with 0 of
            // 0.
            return std::optional<bool>(sent > 0 && double(allValues(r, "op_ms").size()) == sent);
        }));
    b.rows.push_back(figure(runs, "", "the first press, as 100 clients connect / the longest of the others",
                            [](const auto &r) {
                                const auto first = allValues(r, "op_first_ms"), others = allValues(r, "op_others_max_ms");
                                return fixed(median(first), 1) + " / " + with(median(others), 1, " ms");
                            }));
    b.rows.push_back(figure(runs, "", "window's longest stall, and its thread working in it: medians",
                            [](const auto &r) {
                                return fixed(med(r, "longest_gap_ms"), 1) + " ms, " +
                                       with(med(r, "longest_gap_worked_ms"), 1, " ms");
                            }));
    b.rows.push_back(figure(runs, "", "flood meanwhile: lines per second",
                            [&](const auto &r) { return count(total / med(r, "seconds")); }));
    b.rows.push_back(checkRow(runs, "every line whole, once, in order"));
}

// The ingest flood, the operator at work.
int floodWithOperator(TForm1 &form, int clients, int lines)
{
    return flood(form, clients, lines, true, false, lineBytes);
}

const Registered respondScenario{{
    .number = 4,
    .name = "respond",
    .rows = respondRows,
    .runs = {{.name = "respond", .run = floodWithOperator}},
}};

}  // namespace

}  // namespace bench
