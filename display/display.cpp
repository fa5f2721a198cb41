#include "display.h"

#include "logview.h"
#include "localtext.h"
#include "showntext.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <semaphore>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

QPlainTextEdit *StatusMemo = nullptr;
LogView *RecvMemo = nullptr;
QComboBox *SocketCombo = nullptr;

namespace display {
namespace {

enum class Kind { AppendLine, AppendEntry, FindEntry, DeleteEntry, EntryText, Selected, SetSelected, RemoveEntry };

// One display operation. It lives on the caller's stack while the caller
// waits on `done`; the window's thread fills in the result, then releases it.
struct Operation {
    explicit Operation(Kind k, std::string_view t = {}) : kind(k), text(t) {}
    Operation(QPlainTextEdit *l, std::string_view t) : kind(Kind::AppendLine), log(l), text(t) {}
    Operation(LogView *v, std::string_view t) : kind(Kind::AppendLine), view(v), text(t) {}

    Kind kind;
    QPlainTextEdit *log = nullptr;
    LogView *view = nullptr;
    std::string_view text;
    int position = -1;
    int result = -1;
    std::string textResult;
    std::exception_ptr failure;  // what carrying it out threw, for the caller
    std::binary_semaphore done{0};
};

struct Queue {
    std::mutex mutex;
    std::vector<Operation *> waiting;
    // Whether `waiting` holds anything: read without the mutex by the
    // window's thread while it looks out for the next operation.
    std::atomic<bool> queued{false};
    // The window's thread will serve the queue without another ring: it has
    // been rung, or it is serving now.
    bool drainPosted = false;
    // Callers waiting for their operation, queued or being carried out.
    std::atomic<int> callers{0};
    bool closing = false;
    QCoreApplication *app = nullptr;  // set by Bind, with the window's thread
    std::thread::id windowThread;
    // Rung by a worker whose operation waits for a drain; made by the first
    // Bind, and watched on that thread.
    int bell = -1;
    QSocketNotifier *bellWatch = nullptr;
};

// Lives for ever: worker threads may still call in while the process exits.
Queue &queue()
{
    static auto *q = new Queue;
    return *q;
}

// ---- the operations, on the window's thread ---------------------------------

// A log that takes lines faster than a screen shows frames is drawn once a
// frame, not after every batch: with few lines a batch, drawing the scrolled
// log costs far more than the lines themselves (one client's flood spent
// over half of the window's thread on it, some 400 µs a line). What the log
// holds, and in what order, does not change; only how often it is drawn.
constexpr int frameMs = 16;

void drawOncePerFrame(QPlainTextEdit *log)
{
    if (log->property("lineserverFrameHeld").toBool())
        return;  // the frame's end draws this batch too
    log->setProperty("lineserverFrameHeld", true);
    log->setUpdatesEnabled(false);
    QTimer::singleShot(frameMs, log, [log] {
        log->setProperty("lineserverFrameHeld", false);
        log->setUpdatesEnabled(true);  // draws everything the frame gathered
    });
}

void appendLines(QPlainTextEdit *log, const QString &lines)
{
    drawOncePerFrame(log);
    QScrollBar *bar = log->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QTextDocument *doc = log->document();
    QTextCursor cursor(doc);
    // One edit: the document tells its layout of the change once, and the
    // cursor does not lay out the last line to find its place on screen.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // An empty first line leaves the document empty, so remember that the log
    // already has a line rather than asking the document.
    if (!doc->isEmpty() || log->property("lineserverHasLine").toBool())
        cursor.insertBlock();
    cursor.insertText(lines);
    cursor.endEditBlock();
    log->setProperty("lineserverHasLine", true);
    if (atBottom)
        bar->setValue(bar->maximum());
}

void setSelection(QComboBox *combo, int position)
{
    combo->setCurrentIndex(position);
}

void execute(Operation &op)
{
    QComboBox *combo = SocketCombo;
    switch (op.kind) {
    case Kind::AppendLine:
        if (op.log)
            appendLines(op.log, text::ShownText(op.text));
        else if (op.view)
            op.view->appendLine(op.text);
        break;
    case Kind::AppendEntry:
        if (combo) {
            // A combo box selects the first entry added to an empty list by
            // itself; the socket list only selects what the operator chooses.
            const int before = combo->currentIndex();
            const QString typed = combo->currentText();
            combo->addItem(text::ShownText(op.text));
            if (before == -1 && combo->currentIndex() != -1) {
                setSelection(combo, -1);
                if (combo->isEditable())
                    combo->setEditText(typed);
            }
        }
        break;
    case Kind::FindEntry:
        op.result = combo ? combo->findText(text::ShownText(op.text), Qt::MatchFixedString | Qt::MatchCaseSensitive) : -1;
        break;
    case Kind::DeleteEntry:
        if (combo && op.position >= 0 && op.position < combo->count()) {
            if (combo->currentIndex() == op.position)
                setSelection(combo, -1);
            combo->removeItem(op.position);
        }
        break;
    case Kind::EntryText:
        if (combo && op.position >= 0 && op.position < combo->count())
            op.textResult = text::LocalText(combo->itemText(op.position));
        break;
    case Kind::Selected:
        op.result = combo ? combo->currentIndex() : -1;
        break;
    case Kind::SetSelected:
        if (combo)
            setSelection(combo, op.position < combo->count() ? op.position : -1);
        break;
    case Kind::RemoveEntry:
        if (!combo)
            break;
        op.result = combo->findText(text::ShownText(op.text), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (op.result != -1) {
            if (combo->currentIndex() == op.result)
                setSelection(combo, -1);
            combo->removeItem(op.result);
        }
        break;
    }
}

// A bell of our own rather than an event posted through the toolkit: a
// worker touches nothing of the toolkit, and everything the threads share
// passes through the queue's mutex and the descriptor, which
// ThreadSanitizer sees (the toolkit's own locks it cannot).
void ring(const Queue &q)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t rung = ::write(q.bell, &one, sizeof one);
}

// How long a thread looks out for the other side before it goes to sleep.
// Waking a sleeping thread costs tens of microseconds on a virtual machine,
// on each side, more than the window's work for one line.
constexpr std::chrono::microseconds lookOut{50};

// Whether `ready()` holds within `lookOut`. Between checks the thread gives
// up its processor: on a busy machine the thread it waits for may be the one
// waiting for that processor.
template <class Ready>
bool spinUntil(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + lookOut;
    do {
        if (ready())
            return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}

// Carries out every operation waiting at this moment, in order. Consecutive
// lines for one text box go in as one insertion: a flood of lines costs one
// layout pass per batch instead of one per line. The received-text log
// takes each line's bytes as they are, which costs no more.
void drain()
{
    std::vector<Operation *> batch;
    {
        Queue &q = queue();
        std::lock_guard lock(q.mutex);
        batch.swap(q.waiting);
        q.queued.store(false, std::memory_order_relaxed);
    }
    for (size_t i = 0; i < batch.size();) {
        Operation &first = *batch[i];
        size_t end = i + 1;
        if (first.kind == Kind::AppendLine && first.log)
            while (end < batch.size() && batch[end]->kind == Kind::AppendLine && batch[end]->log == first.log)
                ++end;
        // What an operation throws goes back to the thread that waits for
        // it; it must neither unwind through the toolkit's loop nor leave
        // the other callers waiting for ever.
        std::exception_ptr failure;
        try {
            if (end == i + 1) {
                execute(first);
            } else {
                QString lines = text::ShownText(first.text);
                for (size_t k = i + 1; k < end; ++k) {
                    lines += QLatin1Char('\n');
                    lines += text::ShownText(batch[k]->text);
                }
                appendLines(first.log, lines);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        for (size_t k = i; k < end; ++k) {
            batch[k]->failure = failure;
            batch[k]->done.release();
        }
        i = end;
    }
}

// The longest the window's thread serves the queue before it lets the rest
// of its event loop (input, timers, drawing) have a turn.
constexpr std::chrono::milliseconds serveAtMost{2};

// Answers the bell. A caller whose operation was just carried out usually
// brings its next one within microseconds (one client's lines come one at a
// time, each waiting for the last), so the window's thread looks out for it
// a moment before it goes back to its event loop, and callers meanwhile need
// not ring.
void serve()
{
    const auto giveBack = std::chrono::steady_clock::now() + serveAtMost;
    Queue &q = queue();
    for (;;) {
        drain();
        spinUntil([&] { return q.queued.load(std::memory_order_relaxed); });
        std::lock_guard lock(q.mutex);
        if (q.waiting.empty()) {
            q.drainPosted = false;
            return;
        }
        if (std::chrono::steady_clock::now() >= giveBack) {
            ring(q);  // the event loop comes back for the rest
            return;
        }
    }
}

void run(Operation &op)
{
    Queue &q = queue();
    std::unique_lock lock(q.mutex);
    // Closing is checked before anything of the toolkit is touched: at exit
    // the application object may already be gone.
    if (q.closing || !q.app)
        return;
    if (std::this_thread::get_id() == q.windowThread) {
        lock.unlock();
        execute(op);
        return;
    }
    if (q.bell == -1)  // nothing would ever carry it out
        return;
    q.waiting.push_back(&op);
    q.queued.store(true, std::memory_order_relaxed);
    const bool alone = q.callers.fetch_add(1) == 0;
    // Rung under the lock so that nothing rings once closing began.
    if (!q.drainPosted) {
        q.drainPosted = true;
        ring(q);
    }
    lock.unlock();
    // The operation of a caller that waits alone is carried out within
    // microseconds unless the window's thread is busy with other work;
    // looking out for that spares both threads a wake-up. Among several
    // callers, each sleeps at once: those looking out would take the
    // processors from the window's thread and from each other.
    if (!alone || !spinUntil([&] { return op.done.try_acquire(); }))
        op.done.acquire();
    q.callers.fetch_sub(1);
    if (op.failure)
        std::rethrow_exception(op.failure);
}

}  // namespace

void Bind(QPlainTextEdit *status, LogView *recv, QComboBox *combo)
{
    RecvMemo = recv;
    StatusMemo = status;
    SocketCombo = combo;
    if (status)
        status->document()->setUndoRedoEnabled(false);
    Queue &q = queue();
    std::lock_guard lock(q.mutex);
    q.closing = false;
    q.app = QCoreApplication::instance();
    q.windowThread = std::this_thread::get_id();
    if (q.bell == -1) {
        q.bell = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (q.bell != -1) {
            q.bellWatch = new QSocketNotifier(q.bell, QSocketNotifier::Read);
            QObject::connect(q.bellWatch, &QSocketNotifier::activated, [] {
                uint64_t rings;
                [[maybe_unused]] const ssize_t heard = ::read(queue().bell, &rings, sizeof rings);
                serve();
            });
        }
    }
}

void BeginClosing()
{
    std::vector<Operation *> dropped;
    {
        Queue &q = queue();
        std::lock_guard lock(q.mutex);
        q.closing = true;
        dropped.swap(q.waiting);
        // A drain still posted finds the queue empty.
    }
    for (Operation *op : dropped)
        op->done.release();
}

void AppendLine(QPlainTextEdit *log, std::string_view text)
{
    Operation op(log, text);
    run(op);
}

void AppendLine(LogView *log, std::string_view text)
{
    Operation op(log, text);
    run(op);
}

void AppendEntry(std::string_view text)
{
    Operation op(Kind::AppendEntry, text);
    run(op);
}

int FindEntry(std::string_view text)
{
    Operation op(Kind::FindEntry, text);
    run(op);
    return op.result;
}

void DeleteEntry(int position)
{
    Operation op(Kind::DeleteEntry);
    op.position = position;
    run(op);
}

std::string EntryText(int position)
{
    Operation op(Kind::EntryText);
    op.position = position;
    run(op);
    return op.textResult;
}

int SelectedPosition()
{
    Operation op(Kind::Selected);
    run(op);
    return op.result;
}

void SetSelectedPosition(int position)
{
    Operation op(Kind::SetSelected);
    op.position = position;
    run(op);
}

int RemoveEntry(std::string_view text)
{
    Operation op(Kind::RemoveEntry, text);
    run(op);
    return op.result;
}

}  // namespace display
