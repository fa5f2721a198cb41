/*
 * Turns the pointer's distance past an edge into a signed row count, which a repeating timer hands
 * to the callback.
 */
#include "autoscroll.h"

#include <algorithm>

AutoScroll::AutoScroll(std::function<void(int rows)> tick) : tick_(std::move(tick))
{
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick_(rows_); });
}

void AutoScroll::pointerAt(qreal y, qreal height, qreal rowHeight)
{
    const qreal beyond = y < 0 ? -y : y - height;
    if (beyond <= 0) {
        stop();
        return;
    }
    // Rows 20 high and a pointer 45 beyond give 1 + 2 = 3 rows.
    const int rows = 1 + int(beyond / std::max<qreal>(1, rowHeight));
    rows_ = y < 0 ? -rows : rows;
    if (timer_.isActive())
        return;
    // The first row at once, as the pointer crosses the edge.
    timer_.start();
    tick_(rows_);
}

void AutoScroll::stop()
{
    timer_.stop();
}
