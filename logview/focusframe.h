#pragma once
// The frame that marks the control with the keyboard focus, as the log
// views and the window's focus ring draw it: a band along each inner edge
// of a rectangle. Window's thread.

class QBrush;
class QPainter;
class QRect;

// The band's width, in pixels.
inline constexpr int focusFrameWidth = 2;

void PaintFocusFrame(QPainter &painter, const QRect &edges, const QBrush &brush);
