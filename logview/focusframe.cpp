/*
 * Fills four bands just inside a rectangle's edges; they overlap at the corners.
 */
#include "focusframe.h"

#include <QBrush>
#include <QPainter>
#include <QRect>

void PaintFocusFrame(QPainter &painter, const QRect &r, const QBrush &brush)
{
    constexpr int w = focusFrameWidth;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), w), brush);
    // QRect::bottom() is the last row inside: top 0 and height 20 give 19, so the band starts at
    // 18.
    painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), brush);
    painter.fillRect(QRect(r.left(), r.top(), w, r.height()), brush);
    painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), brush);
}
