#include "scenarios.h"

#include "clients.h"
#include "common.h"
#include "display.h"
#include "format.h"
#include "logview.h"
#include "net.h"
#include "showntext.h"
#include "Unit1.h"

#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace bench {
namespace {

// Runs the window's event loop until `done()` holds or `ms` pass. The check
// is cheap and runs every millisecond; between checks every display
// operation is served the moment it is posted, as in the running program.
template <class Predicate>
bool waitUntil(Predicate done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Lines in a log: its blocks, but an empty document holds none.
long lineCount(const QPlainTextEdit *log)
{
    const QTextDocument *doc = log->document();
    return doc->isEmpty() ? 0 : doc->blockCount();
}

long lineCount(const LogView *log)
{
    return long(log->lineCount());
}

// Line `i` of a log as it shows it, in UTF-8.
std::string lineText(const LogView *log, long i)
{
    return text::ShownText(log->line(qsizetype(i))).toStdString();
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Starts listening as the operator does: port 0 in the port field (the
// system picks a free port), then the start button. Returns the port, or -1.
int startListening(TForm1 &form)
{
    form.Edit1->setText(QStringLiteral("0"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const QByteArray last = form.Memo3->document()->lastBlock().text().toUtf8();
    int fd = -1;
    if (std::sscanf(last.constData(), "listen socket %d is made.", &fd) != 1)
        return -1;
    // Dual-stack, or IPv4 on a system without IPv6.
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return -1;
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
}

// Checks the received-text log: every line "%4d : " and a client's line,
// whole, once and in its client's order, one socket number per client.
std::string checkReceived(const LogView *log, int clients, int linesEach)
{
    OrderCheck order(clients, linesEach);
    std::vector<int> socketOf(size_t(clients), -1);
    long badPrefix = 0, otherSocket = 0;
    for (long i = 0, n = lineCount(log); i < n; ++i) {
        const std::string line = lineText(log, i);
        const size_t colon = line.find(" : ");
        int socket = -1;
        if (colon == std::string::npos || std::sscanf(line.c_str(), "%d", &socket) != 1 ||
            line.substr(0, colon) != text::Format("%4d", socket)) {
            ++badPrefix;
            continue;
        }
        const std::string_view text = std::string_view(line).substr(colon + 3);
        order.line(text);
        int client = -1, seq = -1;
        if (parsePayload(text, client, seq) && client < clients) {
            int &known = socketOf[size_t(client)];
            otherSocket += known != -1 && known != socket;
            known = socket;
        }
    }
    if (order.complete() && badPrefix == 0 && otherSocket == 0)
        return "ok";
    return order.summary() + ", " + std::to_string(badPrefix) + " without their socket number, " +
           std::to_string(otherSocket) + " under another socket than their client's";
}

// Checks the status log: every connection accepted is closed once, but for
// socket `stillOpen`, and `closedExpected` closings in all.
std::string checkClosed(const QPlainTextEdit *log, int closedExpected, int stillOpen = -1)
{
    std::map<int, int> open;  // comm socket lines less closed lines, per socket number
    int closed = 0;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next()) {
        const QByteArray line = b.text().toUtf8();
        int s = -1;
        if (std::sscanf(line.constData(), "comm socket no=%d", &s) == 1)
            ++open[s];
        else if (std::sscanf(line.constData(), "connection of socket %d is closed", &s) == 1) {
            --open[s];
            ++closed;
        }
    }
    int unbalanced = 0;
    for (const auto &[s, n] : open)
        unbalanced += n != (s == stillOpen ? 1 : 0);
    if (closed == closedExpected && unbalanced == 0)
        return "ok";
    return std::to_string(closed) + " of " + std::to_string(closedExpected) + " closings logged, " +
           std::to_string(unbalanced) + " sockets not closed once";
}

// Posts a key press into the window's event queue, as the platform does with
// a real one, so that it waits its turn behind the window's other work. Safe
// from any thread.
void postKey(QWidget *to, int key, const QString &text)
{
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
}

void postEnter(QWidget *to)
{
    postKey(to, Qt::Key_Return, QStringLiteral("\r"));
}

// The operator of the responsiveness scenario. A thread of its own presses
// keys every 50 ms: it types "op K" into the send box and presses Enter,
// posting the key events into the window's event queue as the platform
// does with real key presses, so that a press waits its turn behind the
// display's work as a real one would. The connection it sends to is read
// by another thread, which notes when each line arrives.
class Operator : public QObject {
public:
    Operator(TForm1 &form, int targetSocket) : form_(form), target_(targetSocket)
    {
        // Installed after the window's own filter, so it sees the key first.
        form_.Memo2->installEventFilter(this);
        // A key event names the keyboard it came from; the offscreen platform
        // has none until asked, and it must be made here, on the window's thread.
        QInputDevice::primaryKeyboard();
        receiver_ = std::thread([this] { receive(); });
    }
    ~Operator() override
    {
        stop();
        form_.Memo2->removeEventFilter(this);
    }

    void start()
    {
        presser_ = std::thread([this] { press(); });
    }
    // Stops pressing; waits up to `ms` for the lines sent to arrive.
    void stop(int ms = 0)
    {
        stopping_ = true;
        if (presser_.joinable())
            presser_.join();
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (received_.size() >= delivered_.size())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::shutdown(target_, SHUT_RDWR);
        if (receiver_.joinable())
            receiver_.join();
    }
    size_t delivered() const { return delivered_.size(); }  // window's thread only

    // Milliseconds from each press (posted, delivered) to its line's arrival.
    void print()
    {
        std::lock_guard lock(mutex_);
        for (const auto &[k, arrived] : received_) {
            if (k < posted_.size())
                printResult("op_ms", double(arrived - posted_[k]) / 1e6);
            if (k < delivered_.size())
                printResult("op_delivered_ms", double(arrived - delivered_[k]) / 1e6);
        }
        printResult("op_pressed", double(posted_.size()));
        printResult("op_arrived", double(received_.size()));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return)
            delivered_.push_back(nowNs());
        return false;
    }

private:
    void press()
    {
        const auto begin = Clock::now();
        for (size_t k = 0; !stopping_ && k < 2400; ++k) {  // at most 2 minutes
            std::this_thread::sleep_until(begin + k * std::chrono::milliseconds(50));
            if (stopping_)
                break;
            const std::string text = "op " + std::to_string(k);
            for (char c : text) {
                const int key = c == ' ' ? int(Qt::Key_Space) : c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : Qt::Key_A + (c - 'a');
                postKey(form_.Memo2, key, QString(QChar(c)));
            }
            {
                std::lock_guard lock(mutex_);
                posted_.push_back(nowNs());
            }
            postEnter(form_.Memo2);
        }
    }

    void receive()
    {
        std::string pending;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(target_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            const std::int64_t at = nowNs();
            pending.append(chunk, size_t(n));
            size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                size_t k = 0;
                if (std::sscanf(pending.c_str(), "op %zu", &k) == 1) {
                    std::lock_guard lock(mutex_);
                    received_[k] = at;
                }
                pending.erase(0, end + 2);
            }
        }
    }

    TForm1 &form_;
    const int target_;
    std::atomic<bool> stopping_{false};
    std::thread presser_, receiver_;
    std::mutex mutex_;
    std::vector<std::int64_t> posted_;     // guarded by mutex_
    std::map<size_t, std::int64_t> received_;  // guarded by mutex_
    std::vector<std::int64_t> delivered_;  // window's thread only
};

// The intake of a log's first and last 10,000 lines: wall time, and the
// window thread's own processor time, which is what taking them in cost it.
// Told the log's line count as it grows, it notes the moments the count
// passes 1 and 10,000, and the last 10,000 before `total`.
class Spans {
public:
    explicit Spans(long total)
        : marks_{1, std::min(spanLines, total), total - std::min(spanLines, total), total}
    {
    }
    void note(long lines)
    {
        for (; next_ < 4 && lines >= marks_[next_]; ++next_) {
            wall_[next_] = Clock::now();
            cpu_[next_] = threadCpuSeconds();
        }
    }
    void print() const
    {
        if (next_ < 4)
            return;
        printResult("first_span_s", std::chrono::duration<double>(wall_[1] - wall_[0]).count());
        printResult("last_span_s", std::chrono::duration<double>(wall_[3] - wall_[2]).count());
        printResult("first_span_cpu_s", cpu_[1] - cpu_[0]);
        printResult("last_span_cpu_s", cpu_[3] - cpu_[2]);
    }

private:
    static constexpr long spanLines = 10000;
    long marks_[4];
    Clock::time_point wall_[4];
    double cpu_[4] = {};
    int next_ = 0;
};

// Scenarios 1, 2 and 4: `clients` clients each send `linesEach` lines and
// close, until every line is in the received-text log and every closing in
// the status log. With `withOperator`, the operator sends a line every 50 ms
// meanwhile; with `trackLog`, the log's intake of its first and last 10,000
// lines is timed (to the millisecond: the count is looked at as often).
int flood(TForm1 &form, int clients, int linesEach, bool withOperator, bool trackLog)
{
    resetPeakRss();
    const long rssBefore = rssKiB();
    const int port = startListening(form);
    if (port == -1) {
        printResult("check", "could not listen");
        return 1;
    }

    int target = -1, targetSocket = -1;
    std::unique_ptr<Operator> op;
    if (withOperator) {
        target = connectLoopback(port);
        if (target == -1 || !waitUntil([&] { return form.ComboBox1->count() == 1; }, 20000)) {
            printResult("check", "the operator's client was not accepted");
            return 1;
        }
        form.ComboBox1->setCurrentIndex(0);
        targetSocket = form.ComboBox1->itemText(0).toInt();
        op = std::make_unique<Operator>(form, target);
    }

    const long total = long(clients) * linesEach;
    Spans spans(total);

    Flood clientsFlood(port, clients, linesEach);
    clientsFlood.waitReady();
    const long statusBefore = lineCount(form.Memo3);
    const auto begin = Clock::now();
    clientsFlood.go();
    if (op)
        op->start();
    // The status log gains three lines per connection accepted, one per
    // closing, and one per line the operator sends.
    const auto closings = [&] {
        return lineCount(form.Memo3) - statusBefore - 3L * clients - long(op ? op->delivered() : 0);
    };
    const bool done = waitUntil(
        [&] {
            const long shown = lineCount(RecvMemo);
            if (trackLog)
                spans.note(shown);
            return shown >= total && closings() >= clients;
        },
        600000);
    const double seconds = secondsSince(begin);
    const long peak = peakRssKiB();
    if (op)
        op->stop(2000);
    clientsFlood.join();

    printResult("seconds", seconds);
    printResult("lines_per_s", double(total) / seconds);
    printResult("rss_before_kib", double(rssBefore));
    printResult("peak_rss_kib", double(peak));
    if (trackLog)
        spans.print();
    if (op)
        op->print();

    std::string check = done ? "ok" : "timed out after " + std::to_string(lineCount(RecvMemo)) + " lines";
    if (clientsFlood.failures())
        check = std::to_string(clientsFlood.failures()) + " clients failed to send";
    if (check == "ok")
        check = checkReceived(RecvMemo, clients, linesEach);
    if (check == "ok")
        check = checkClosed(form.Memo3, clients, targetSocket);
    printResult("check", check);
    if (target != -1)
        ::close(target);
    return 0;
}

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

// Scenario 6: the operator has pasted a 9,000-byte line into the send box,
// put the caret at its start and chosen a client whose receive buffer is
// 4 KB and which reads nothing; then presses Enter `presses` times. A thread
// of its own posts each press 5 ms after the window has taken the last one,
// or gives up after 30 s and lets the client read. Then the client reads all:
// every line whole. With `reads`, the client reads all along (the reference).
int stalledClient(TForm1 &form, int presses, bool reads)
{
    const int port = startListening(form);
    const int client = port == -1 ? -1 : connectLoopback(port, 10000, 4096);
    if (client == -1 || !waitUntil([&] { return form.ComboBox1->count() == 1; }, 20000)) {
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
            const ssize_t n = ::recv(client, chunk.data(), chunk.size(), 0);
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
            const auto deadline = Clock::now() + std::chrono::seconds(30);
            while (watch.handled <= k && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (watch.handled <= k) {
                letRead();  // the window is held: only the client can free it
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pressing = false;
    });
    waitUntil([&] { return !pressing && watch.handled == postedCount; }, 600000);
    watch.measuring = false;
    const double seconds = secondsSince(begin);
    const double cpu = threadCpuSeconds() - cpuBefore;
    presser.join();
    letRead();
    const bool all = waitUntil([&] { return receivedBytes >= expected; }, 120000);
    ::shutdown(client, SHUT_RDWR);
    reader.join();
    ::close(client);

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

// Scenario 3: `clients` connections made at once by another process and held,
// then all closed.
int scale(TForm1 &form, int clients)
{
    const int port = startListening(form);
    if (port == -1) {
        printResult("check", "could not listen");
        return 1;
    }
    const long rssBefore = rssKiB();
    Child holder({selfPath(), "--hold", std::to_string(port), std::to_string(clients), "240"});
    std::string line;
    if (!holder.readLine(line, 30000) || line != "ready") {
        printResult("check", "the client process did not start");
        return 1;
    }
    const auto begin = Clock::now();
    holder.writeLine("go");
    const bool accepted = waitUntil([&] { return form.ComboBox1->count() >= clients || holder.ended(); }, 300000);
    const double acceptSeconds = secondsSince(begin);
    holder.readLine(line, 30000);  // "connected ..."
    printResult("holder", line);
    // Let the last threads settle into their receive before the count.
    waitUntil([] { return false; }, 500);
    const long rssHeld = rssKiB();
    const int listed = form.ComboBox1->count();

    const auto closing = Clock::now();
    holder.writeLine("close");
    const bool emptied = waitUntil([&] { return form.ComboBox1->count() == 0; }, 120000);
    const double emptySeconds = secondsSince(closing);
    holder.readLine(line, 10000);

    printResult("accept_s", acceptSeconds);
    printResult("rss_before_kib", double(rssBefore));
    printResult("rss_held_kib", double(rssHeld));
    printResult("per_connection_kib", double(rssHeld - rssBefore) / clients);
    printResult("empty_s", emptySeconds);
    std::string check = "ok";
    if (!accepted || listed != clients)
        check = std::to_string(listed) + " of " + std::to_string(clients) + " in the socket list";
    else if (!emptied)
        check = std::to_string(form.ComboBox1->count()) + " left in the socket list";
    else
        check = checkClosed(form.Memo3, clients);
    printResult("check", check);
    return 0;
}

// ---- the log alone, beside QPlainTextEdit --------------------------------------

// A log as the received-text log was before it became a view of our own: a
// QPlainTextEdit in Memo1's place, with its font and settings and no undo
// history, shown in its stead. The window owns it.
QPlainTextEdit *formerLog(TForm1 &form)
{
    auto *log = new QPlainTextEdit(&form);
    log->setGeometry(form.Memo1->geometry());
    log->setFont(form.Memo1->font());
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log->setReadOnly(true);
    log->document()->setUndoRedoEnabled(false);
    form.Memo1->hide();
    log->show();
    return log;
}

// Lines first..first+count-1 of one client as its connection thread puts
// them in the log.
void clientLines(std::vector<std::string> &out, long first, long count)
{
    out.clear();
    for (long k = first; k < first + count; ++k)
        out.push_back(text::Format("%4d : %s", 7, payload(0, int(k)).c_str()));
}

struct Cost {
    double wall = 0, cpu = 0;  // seconds; cpu: the window thread's own
};

struct FillCost {
    Cost all, first, last;  // every line; the first and the last 10,000
};

// How often the window's thread turns to its event loop while it serves one
// client (the display gives it a turn at least every 2 ms).
constexpr auto turnEvery = std::chrono::milliseconds(2);

// Appends `count` lines to `log` on the window's thread, one an append as
// one client's lines come, with a turn of the event loop every 2 ms. The
// lines are made beforehand, 10,000 at a time, outside the figures.
template <class Log>
FillCost fill(Log *log, long count)
{
    constexpr long chunkLines = 10000;
    FillCost cost;
    std::vector<std::string> chunk;
    auto turn = Clock::now();
    for (long at = 0; at < count; at += chunkLines) {
        clientLines(chunk, at, std::min(chunkLines, count - at));
        const auto wall = Clock::now();
        const double cpu = threadCpuSeconds();
        for (const std::string &line : chunk) {
            display::AppendLine(log, line);
            if (Clock::now() - turn >= turnEvery) {
                QCoreApplication::processEvents();
                turn = Clock::now();
            }
        }
        const Cost c{secondsSince(wall), threadCpuSeconds() - cpu};
        cost.all.wall += c.wall;
        cost.all.cpu += c.cpu;
        if (at == 0)
            cost.first = c;
        cost.last = c;
    }
    return cost;
}

// Times every frame of a window: from the start of its update request
// (drawing what changed, then handing the picture to the platform) to its
// end.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget &window) : window_(window) { window_.installEventFilter(this); }
    ~FrameWatch() override { window_.removeEventFilter(this); }

    std::vector<double> ms, cpuMs;  // each frame's length, and the window thread's own time in it
    Clock::time_point lastEnd;     // of the latest frame

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || inside_)
            return false;
        inside_ = true;
        const auto begin = Clock::now();
        const double cpu = threadCpuSeconds();
        watched->event(event);
        cpuMs.push_back((threadCpuSeconds() - cpu) * 1e3);
        lastEnd = Clock::now();
        inside_ = false;
        ms.push_back(std::chrono::duration<double, std::milli>(lastEnd - begin).count());
        return true;  // handled just now
    }

private:
    QWidget &window_;
    bool inside_ = false;
};

// Milliseconds from a key press on `log` until the end of the first frame
// after it; NaN when `done()` does not hold by then.
template <class Done>
double untilDrawn(QWidget *log, FrameWatch &frames, Qt::Key key, Qt::KeyboardModifiers modifiers, Done done)
{
    const auto pressed = Clock::now();
    QTest::keyClick(log, key, modifiers);
    if (!waitUntil([&] { return frames.lastEnd > pressed; }, 5000) || !done())
        return std::nan("");
    return std::chrono::duration<double, std::milli>(frames.lastEnd - pressed).count();
}

// Home then End (with `modifiers`), each until drawn, `times` times; prints
// the milliseconds of each.
void jumps(QAbstractScrollArea *log, Qt::KeyboardModifiers modifiers, FrameWatch &frames, int times)
{
    QScrollBar *bar = log->verticalScrollBar();
    for (int i = 0; i < times; ++i) {
        printResult("top_ms",
                    untilDrawn(log, frames, Qt::Key_Home, modifiers, [&] { return bar->value() == bar->minimum(); }));
        printResult("end_ms",
                    untilDrawn(log, frames, Qt::Key_End, modifiers, [&] { return bar->value() == bar->maximum(); }));
    }
}

// Ctrl+A, Ctrl+C, and the clipboard's text read back, as a paste would;
// prints the seconds that took and how many lines came.
void copyAll(QWidget *log)
{
    const auto begin = Clock::now();
    const double cpu = threadCpuSeconds();
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    printResult("copy_s", secondsSince(begin));
    printResult("copy_cpu_s", threadCpuSeconds() - cpu);
    printResult("copied_lines", copied.isEmpty() ? 0.0 : double(copied.count(QLatin1Char('\n')) + 1));
}

void printCost(const char *key, const Cost &cost, long lines)
{
    printResult(std::string(key) + "_cpu_us", cost.cpu * 1e6 / double(lines));
    printResult(std::string(key) + "_wall_us", cost.wall * 1e6 / double(lines));
}

// Lines keep coming at the end of the log for a second at a flood's pace,
// 100 every 2 ms, with the event loop running between. Returns how many.
template <class Log>
long keepComing(Log *log, long first)
{
    constexpr long perTurn = 100;
    const auto until = Clock::now() + std::chrono::seconds(1);
    std::vector<std::string> batch;
    long count = 0;
    for (; Clock::now() < until; count += perTurn) {
        clientLines(batch, first + count, perTurn);
        for (const std::string &line : batch)
            display::AppendLine(log, line);
        waitUntil([] { return false; }, 2);
    }
    return count;
}

// The log alone: the window's thread appends `lines` lines of one client to
// `log`, one an append, with no sockets or other threads; then, at the end
// of the log, frames while lines keep coming for a second, Ctrl+Home and
// Ctrl+End until drawn, and Ctrl+A, Ctrl+C. Prints the window thread's cost
// per line, the peak resident memory, and those times.
template <class Log>
int logAlone(TForm1 &form, Log *log, int lines)
{
    log->setFocus();
    resetPeakRss();
    const long rssBefore = rssKiB();
    const FillCost cost = fill(log, lines);
    printResult("peak_rss_kib", double(peakRssKiB()));
    printResult("rss_before_kib", double(rssBefore));
    printResult("seconds", cost.all.wall);
    printResult("lines_per_s", double(lines) / cost.all.wall);
    printCost("line", cost.all, lines);
    printCost("first_span", cost.first, std::min(10000, lines));
    printCost("last_span", cost.last, std::min(10000, lines));

    FrameWatch frames(form);
    const long more = keepComing(log, lines);
    waitUntil([] { return false; }, 100);  // the last frame
    for (size_t i = 0; i < frames.ms.size(); ++i) {
        printResult("frame_ms", frames.ms[i]);
        printResult("frame_cpu_ms", frames.cpuMs[i]);
    }
    // QPlainTextEdit, read-only, leaves Ctrl+Home and Ctrl+End to a text
    // cursor it does not show, and scrolls on Home and End instead.
    jumps(log, std::is_same_v<Log, QPlainTextEdit> ? Qt::NoModifier : Qt::ControlModifier, frames, 5);
    copyAll(log);
    const long total = lines + more;
    printResult("check", lineCount(log) == total ? "ok" : std::to_string(lineCount(log)) + " of " + std::to_string(total) + " lines in the log");
    printResult("total_lines", double(total));
    return 0;
}

// The bound the hand-off itself sets for one client: a thread hands `lines`
// lines to the window's thread one after another, each waiting until it is
// carried out, as a connection thread does, but to no log at all, so that
// only the hand-off is measured.
int handoffAlone(int lines)
{
    const std::string text = payload(0, 0);
    std::atomic<bool> finished{false};
    const double cpuBefore = threadCpuSeconds();
    const auto begin = Clock::now();
    std::thread worker([&] {
        for (int i = 0; i < lines; ++i)
            display::AppendLine(static_cast<LogView *>(nullptr), text::Format("%4d : %s", 7, text.c_str()));
        finished = true;
    });
    const bool done = waitUntil([&] { return finished.load(); }, 600000);
    const double seconds = secondsSince(begin);
    worker.join();
    printResult("seconds", seconds);
    printResult("lines_per_s", lines / seconds);
    printResult("window_cpu_us_per_line", (threadCpuSeconds() - cpuBefore) * 1e6 / lines);
    printResult("check", done ? "ok" : "timed out");
    return 0;
}

// What QPlainTextEdit keeps per line, without the rest of the program: the
// former log, hidden, takes `lines` lines, `perEdit` at a time, appended as
// the display appended a batch to it. Prints the resident memory it grew
// by, per line, and how many lines it laid out.
int layoutCost(TForm1 &form, int perEdit, int lines)
{
    QPlainTextEdit *log = formerLog(form);
    log->hide();
    const long before = rssKiB();
    std::vector<std::string> batch;
    for (int i = 0; i < lines; i += perEdit) {
        clientLines(batch, i, std::min(lines - i, perEdit));
        QStringList text;
        for (const std::string &line : batch)
            text += QString::fromStdString(line);
        QTextCursor cursor(log->document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(text.join(QLatin1Char('\n')));
        cursor.endEditBlock();
        QCoreApplication::processEvents();  // as the window does between batches
    }
    long laidOut = 0;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
        laidOut += b.layout() && b.layout()->lineCount() > 0;
    printResult("bytes_per_line", double(rssKiB() - before) * 1024 / lines);
    printResult("laid_out", double(laidOut));
    printResult("check", "ok");
    return 0;
}

}  // namespace

int runScenario(int argc, char **argv, const std::string &name, int clients, int lines)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    RunApplication(argc, argv, [&](TForm1 &form) {
        if (name == "startup") {
            // The window is shown: start-up's own moment, for the parent to
            // compare with what it sees from outside. Then idle until ended.
            printResult("shown_ns", double(nowNs()));
            QTimer::singleShot(60000, &form, &QWidget::close);
            return;
        }
        QTimer::singleShot(0, &form, [&] {
            if (name == "ingest" || name == "respond" || name == "log")
                status = flood(form, clients, lines, name == "respond", name == "log");
            else if (name == "layout")
                status = layoutCost(form, clients, lines);
            else if (name == "view")
                status = logAlone(form, RecvMemo, lines);
            else if (name == "text")
                status = logAlone(form, formerLog(form), lines);
            else if (name == "handoff")
                status = handoffAlone(lines);
            else if (name == "scale")
                status = scale(form, clients);
            else if (name == "stall" || name == "stall-reading")
                status = stalledClient(form, lines, name == "stall-reading");
            else
                status = 2;
            form.close();
        });
    });
    return status;
}

}  // namespace bench
