#pragma once
// A window's frames timed, and the jumps to a log's top and end timed
// until drawn: what scenarios 7 and 9 measure of the operator's view.

#include "common.h"

#include <QObject>

#include <vector>

class QAbstractScrollArea;
class QWidget;

namespace bench {

// Times every frame of a window: from the start of its update request
// (drawing what changed, then handing the picture to the platform) to its
// end.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget &window);
    ~FrameWatch() override;

    std::vector<double> ms, cpuMs;  // each frame's length, and the window thread's own time in it
    Clock::time_point lastEnd;     // of the latest frame

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &window_;
    bool inside_ = false;
};

// Home then End (with `modifiers`), each until drawn, `times` times; prints
// the milliseconds of each as "top_ms" and "end_ms".
void jumps(QAbstractScrollArea *log, Qt::KeyboardModifiers modifiers, FrameWatch &frames, int times);

}  // namespace bench
