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

    enum class Step {
        more,  // more to do at once
        wait,  // more to do, but not before a short pause (a queue is full)
        done,
    };
    // `step` does a small part of the work (well under a millisecond).
    TimeSlices(std::function<Step()> step, QObject *parent);

    // Runs slices from the next turn of the event loop until a step is done;
    // nothing new if they run already.
    void start();
    void stop();
    bool running() const { return timer_.isActive(); }

private:
    void slice();

    std::function<Step()> step_;
    QTimer timer_;
};
