/*
 * Repeats a step function from a single-shot timer until the slice's time is spent, then arms the
 * timer again, so that other events are handled in between.
 */
#include "timeslices.h"

#include "windowthread.h"

TimeSlices::TimeSlices(std::function<Step()> step, QObject *parent) : QObject(parent), step_(std::move(step))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TimeSlices::slice);
}

void TimeSlices::start()
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    if (!timer_.isActive())
        timer_.start(0);
}

void TimeSlices::stop()
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    timer_.stop();
}

bool TimeSlices::spent(Items items)
{
    // The count runs on across slices: quick items 1 to 63 return here and the 64th reads the
    // clock.
    if (items == Items::quick && ++quickItems_ % 64 != 0)
        return false;
    return clock_.nsecsElapsed() >= qint64(sliceMs) * 1000000;
}

void TimeSlices::slice()
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    clock_.start();
    do {
        switch (step_()) {
        case Step::done:
            return;
        case Step::wait:
            timer_.start(2);
            return;
        case Step::more:
            break;
        }
    } while (!spent());
    // The step may have stopped or restarted the slices itself.
    if (!timer_.isActive())
        timer_.start(0);
}
