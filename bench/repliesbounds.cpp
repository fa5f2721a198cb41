// Scenario 9, what bounds the replies: the Replies window opened on many
// rules while a client asks, and delayed replies under a flood, held for
// an hour or due a second later.

#include "common.h"
#include "replies.h"
#include "repliesbounds.h"
#include "repliestesting.h"
#include "replieswindow.h"
#include "runner.h"
#include "scenarios.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "table.h"
#include "Unit1.h"
#include "windowside.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

namespace {

using replies::Kind;
using replies::Rule;

// Runs `work` on the window's thread, timed, in ms.
template <class Work>
double timedMs(Work work)
{
    // Covers only what `work` does before it returns; anything it leaves for a later turn of the
    // window is not in the figure.
    const auto begin = Clock::now();
    work();
    return secondsSince(begin) * 1e3;
}

}  // namespace

// `rules` regex rules in force, and one more that a client asks every 5 ms
// meanwhile: the window opened on them, one of its cells edited and a line
// tried, each timed; and the client's longest wait for its reply.
int repliesWindow(TForm1 &form, int rules)
{
    std::vector<support::Fd> fds = listenedClients(form, 1);
    if (fds.empty())
        return 1;
    std::vector<Rule> set;
    for (int i = 0; i < rules; ++i)
        set.push_back(
            {true, Kind::regex, QStringLiteral("REQ (\\d+) W%1").arg(i), QStringLiteral("ANS {1}"), 0, false});
    // Put last, behind all the regex rules, none of which matches "PING", so the client's wait
    // includes passing them.
    set.push_back({true, Kind::equals, QStringLiteral("PING"), QStringLiteral("PONG"), 0, false});
    printResult("apply_ms", timedMs([&] { replies::Apply(set); }));

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<std::int64_t> longestNs{0};
    std::thread asker([&] {
        support::LineReader reader(fds[0].get());
        std::string reply;
        // `stop` is looked at once a round, so a request under way is finished first. A failed
        // send or a reply missing for 60 s counts one wrong and ends the asker.
        while (!stop) {
            const std::int64_t sent = nowNs();
            if (!support::sendAll(fds[0].get(), "PING\n") || !reader.readLine(reply, 60000)) {
                ++wrong;
                return;
            }
            wrong += reply != "PONG\r";
            // Holds the longest wait since the window's thread last set it to 0.
            longestNs = std::max(longestNs.load(), nowNs() - sent);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Waits for a first reply, so that the client is already asking when the window opens. The
    // reset after it leaves out the waits from before.
    support::waitFor([&] { return longestNs > 0; }, 10000, everyMillisecond);
    longestNs = 0;
    printResult("open_ms", timedMs([&] { ShowRepliesWindow(&form); }));
    // Both widgets are looked up by object name below the form, so renaming them in the window
    // breaks this run. findChild gives null for a name it doesn't find.
    auto *table = form.findChild<QTableWidget *>(QStringLiteral("rules"));
    auto *tryLine = form.findChild<QLineEdit *>(QStringLiteral("tryLine"));
    // One row more than `rules`, for PING: 1,500 regex rules must show 1,501 rows. The test for a
    // null table has to come before its rows are asked for.
    if (!table || table->rowCount() != rules + 1 || !tryLine) {
        // The asker must be joined before this return too: it uses locals of this function, and
        // destroying a std::thread that is still joinable ends the program.
        stop = true;
        asker.join();
        printResult("check", "the window did not show the rules");
        return 1;
    }
    // Edits a regex rule in the middle, row 750 of 1,500, so the PING rule that the client is
    // asking stays as it was.
    printResult("edit_ms", timedMs([&] { table->item(rules / 2, 3)->setText(QStringLiteral("EDITED {1}")); }));
    printResult("try_ms", timedMs([&] { tryLine->setText(QStringLiteral("REQ 7 W%1").arg(rules - 1)); }));
    support::waitFor([] { return false; }, 200, everyMillisecond);  // the asker's turn after the last of them
    stop = true;
    asker.join();
    // Read after the join, when the asker can no longer change it. Nanoseconds divided by 1e6 are
    // milliseconds.
    printResult("reply_longest_ms", double(longestNs) / 1e6);
    printResult("rss_mib", double(rssKiB()) / 1024);
    printResult("check", wrong == 0 ? "ok" : std::to_string(wrong) + " replies wrong or missing");
    return 0;
}

// `clients` clients flood lines for `seconds`, each answered by one rule
// after `delayS` seconds, and read what comes back: the memory before,
// at the flood's end and once the clients have gone, and how late the
// replies that came were against their due time.
int delayedFlood(TForm1 &form, int clients, int seconds, int delayS)
{
    std::vector<support::Fd> fds = listenedClients(form, clients);
    if (fds.empty())
        return 1;
    // Every line sent holds a Z, so this one rule answers them all, and {line} brings the time
    // stamp in it back to the client. The delay is in milliseconds: 3600 s become 3,600,000.
    replies::Apply({Rule{true, Kind::contains, QStringLiteral("Z"), QStringLiteral("{line}"), delayS * 1000, false}});
    printResult("rss_before_mib", double(rssKiB()) / 1024);
    std::atomic<bool> stop{false};
    std::atomic<long> sentLines{0}, replies{0};
    std::mutex mutex;
    std::vector<double> lateness;  // ms past the due time
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            while (!stop) {
                std::string batch;
                // One stamp serves the whole batch of 1,000 lines and is taken before the batch is
                // built, so the lateness found later includes building and sending it.
                const std::string stamp = "Z " + std::to_string(nowNs()) + " ";
                for (int k = 0; k < 1000; ++k)
                    batch += stamp + std::to_string(k) + "\n";
                // Sending fails once the connection is shut down, which is also what frees a
                // writer blocked on a full socket at the end of the run.
                if (!support::sendAll(fds[size_t(c)].get(), batch))
                    return;
                // Counted by whole batches: one that was cut off by the shutdown adds nothing.
                sentLines += 1000;
            }
        });
        threads.emplace_back([&, c] {
            support::LineReader reader(fds[size_t(c)].get());
            std::string line;
            std::vector<double> mine;
            // The read comes first in the condition. Before `stop`, a second without a line just
            // leads to another try; after it, the reader goes on as long as lines still arrive and
            // ends at the first read that fails.
            while (reader.readLine(line, 1000) || !stop) {
                // No line came, or one too short to hold a stamp; the substr and stoll below would
                // throw on an empty one.
                if (line.size() < 3)
                    continue;
                // Skips "Z " and reads up to the space after the stamp. The delay is widened
                // before it is multiplied, as an hour is 3,600,000,000,000 ns, far beyond 32 bits.
                // A line stamped at 5.000 s with a delay of 1 s and read at 6.004 s is 4 ms late.
                const std::int64_t due = std::stoll(line.substr(2)) + std::int64_t(delayS) * 1000000000;
                mine.push_back(double(nowNs() - due) / 1e6);
                ++replies;
                // Emptied so that a read that times out cannot leave the last line here to be
                // counted a second time.
                line.clear();
            }
            std::lock_guard lock(mutex);
            lateness.insert(lateness.end(), mine.begin(), mine.end());
        });
    }
    support::waitFor([] { return false; }, seconds * 1000, everyMillisecond);
    // Memory and waiting replies are read before `stop`, while the flood still presses and the
    // clients are still connected.
    printResult("rss_flood_mib", double(rssKiB()) / 1024);
    printResult("waiting_flood", double(replies::DelayedWaiting()));
    // Set before the shutdown: a reader whose connection has ended goes on trying until it sees
    // `stop`.
    stop = true;
    for (support::Fd &fd : fds)
        ::shutdown(fd.get(), SHUT_RDWR);
    for (std::thread &t : threads)
        t.join();
    // Closes the sockets, which has to wait until the threads using them are joined. Only then are
    // the clients gone for good and can the form's list be waited on to empty.
    fds.clear();
    support::waitFor([&] { return form.ComboBox1->count() == 0; }, 60000, everyMillisecond);
    // The list being empty does not say that the replies held for those clients are gone too, so
    // two seconds more pass before the figures are taken.
    support::waitFor([] { return false; }, 2000, everyMillisecond);
    printResult("rss_after_mib", double(rssKiB()) / 1024);
    printResult("waiting_after", double(replies::DelayedWaiting()));
    printResult("lines_sent", double(sentLines));
    printResult("replies_read", double(replies));
    // With a delay of an hour no reply falls due within the run and `lateness` stays empty, so the
    // rows take these two figures from the one-second runs alone.
    printResult("late_p50_ms", percentile(lateness, 50));
    printResult("late_max_ms", percentile(lateness, 100));
    // Says that the run came to its end. The figures themselves are judged in repliesBoundRows.
    printResult("check", "ok");
    return 0;
}

// Two connections answered by an echo (at most `perSecond` a second, 0: no
// bound) and joined by a relay, as two servers with echo joined by one
// are: `seeds` lines sent into the loop, the lines relayed counted for
// `seconds`, and the storm said.
int relayLoop(TForm1 &form, int perSecond, int seconds)
{
    std::vector<support::Fd> fds = listenedClients(form, 2);
    if (fds.empty())
        return 1;
    Rule echo{true, Kind::echo, {}, {}, 0, false};
    echo.perSecond = perSecond;
    replies::Apply({echo});
    constexpr int seeds = 1000;
    std::atomic<bool> stop{false};
    std::atomic<long> relayed{0};
    std::vector<std::thread> relays;
    // Each thread reads one connection and writes to the other. A line sent on 0 is echoed on 0,
    // relayed to 1, echoed there and relayed back to 0, so it goes round for as long as both
    // echoes answer.
    for (int from = 0; from < 2; ++from)
        relays.emplace_back([&, from] {
            support::LineReader reader(fds[size_t(from)].get());
            std::string line;
            // 200 ms without a line end this relay for good, as `stop` does.
            while (!stop && reader.readLine(line, 200)) {
                // The echo comes back with a carriage return; it is taken off so that the line
                // goes round unchanged as "L5" and doesn't gain one on every pass.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!support::sendAll(fds[size_t(1 - from)].get(), line + "\n"))
                    return;
                ++relayed;
            }
        });
    std::string seed;
    for (int k = 0; k < seeds; ++k)
        seed += "L" + std::to_string(k) + "\n";
    // Sent on connection 0 alone; the relays carry the lines to the other one.
    support::sendAll(fds[0].get(), seed);
    const auto begin = Clock::now();
    support::waitFor([] { return false; }, seconds * 1000, everyMillisecond);
    const double elapsed = secondsSince(begin);
    // Copied before the loop is stopped, so that the count belongs to `elapsed`: 1,000 lines
    // relayed in 5 s give 200 a second.
    const long count = relayed;
    stop = true;
    for (support::Fd &fd : fds)
        ::shutdown(fd.get(), SHUT_RDWR);
    for (std::thread &t : relays)
        t.join();
    long storms = 0, over = 0;
    // Goes through the whole status log. The echo is the only rule in force, hence "rule 1" in the
    // lines about its rate.
    for (long i = 0; i < lineCount(form.Memo3); ++i) {
        const std::string said = statusLine(form, i);
        storms += said.starts_with("reply storm to socket ");
        over += said.starts_with("rule 1 (at most ");
    }
    printResult("relayed_per_s", double(count) / elapsed);
    printResult("storm_lines", double(storms));
    printResult("over_rate_lines", double(over));
    printResult("check", "ok");
    return 0;
}

// ---- 9: replies, their bounds -------------------------------------------------

void repliesBoundRows(Bench &b)
{
    const int many = b.options.quick ? 10000 : 100000;
    const int seconds = b.options.quick ? 5 : 20;
    std::cerr << "  the Replies window on 1,500 and " << many << " regex rules; delayed replies under a flood of 4 "
              << "clients for " << seconds << " s; two echoes joined by a relay" << std::endl;
    // For this run the second number is the count of rules; the first is not used.
    const auto some = runScenarioRuns("replies-window", 1, 1500, b.options.runs);
    const auto lots = runScenarioRuns("replies-window", 1, many, b.options.runs);
    const auto hour = runScenarioRuns("replies-later-hour", 4, seconds, b.options.runs);
    const auto second = runScenarioRuns("replies-later-second", 4, seconds, b.options.runs);
    // Here the first number is the rate: 0 leaves the echo without a bound, 100 allows it that
    // many a second.
    const auto loop = runScenarioRuns("replies-relay", 0, 5, b.options.runs);
    const auto rated = runScenarioRuns("replies-relay", 100, 5, b.options.runs);
    const double openSome = med(some, "open_ms");
    b.rows.push_back({"", "Replies window opened on 1,500 regex rules / a client's longest wait meanwhile",
                      fixed(openSome, 0) + " / " + with(med(some, "reply_longest_ms"), 0, " ms"), "", "", "",
                      "≤ 250 ms", verdict(openSome <= 250, !std::isnan(openSome))});
    b.rows.push_back({"", "the same on " + count(many) + ": opened / an edit / a line tried",
                      fixed(med(lots, "open_ms"), 0) + " / " + fixed(med(lots, "edit_ms"), 1) + " / " +
                          with(med(lots, "try_ms"), 1, " ms"),
                      "", "", "", "", ""});
    // What the flood added in memory: 300 MiB at its end less 60 before it give 240. It is NaN if
    // either figure is missing.
    const double held = med(hour, "rss_flood_mib") - med(hour, "rss_before_mib");
    b.rows.push_back({"", "replies due in an hour, the flood's memory / waiting after the clients left",
                      with(held, 0, " MiB") + " / " + count(med(hour, "waiting_after")), "", "", "",
                      "bounded / 0", verdict(med(hour, "waiting_after") == 0, !std::isnan(held))});
    b.rows.push_back({"", "replies due a second later: late by, median / most",
                      fixed(med(second, "late_p50_ms"), 0) + " / " + with(med(second, "late_max_ms"), 0, " ms"), "",
                      "", "", "", ""});
    // The bound is twice the rule's rate, since both connections echo and each echo read is
    // relayed once: 2 × 100 = 200.
    b.rows.push_back({"", "two echoes joined by a relay: lines a second, with no rate / at most 100/s",
                      count(med(loop, "relayed_per_s")) + " / " + count(med(rated, "relayed_per_s")), "", "", "",
                      "≤ 200 at most 100/s", verdict(med(rated, "relayed_per_s") <= 200)});
    // Each figure comes from the runs where it is to be expected: storm lines without a rate,
    // lines about the rate with one. Both must appear at least once.
    b.rows.push_back({"", "the storm said, lines in 5 s: with no rate / over the rate at most 100/s",
                      count(med(loop, "storm_lines")) + " / " + count(med(rated, "over_rate_lines")), "", "", "",
                      "≥ 1 / ≥ 1",
                      verdict(med(loop, "storm_lines") >= 1 && med(rated, "over_rate_lines") >= 1)});
    // The cell shows the check of the 1,500-rule runs, while the verdict needs the larger set to
    // be ok as well.
    b.rows.push_back({"", "every window run saw its rules and every reply right", checked(some), "", "", "", "yes",
                      verdict(checks(some) == "ok" && checks(lots) == "ok")});
}

}  // namespace bench
