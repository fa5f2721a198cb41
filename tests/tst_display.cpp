// The display targets and the window-thread runner under them: order,
// whole lines and results across threads, failures back to their callers,
// and nothing touched once the window has begun to close.

#include "display.h"
#include "displaytesting.h"
#include "fixtures.h"
#include "format.h"
#include "showntext.h"
#include "support/process.h"
#include "timeslices.h"
#include "windowthread.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <functional>
#include <csignal>
#include <cstring>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace support;

class TestDisplay : public QObject {
    Q_OBJECT

private slots:
    void logLinesIncludingEmptyOnes();
    void statusLogKeepsNoUndoHistory();
    void socketListOperations();
    void addingAnEntrySelectsNothing();
    void removeEntryClearsItsSelectionFirst();
    void removeEntryTakesTheFirstOfTwoEqual();
    void shownText_data();
    void shownText();
    void linesFromManyThreadsStayWholeAndInOrder();
    void floodedLogIsDrawnAfterItsLastLine_data();
    void floodedLogIsDrawnAfterItsLastLine();
    void floodLeavesTheWindowItsTurn();
    void workerGetsResultsInItsOwnOrder();
    void workerOperationAfterClosingReturnsAtOnce();
    void runnerKeepsEachCallersOrder();
    void operationOnTheWindowThreadRunsAtOnce();
    void whatAnOperationThrowsReachesItsCaller();
    void closingReleasesEveryWaiterAndDropsLaterOperations();
    void longRoundLeavesTheRestToTheNextTurn();
    void closingReleasesWhatARoundLeftOver();
    void roundEndRunsOnceBeforeItsCallersReturn();
    void statusLinesThatCannotGoInFailForEachCaller();
    void windowThreadIsTheOneBound();
    void windowThreadCallFromAWorkerEndsTheProgram_data();
    void windowThreadCallFromAWorkerEndsTheProgram();
};

void TestDisplay::logLinesIncludingEmptyOnes()
{
    Targets t;
    display::AppendLine(StatusMemo, "");
    display::AppendLine(StatusMemo, "first");
    display::AppendLine(StatusMemo, "");
    display::AppendLine(StatusMemo, "last");
    QCOMPARE(lines(&t.status), (QStringList{"", "first", "", "last"}));

    display::AppendLine(RecvMemo, "");
    QCOMPARE(lines(&t.recv), QStringList{""});
    display::AppendLine(RecvMemo, "");
    QCOMPARE(lines(&t.recv), (QStringList{"", ""}));
}

void TestDisplay::statusLogKeepsNoUndoHistory()
{
    // A log appended to for hours keeps no undo history: Ctrl+Z takes back
    // neither a line logged nor what the operator typed.
    Targets t;
    t.status.setReadOnly(false);
    display::AppendLine(StatusMemo, "logged");
    QTest::keyClicks(&t.status, "typed");
    QTest::keyClick(&t.status, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(lines(&t.status), QStringList{"loggedtyped"});
}

void TestDisplay::socketListOperations()
{
    Targets t;
    QCOMPARE(display::FindEntry("5"), -1);  // empty list
    QCOMPARE(display::SelectedPosition(), -1);
    display::AppendEntry("5");
    display::AppendEntry("12");
    display::AppendEntry("7");
    QCOMPARE(display::FindEntry("12"), 1);
    QCOMPARE(display::FindEntry("1"), -1);  // whole text only
    QCOMPARE(display::EntryText(2), std::string("7"));
    QCOMPARE(display::EntryText(3), std::string());

    display::SetSelectedPosition(2);
    QCOMPARE(display::SelectedPosition(), 2);
    display::DeleteEntry(0);  // entries after it move up, the selection with them
    QCOMPARE(t.combo.count(), 2);
    QCOMPARE(display::EntryText(0), std::string("12"));
    QCOMPARE(display::SelectedPosition(), 1);
    QCOMPARE(display::EntryText(display::SelectedPosition()), std::string("7"));
}

void TestDisplay::addingAnEntrySelectsNothing()
{
    Targets t;
    display::AppendEntry("4");
    QCOMPARE(display::SelectedPosition(), -1);
    QCOMPARE(t.combo.currentText(), QString());
}

void TestDisplay::removeEntryClearsItsSelectionFirst()
{
    Targets t;
    for (const char *e : {"4", "5", "6"})
        display::AppendEntry(e);
    display::SetSelectedPosition(1);
    std::vector<int> seen;
    connect(&t.combo, &QComboBox::currentIndexChanged, this, [&](int i) { seen.push_back(i); });
    QCOMPARE(display::RemoveEntry("5"), 1);
    QCOMPARE(display::SelectedPosition(), -1);
    QCOMPARE(seen, std::vector<int>{-1});  // straight to none, never to a neighbour
    QCOMPARE(t.combo.count(), 2);
    QCOMPARE(display::RemoveEntry("5"), -1);
    QCOMPARE(t.combo.count(), 2);
}

void TestDisplay::removeEntryTakesTheFirstOfTwoEqual()
{
    Targets t;
    for (const char *e : {"4", "9", "4"})
        display::AppendEntry(e);
    QCOMPARE(display::RemoveEntry("4"), 0);
    QCOMPARE(display::EntryText(0), std::string("9"));
    QCOMPARE(display::EntryText(1), std::string("4"));
}

void TestDisplay::shownText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("hello") << QString("hello");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QString::fromUtf16(u"a\u240Db");
    QTest::newRow("tab kept") << QByteArray("a\tb") << QString("a\tb");
    QTest::newRow("escape and DEL") << QByteArray("\x1b\x7f") << QString::fromUtf16(u"\u241B\u2421");
    QTest::newRow("line separator") << QByteArray("a\xE2\x80\xA8" "b") << QString::fromUtf16(u"a\u2424b");
    QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9" "b") << QString::fromUtf16(u"a\u2424b");
    QTest::newRow("Japanese") << QByteArray("\xE5\x8F\x97\xE4\xBF\xA1") << QString::fromUtf16(u"受信");
    QTest::newRow("invalid byte shown") << QByteArray("a\xFF" "b") << QString("a\\xFFb");
}

void TestDisplay::shownText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(text::ShownText(std::string_view(bytes.constData(), size_t(bytes.size()))), shown);

    // Whatever it holds, one text is one line of the log.
    Targets t;
    display::AppendLine(StatusMemo, std::string_view(bytes.constData(), size_t(bytes.size())));
    QCOMPARE(t.status.lineCount(), 1);
    QCOMPARE(t.status.lineText(0), shown);
}

void TestDisplay::linesFromManyThreadsStayWholeAndInOrder()
{
    Targets t;
    constexpr int threads = 8;
    constexpr int perThread = 1500;
    const std::string filler(200, 'x');
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < perThread; ++i)
                display::AppendLine(StatusMemo, text::Format("%d %05d %s", w, i, filler.c_str()));
            ++finished;
        });
    QVERIFY(waitFor([&] { return finished == threads; }, 60000));
    for (auto &w : workers)
        w.join();

    const QStringList all = lines(&t.status);
    QCOMPARE(all.size(), threads * perThread);
    std::vector<int> next(threads, 0);
    for (const QString &line : all) {
        const QStringList parts = line.split(' ');
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[2], QString::fromStdString(filler));
        const int w = parts[0].toInt();
        QCOMPARE(parts[1].toInt(), next[w]);
        ++next[w];
    }
}

namespace {

// Notes, for every time a log's text area is drawn, how many lines the log
// held by then.
class DrawWatch : public QObject {
public:
    DrawWatch(QAbstractScrollArea &log, std::function<qsizetype()> count) : count_(std::move(count))
    {
        log.viewport()->installEventFilter(this);
    }
    qsizetype linesAtLastDraw = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            linesAtLastDraw = count_();
        return false;
    }

private:
    std::function<qsizetype()> count_;
};

}  // namespace

void TestDisplay::floodedLogIsDrawnAfterItsLastLine_data()
{
    QTest::addColumn<bool>("received");
    QTest::newRow("status log") << false;
    QTest::newRow("received-text log") << true;
}

void TestDisplay::floodedLogIsDrawnAfterItsLastLine()
{
    // A log is drawn at most once a frame while lines pour in; once they
    // stop it is drawn again with all of them, scrolled to the last, and
    // takes updates as before.
    QFETCH(bool, received);
    Targets t;
    LogView &log = received ? t.recv : t.status;
    log.resize(300, 200);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    const auto held = [&]() -> qsizetype { return log.lineCount(); };
    DrawWatch watch(log, held);
    constexpr int count = 3000;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            const std::string line = text::Format("line %d", i);
            if (received)
                display::AppendLine(RecvMemo, line);
            else
                display::AppendLine(StatusMemo, line);
        }
        finished = true;
    });
    QVERIFY(waitFor([&] { return finished.load(); }, 60000));
    worker.join();
    QCOMPARE(held(), count);
    QVERIFY(waitFor([&] { return watch.linesAtLastDraw == count; }, 5000));
    QVERIFY(log.updatesEnabled());
    QCOMPARE(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum());
    const QStringList all = received ? lines(&t.recv) : lines(&t.status);
    QCOMPARE(all.last(), QString("line %1").arg(count - 1));
}

void TestDisplay::floodLeavesTheWindowItsTurn()
{
    // Callers that always have a line waiting keep the window's thread
    // serving; its timers, input and drawing must still get their turn while
    // the flood goes on.
    Targets t;
    constexpr int threads = 32;
    std::atomic<bool> stop{false};
    std::atomic<int> ended{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!stop && std::chrono::steady_clock::now() < until)
                display::AppendLine(RecvMemo, "line");
            ++ended;
        });
    QVERIFY(waitFor([&] { return t.recv.lineCount() > 0; }));
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(1);
    QVERIFY(waitFor([&] { return ticks >= 20; }));
    const bool duringFlood = ended == 0;
    stop = true;
    QVERIFY(waitFor([&] { return ended == threads; }));
    for (auto &w : workers)
        w.join();
    QVERIFY(duringFlood);
}

void TestDisplay::workerGetsResultsInItsOwnOrder()
{
    Targets t;
    display::AppendEntry("3");
    auto result = std::async(std::launch::async, [] {
        display::AppendEntry("8");
        const int found = display::FindEntry("8");
        display::SetSelectedPosition(found);
        const int selected = display::SelectedPosition();
        const std::string text = display::EntryText(selected);
        const int removed = display::RemoveEntry("8");
        return std::tuple{found, selected, text, removed, display::FindEntry("8")};
    });
    QVERIFY(waitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    QCOMPARE(result.get(), (std::tuple{1, 1, std::string("8"), 1, -1}));
    QCOMPARE(t.combo.count(), 1);
}

void TestDisplay::workerOperationAfterClosingReturnsAtOnce()
{
    Targets t;
    display::AppendEntry("3");
    // The window's thread does not run its event loop here: a worker whose
    // operation got queued before closing began must still be released.
    auto queuedBefore = std::async(std::launch::async, [] { display::AppendLine(StatusMemo, "late"); });
    display::BeginClosing();
    QVERIFY(queuedBefore.wait_for(std::chrono::seconds(10)) == std::future_status::ready);

    auto after = std::async(std::launch::async, [] {
        display::AppendLine(StatusMemo, "later");
        display::AppendEntry("9");
        return display::FindEntry("3");
    });
    QVERIFY(after.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QCOMPARE(after.get(), -1);
    QCoreApplication::processEvents();
    QCOMPARE(lines(&t.status), QStringList());
    QCOMPARE(t.combo.count(), 1);
}

namespace {

// Whether `f` has its result, serving the window's thread meanwhile.
template <class T>
bool ready(const std::future<T> &f, int ms = 10000)
{
    return waitFor([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, ms);
}

}  // namespace

void TestDisplay::runnerKeepsEachCallersOrder()
{
    Targets t;
    constexpr int threads = 6;
    constexpr int perThread = 2000;
    const std::thread::id window = std::this_thread::get_id();
    // Touched only on the window's thread, so unguarded on purpose: a
    // sanitizer build sees any operation that runs elsewhere.
    std::vector<int> next(threads, 0);
    int outOfOrder = 0;
    int elsewhere = 0;
    std::vector<std::future<void>> workers;
    for (int w = 0; w < threads; ++w)
        workers.push_back(std::async(std::launch::async, [&, w] {
            for (int i = 0; i < perThread; ++i)
                display::RunOnWindowThread([&, w, i] {
                    elsewhere += std::this_thread::get_id() != window;
                    outOfOrder += next[w] != i;
                    next[w] = i + 1;
                });
        }));
    for (auto &w : workers)
        QVERIFY(ready(w, 60000));
    QCOMPARE(elsewhere, 0);
    QCOMPARE(outOfOrder, 0);
    QCOMPARE(next, std::vector<int>(threads, perThread));
}

void TestDisplay::operationOnTheWindowThreadRunsAtOnce()
{
    Targets t;
    bool ran = false;
    QVERIFY(display::RunOnWindowThread([&] { ran = true; }));
    QVERIFY(ran);  // no turn of the event loop in between

    // A worker's operation that hands over another one: the inner one runs
    // at once on the window's thread instead of waiting behind the outer.
    auto nested = std::async(std::launch::async, [] {
        int inner = 0;
        display::RunOnWindowThread([&] {
            display::RunOnWindowThread([&] { inner = 1; });
            inner *= 2;
        });
        return inner;
    });
    QVERIFY(ready(nested));
    QCOMPARE(nested.get(), 2);
}

void TestDisplay::whatAnOperationThrowsReachesItsCaller()
{
    Targets t;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, display::RunOnWindowThread([] { throw std::runtime_error("here"); }));

    auto worker = std::async(std::launch::async, [] {
        std::string caught;
        try {
            display::RunOnWindowThread([] { throw std::runtime_error("from the window"); });
        } catch (const std::runtime_error &e) {
            caught = e.what();
        }
        // The window's thread goes on serving after a failure.
        int after = 0;
        display::RunOnWindowThread([&] { after = 1; });
        return std::pair{caught, after};
    });
    QVERIFY(ready(worker));
    QCOMPARE(worker.get(), (std::pair{std::string("from the window"), 1}));
}

void TestDisplay::closingReleasesEveryWaiterAndDropsLaterOperations()
{
    Targets t;
    constexpr int threads = 4;
    // The window's thread does not turn its event loop until closing has
    // begun: every caller is then queued and waiting.
    std::atomic<int> ran{0};
    std::vector<std::future<bool>> waiting;
    for (int w = 0; w < threads; ++w)
        waiting.push_back(std::async(std::launch::async, [&] { return display::RunOnWindowThread([&] { ++ran; }); }));
    QDeadlineTimer deadline(10000);
    while (display::WaitingCallers() < threads && !deadline.hasExpired())
        std::this_thread::yield();
    QCOMPARE(display::WaitingCallers(), threads);
    display::BeginClosing();
    for (auto &w : waiting) {
        QVERIFY(w.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        QCOMPARE(w.get(), false);
    }

    auto later = std::async(std::launch::async, [&] { return display::RunOnWindowThread([&] { ++ran; }); });
    QVERIFY(later.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QCOMPARE(later.get(), false);
    QCOMPARE(display::RunOnWindowThread([&] { ++ran; }), false);  // on the window's thread too
    QCoreApplication::processEvents();
    QCOMPARE(ran.load(), 0);
    QCOMPARE(display::WaitingCallers(), 0);
}

namespace {

// Callers that each hand over one operation taking `ms` of the window's
// thread, all queued before the event loop turns; `run(i)` is told the
// caller's place when its operation runs.
struct SlowCallers {
    SlowCallers(int count, int ms, std::function<void(int)> run) : run_(std::move(run))
    {
        for (int i = 0; i < count; ++i)
            results.push_back(std::async(std::launch::async, [this, i, ms] {
                return display::RunOnWindowThread([this, i, ms] {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
                    while (std::chrono::steady_clock::now() < until) {
                    }
                    run_(i);
                });
            }));
        QDeadlineTimer deadline(10000);
        while (display::WaitingCallers() < count && !deadline.hasExpired())
            std::this_thread::yield();
    }
    std::function<void(int)> run_;
    std::vector<std::future<bool>> results;
};

}  // namespace

void TestDisplay::longRoundLeavesTheRestToTheNextTurn()
{
    // Twelve operations of 4 ms waiting at once: were they run in one round,
    // the window would not turn for 48 ms.
    Targets t;
    int turns = 0;
    QTimer everyTurn;
    connect(&everyTurn, &QTimer::timeout, this, [&] { ++turns; });
    everyTurn.start(0);
    std::vector<int> turnOf;  // window's thread only
    SlowCallers callers(12, 4, [&](int) { turnOf.push_back(turns); });
    QCOMPARE(display::WaitingCallers(), 12);
    for (auto &r : callers.results) {
        QVERIFY(ready(r));
        QVERIFY(r.get());
    }
    QCOMPARE(turnOf.size(), size_t(12));
    QVERIFY(std::is_sorted(turnOf.begin(), turnOf.end()));
    QVERIFY(turnOf.back() - turnOf.front() >= 3);  // 48 ms in rounds of 10 ms or so
}

void TestDisplay::closingReleasesWhatARoundLeftOver()
{
    // One turn of the event loop runs a round's time of them; the closing
    // that comes then releases the rest unrun.
    Targets t;
    std::atomic<int> ran{0};
    SlowCallers callers(12, 4, [&](int) { ++ran; });
    QCOMPARE(display::WaitingCallers(), 12);
    QVERIFY(waitFor([&] { return ran > 0; }));
    display::BeginClosing();
    int released = 0;
    for (auto &r : callers.results) {
        QVERIFY(r.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        released += !r.get();
    }
    QVERIFY(ran < 12);
    QCOMPARE(released, 12 - ran);
    QCOMPARE(display::WaitingCallers(), 0);
}

void TestDisplay::roundEndRunsOnceBeforeItsCallersReturn()
{
    Targets t;
    constexpr int threads = 6;
    constexpr int perThread = 100;
    // What operations have asked for (window's thread only), and what the
    // round's end has done of it (read by the callers once released).
    std::vector<int> asked(threads, 0);
    std::vector<std::atomic<int>> finished(threads);
    std::atomic<int> returned{0};
    int ends = 0;
    int operations = 0;
    int operationsAtLastEnd = 0;
    int endsOfNothing = 0;  // an end run twice in a round, say
    const auto finish = [&] {
        ++ends;
        endsOfNothing += operations == operationsAtLastEnd;
        operationsAtLastEnd = operations;
        // A caller released too early gets the time to return and look
        // before the end has done its work.
        const int before = returned;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (returned == before && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        for (int w = 0; w < threads; ++w)
            finished[w] = asked[w];
    };
    std::vector<std::future<int>> workers;
    for (int w = 0; w < threads; ++w)
        workers.push_back(std::async(std::launch::async, [&, w] {
            int early = 0;
            for (int i = 1; i <= perThread; ++i) {
                display::RunOnWindowThread([&] {
                    ++operations;
                    asked[w] = i;
                    display::AtRoundEnd(finish);
                    display::AtRoundEnd(finish);  // asked twice, runs once
                });
                early += finished[w] != i;  // released before the round's end
                ++returned;
            }
            return early;
        }));
    for (auto &w : workers) {
        QVERIFY(ready(w, 60000));
        QCOMPARE(w.get(), 0);
    }
    QVERIFY(ends >= 1);
    QCOMPARE(endsOfNothing, 0);

    // Outside a round, the end runs at once.
    const int before = ends;
    display::AtRoundEnd(finish);
    QCOMPARE(ends, before + 1);
}

void TestDisplay::statusLinesThatCannotGoInFailForEachCaller()
{
    // Every caller whose line cannot go in hears of it, and the lines are
    // not tried again with later ones.
    Targets t;
    display::AppendLine(StatusMemo, "before");
    setFailing(t.status, true);
    constexpr int threads = 4;
    std::vector<std::future<bool>> workers;
    for (int w = 0; w < threads; ++w)
        workers.push_back(std::async(std::launch::async, [w] {
            try {
                display::AppendLine(StatusMemo, text::Format("lost %d", w));
            } catch (const std::bad_alloc &) {
                return true;
            }
            return false;
        }));
    for (auto &w : workers) {
        QVERIFY(ready(w));
        QVERIFY(w.get());
    }
    setFailing(t.status, false);
    auto after = std::async(std::launch::async, [] { display::AppendLine(StatusMemo, "after"); });
    QVERIFY(ready(after));
    // A failing log has the line stored already; what counts is that none
    // of it goes in a second time with the next line.
    const QStringList all = lines(&t.status);
    QCOMPARE(all.first(), QString("before"));
    QCOMPARE(all.last(), QString("after"));
    for (int w = 0; w < threads; ++w)
        QVERIFY(all.count(QString("lost %1").arg(w)) <= 1);
}

void TestDisplay::windowThreadIsTheOneBound()
{
    Targets t;
    QVERIFY(display::OnWindowThread());
    auto worker = std::async(std::launch::async, [] {
        bool inOperation = false;
        display::RunOnWindowThread([&] { inOperation = display::OnWindowThread(); });
        return std::pair{display::OnWindowThread(), inOperation};
    });
    QVERIFY(ready(worker));
    QCOMPARE(worker.get(), (std::pair{false, true}));
}

namespace {

// The argument that makes this program the child of
// windowThreadCallFromAWorkerEndsTheProgram(), followed by the call to make.
constexpr const char *offThreadChild = "--window-thread-call-from-a-worker";

// The child: binds the targets here, then makes the named window's-thread
// call from a worker; 0 when nothing stopped it.
int runOffThreadChild(int argc, char **argv, const char *call)
{
    QApplication app(argc, argv);
    Targets t;
    TimeSlices slices([] { return TimeSlices::Step::done; }, nullptr);
    const std::string which = call;
    std::thread([&] {
        if (which == "BeginClosing")
            display::BeginClosing();
        else if (which == "AtRoundEnd")
            display::AtRoundEnd([] {});
        else if (which == "LogView::appendLine")
            t.status.appendLine("from a worker");
        else if (which == "TimeSlices::start")
            slices.start();
    }).join();
    return 0;
}

}  // namespace

void TestDisplay::windowThreadCallFromAWorkerEndsTheProgram_data()
{
    QTest::addColumn<QString>("call");
    for (const char *call : {"BeginClosing", "AtRoundEnd", "LogView::appendLine", "TimeSlices::start"})
        QTest::newRow(call) << QString(call);
}

void TestDisplay::windowThreadCallFromAWorkerEndsTheProgram()
{
#ifndef LINESERVER_THREAD_CHECKS
    QSKIP("the window-thread checks are built in Debug and sanitizer builds only");
#endif
    QFETCH(QString, call);
    const QByteArray name = call.toLatin1();
    const support::ChildEnd end = support::RunSelf({offThreadChild, name.constData()}, 60000);
    QVERIFY2(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGABRT,
             qPrintable(QString("wait status %1: %2").arg(end.status).arg(QString::fromStdString(end.errors))));
    QVERIFY2(end.errors.find(name.toStdString()) != std::string::npos &&
                 end.errors.find("off the window's thread") != std::string::npos,
             end.errors.c_str());
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], offThreadChild) == 0)
        return runOffThreadChild(argc, argv, argv[2]);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDisplay test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_display.moc"
