#include "timeslices.h"

TimeSlices::TimeSlices(std::function<Step()> step, QObject *parent) : QObject(parent), step_(std::move(step))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TimeSlices::slice);
}

void TimeSlices::start()
{
    if (!timer_.isActive())
        timer_.start(0);
}

void TimeSlices::stop()
{
    timer_.stop();
}

bool TimeSlices::spent(Items items)
{
    if (items == Items::quick && ++quickItems_ % 64 != 0)
        return false;
    return clock_.nsecsElapsed() >= qint64(sliceMs) * 1000000;
}

void TimeSlices::slice()
{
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
