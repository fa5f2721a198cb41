#pragma once
// A frame around the control that has the keyboard focus, drawn outside it
// in the highlight colour, so that the focus shows on every control from the
// first moment without any control changing its look or its place.

#include "focusframe.h"

#include <QPointer>
#include <QWidget>

class FocusRing final : public QWidget {
    Q_OBJECT

public:
    explicit FocusRing(QWidget *window);

    static constexpr int width = focusFrameWidth;  // drawn outside the control

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focused);
    void place();

    QPointer<QWidget> target_;
};
