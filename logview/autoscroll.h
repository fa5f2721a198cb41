#pragma once
// Keeps a selecting drag going while the button is held past the top or
// bottom edge of the view and the mouse stands still: a timer scrolls on,
// a row a tick and a row more for every row's height the pointer is further
// out. Window's thread only.

#include <QTimer>

#include <functional>

class AutoScroll final {
public:
    static constexpr int intervalMs = 50;

    // `tick(rows)` scrolls by `rows` (up when negative) and extends the
    // selection to the pointer.
    explicit AutoScroll(std::function<void(int rows)> tick);
    Q_DISABLE_COPY_MOVE(AutoScroll)

    // Where a drag has the pointer: `y` in an area `height` tall with rows
    // `rowHeight` tall. Past an edge the ticks start, the first at once;
    // back inside they stop.
    void pointerAt(qreal y, qreal height, qreal rowHeight);
    void stop();
    bool isActive() const { return timer_.isActive(); }

private:
    std::function<void(int)> tick_;
    QTimer timer_;
    int rows_ = 0;
};
