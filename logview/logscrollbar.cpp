/*
 * Compares the handle's place and the two end states with those last painted, and lets a slider
 * change reach Qt's redraw only when they differ.
 */
#include "logscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

LogScrollBar::LogScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent), drawn_(look()) {}

LogScrollBar::Look LogScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void LogScrollBar::setState(int maximum, int pageStep, int value)
{
    // Each setter below may call sliderChange() with the bar half set; the flag holds those calls
    // back until all three values are in.
    setting_ = true;
    setRange(0, maximum);
    setPageStep(pageStep);
    setValue(value);
    setting_ = false;
    if (look() != drawn_)
        update();
}

void LogScrollBar::sliderChange(SliderChange change)
{
    if (setting_ || (change != SliderOrientationChange && look() == drawn_))
        return;  // drawn once set, or would be drawn as it is
    QScrollBar::sliderChange(change);
}

void LogScrollBar::paintEvent(QPaintEvent *event)
{
    // Noted at every paint, whatever caused it, so that later comparisons are with what is on
    // screen.
    drawn_ = look();
    QScrollBar::paintEvent(event);
}
