/*
 * Measures frames from inside the window's event delivery: the filter carries out each update
 * request itself between two clock readings and reports it as handled. The end of the latest frame
 * is the state the jumps share with it: a jump presses its key, then waits for a frame that ended
 * after the press.
 */
#include "frames.h"

#include "support/waitfor.h"
#include "windowside.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <functional>

namespace bench {

FrameWatch::FrameWatch(QWidget &window) : window_(window)
{
    window_.installEventFilter(this);
}

FrameWatch::~FrameWatch()
{
    window_.removeEventFilter(this);
}

bool FrameWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest || inside_)
        return false;
    // Guards against a nested update request: one that arrives while this one is drawn passes
    // through untimed, so no stretch is counted twice.
    inside_ = true;
    const auto begin = Clock::now();
    const double cpu = threadCpuSeconds();
    // A direct call to event() bypasses the event filters, so this filter is not entered again for
    // the same request.
    watched->event(event);
    cpuMs.push_back((threadCpuSeconds() - cpu) * 1e3);
    lastEnd = Clock::now();
    inside_ = false;
    ms.push_back(std::chrono::duration<double, std::milli>(lastEnd - begin).count());
    return true;  // handled just now
}

namespace {

// Milliseconds from a key press on `log` until the end of the first frame
// after it; NaN when `done()` does not hold by then.
double untilDrawn(QWidget *log, FrameWatch &frames, Qt::Key key, Qt::KeyboardModifiers modifiers,
                  const std::function<bool()> &done)
{
    // Read before the key goes in, so a frame drawn during the click itself counts too.
    const auto pressed = Clock::now();
    QTest::keyClick(log, key, modifiers);
    if (!support::waitFor([&] { return frames.lastEnd > pressed; }, 5000, everyMillisecond) || !done())
        return std::nan("");
    return std::chrono::duration<double, std::milli>(frames.lastEnd - pressed).count();
}

}  // namespace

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

}  // namespace bench
