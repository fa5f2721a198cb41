#pragma once
// Long work on the window's thread, a few milliseconds at a time: between
// two slices its event loop takes its turn (input, drawing, the display's
// operations), so the window never stalls for the work's sake. Window's
// thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class TimeSlices final : public QObject {
public:
    static constexpr int sliceMs = 5;

    // What a step's items cost, for spent(): the clock is read after every
    // slow item, but after every 64th quick one only, for reading it costs
    // about as much as such an item.
    enum class Items {
        slow,   // may take long each (a pattern over a line)
        quick,  // a few microseconds at most (a text looked for in a line's bytes)
    };
    enum class Step {
        more,  // more to do at once
        wait,  // more to do, but not before a short pause (a queue is full)
        done,
    };
    // `step` does a small part of the work. Work made of items does one at
    // least and goes on only while spent() is false, asked after each: a
    // slice then lasts sliceMs and one item at most, however slow the items.
    TimeSlices(std::function<Step()> step, QObject *parent);

    // Runs slices from the next turn of the event loop until a step is done;
    // nothing new if they run already.
    void start();
    void stop();
    bool running() const { return timer_.isActive(); }
    // Whether the slice under way has had its time, asked within a step
    // after each item.
    bool spent(Items items = Items::slow);

private:
    void slice();

    std::function<Step()> step_;
    QTimer timer_;
    QElapsedTimer clock_;  // since the slice under way began
    unsigned quickItems_ = 0;
};
