#include "windowthread.h"

#include "displaytesting.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <semaphore>
#include <sys/eventfd.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace display {
namespace {

// One operation handed over. It lives on the caller's stack while the caller
// waits on `done`; the window's thread runs it, notes what it threw, then
// releases the caller and touches it no more.
struct Handed {
    explicit Handed(OperationRef o) : op(o) {}
    OperationRef op;
    bool ran = false;
    std::exception_ptr failure;
    std::binary_semaphore done{0};
};

// A bell of our own rather than an event posted through the toolkit: a
// caller touches nothing of the toolkit, and everything the threads share
// passes through the runner's mutex and this descriptor, which
// ThreadSanitizer sees (the toolkit's own locks it cannot).
class Bell {
public:
    Bell() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Bell()
    {
        if (fd_ != -1)
            ::close(fd_);
    }
    Bell(const Bell &) = delete;
    Bell &operator=(const Bell &) = delete;
    int fd() const { return fd_; }
    void ring() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t rung = ::write(fd_, &one, sizeof one);
    }
    void hear() const
    {
        uint64_t rings;
        [[maybe_unused]] const ssize_t heard = ::read(fd_, &rings, sizeof rings);
    }

private:
    int fd_;
};

// The round being run: what the operations asked to run at its end, and
// whose callers wait for that. The window's thread's alone.
struct Round {
    bool running = false;
    Handed *current = nullptr;  // the operation being run
    std::vector<OperationRef> ends;
    // (index into `ends`, operation that asked): one operation's entries
    // are next to each other, as they are asked for while it runs.
    std::vector<std::pair<size_t, Handed *>> asked;
};

struct Runner {
    std::mutex mutex;
    std::vector<Handed *> waiting;
    // The window's thread will serve the queue without another ring: it has
    // been rung, or it is serving now.
    bool served = false;
    // Callers waiting for their operation, queued or being run.
    std::atomic<int> callers{0};
    // Read without the mutex by the window's thread between operations.
    std::atomic<bool> closing{false};
    bool attached = false;
    // Written under the mutex; OnWindowThread reads it without.
    std::atomic<std::thread::id> windowThread;
    // Made by the first attach, and watched on that thread.
    std::unique_ptr<Bell> bell;
    std::unique_ptr<QSocketNotifier> bellWatch;
    // The window's thread's alone: the round's operations, those from
    // `servingNext` on still to run.
    std::vector<Handed *> serving;
    size_t servingNext = 0;
    Round round;
};

// Never destroyed: worker threads may still hand over operations while the
// process exits, after static objects have gone; a runner destroyed under
// them would be a lock and a queue used after their end.
Runner &runner()
{
    static auto *r = new Runner;
    return *r;
}

// Runs what the round's operations asked for at its end, hands each caller
// that asked what it threw, and releases those callers.
void endRound(Round &round)
{
    for (size_t i = 0; i < round.ends.size(); ++i) {
        std::exception_ptr failure;
        try {
            round.ends[i]();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            for (auto &[end, h] : round.asked)
                if (end == i && !h->failure)
                    h->failure = failure;
    }
    for (size_t k = 0; k < round.asked.size(); ++k) {
        Handed *h = round.asked[k].second;
        if (k + 1 == round.asked.size() || round.asked[k + 1].second != h)
            h->done.release();  // its last entry: it is not looked at again
    }
    round.ends.clear();
    round.asked.clear();
}

// How long one round may run before it leaves the rest to the next: a
// hundred connections' batches at once would otherwise hold input, timers
// and drawing back for a tenth of a second.
constexpr auto roundTime = std::chrono::milliseconds(10);

// Runs the operations waiting at this moment, in order, for a round's time
// at most; those left over are the next round's first, before any that
// came meanwhile (each caller waits for its own, so one thread's operations
// keep their order). What one throws goes back to the thread that waits
// for it: it must neither unwind through the toolkit's loop nor leave the
// other callers waiting for ever.
void drain(Runner &r)
{
    std::vector<Handed *> &batch = r.serving;
    if (r.servingNext == batch.size()) {
        batch.clear();
        r.servingNext = 0;
        // Swapped with the queue, so that neither allocates once both have grown.
        std::lock_guard lock(r.mutex);
        batch.swap(r.waiting);
    }
    const auto until = std::chrono::steady_clock::now() + roundTime;
    const size_t first = r.servingNext;
    Round &round = r.round;
    round.running = true;
    while (r.servingNext < batch.size()) {
        // Once closing has begun the rest are released now, unrun.
        if (r.servingNext > first && !r.closing.load(std::memory_order_relaxed) &&
            std::chrono::steady_clock::now() >= until)
            break;
        Handed *h = batch[r.servingNext++];
        // An operation may itself begin the closing; the rest are dropped.
        if (!r.closing.load(std::memory_order_relaxed)) {
            h->ran = true;
            round.current = h;
            try {
                h->op();
            } catch (...) {
                h->failure = std::current_exception();
            }
            round.current = nullptr;
        }
        if (round.asked.empty() || round.asked.back().second != h)
            h->done.release();
    }
    round.running = false;
    // Even when closing began in this round: these finish operations that ran.
    endRound(round);
}

// Answers the bell: runs one round, and leaves what is left and what came
// meanwhile to the next turn of the event loop, so that input, timers and
// drawing take their turns between rounds. A connection hands over a batch
// of lines a round, so a wake-up a round costs next to nothing a line.
void serve()
{
    // The bell is watched on the first attach's thread: an attach from
    // another thread since would leave the rounds running there.
    LINESERVER_ASSERT_WINDOW_THREAD();
    Runner &r = runner();
    r.bell->hear();
    drain(r);
    std::lock_guard lock(r.mutex);
    if (r.waiting.empty() && r.servingNext == r.serving.size()) {
        r.served = false;
        return;
    }
    r.bell->ring();  // the event loop comes back for the rest
}

}  // namespace

void AttachWindowThread()
{
    Runner &r = runner();
    std::lock_guard lock(r.mutex);
    r.closing = false;
    r.windowThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    r.attached = true;
    if (!r.bell) {
        auto bell = std::make_unique<Bell>();
        if (bell->fd() == -1)
            return;  // no descriptor left: tried again at the next attach
        r.bellWatch = std::make_unique<QSocketNotifier>(bell->fd(), QSocketNotifier::Read);
        QObject::connect(r.bellWatch.get(), &QSocketNotifier::activated, [] { serve(); });
        r.bell = std::move(bell);
    }
}

bool RunOnWindowThread(OperationRef op)
{
    Runner &r = runner();
    std::unique_lock lock(r.mutex);
    // Closing is checked before anything of the toolkit is touched: at exit
    // the application object may already be gone.
    if (r.closing || !r.attached)
        return false;
    if (std::this_thread::get_id() == r.windowThread.load(std::memory_order_relaxed)) {
        lock.unlock();
        op();
        return true;
    }
    if (!r.bell)  // nothing would ever run it
        return false;
    Handed handed(op);
    r.waiting.push_back(&handed);
    r.callers.fetch_add(1);
    // Rung under the lock so that nothing rings once closing began.
    if (!r.served) {
        r.served = true;
        r.bell->ring();
    }
    lock.unlock();
    handed.done.acquire();
    r.callers.fetch_sub(1);
    if (handed.failure)
        std::rethrow_exception(handed.failure);
    return handed.ran;
}

void AtRoundEnd(OperationRef finish)
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    Round &round = runner().round;
    if (!round.running || !round.current) {
        finish();
        return;
    }
    size_t end = 0;
    while (end < round.ends.size() && !(round.ends[end] == finish))
        ++end;
    if (end == round.ends.size())
        round.ends.push_back(finish);
    const std::pair asking{end, round.current};
    if (round.asked.empty() || round.asked.back() != asking)
        round.asked.push_back(asking);
}

int WaitingCallers()
{
    return runner().callers.load();
}

void CloseWindowThread()
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    Runner &r = runner();
    std::vector<Handed *> dropped;
    {
        std::lock_guard lock(r.mutex);
        r.closing = true;
        dropped.swap(r.waiting);
        // A serve still to come finds the queue empty.
    }
    // Those a round left over; a round running now releases its own.
    if (!r.round.running)
        for (; r.servingNext < r.serving.size(); ++r.servingNext)
            dropped.push_back(r.serving[r.servingNext]);
    for (Handed *h : dropped)
        h->done.release();
}

bool OnWindowThread()
{
    const std::thread::id window = runner().windowThread.load(std::memory_order_relaxed);
    if (window != std::thread::id())
        return window == std::this_thread::get_id();
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

void CalledOffWindowThread(const char *function)
{
    qFatal("%s: called off the window's thread", function);
}

}  // namespace display
