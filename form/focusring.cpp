/*
 * Draws a frame around the focused control by laying a mouse-transparent child widget over the
 * window. The application's focus signal picks the control, and an event filter on it keeps the
 * frame in step as it moves, resizes, shows or hides. The parent must be the top-level window, as
 * focus is compared with it.
 */
#include "focusring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

FocusRing::FocusRing(QWidget *window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusRing::follow(QWidget *focused)
{
    // Focus in another window (the socket list's popup, a message box)
    // leaves the ring where it was: the control it marks is where keys go back.
    if (!focused || focused->window() != parentWidget())
        return;
    // One control is filtered at a time; the QPointer is null if the last one was destroyed.
    if (target_)
        target_->removeEventFilter(this);
    target_ = focused;
    target_->installEventFilter(this);
    place();
}

void FocusRing::place()
{
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    const QPoint at = target_->mapTo(parentWidget(), QPoint(0, 0));
    // With a width of 2, a 100 by 20 control at (10, 10) gets a ring of 104 by 24 at (8, 8).
    setGeometry(QRect(at, target_->size()).adjusted(-width, -width, width, width));
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintFocusFrame(painter, rect(), palette().color(QPalette::Active, QPalette::Highlight));
}
