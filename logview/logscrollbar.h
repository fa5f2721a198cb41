#pragma once
// The log's vertical scroll bar. It is drawn again only when what it shows
// changes: a log that grows by thousands of lines a second changes the
// bar's range at every frame, while its handle moves a pixel far more
// seldom. Drawing a scroll bar is not cheap here: Qt's raster engine hands
// a tall fill to its thread pool and waits for it, and on a loaded machine
// those threads run late, holding the window back.

#include <QRect>
#include <QScrollBar>

class LogScrollBar final : public QScrollBar {
public:
    explicit LogScrollBar(QWidget *parent = nullptr);

    // Sets the range 0..maximum, the page step and the value together,
    // and has the bar drawn again if, and once, they change what it shows
    // (one at a time, the steps between would each look different).
    void setState(int maximum, int pageStep, int value);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a drawing of the bar depends on that its range and value change.
    struct Look {
        QRect handle;
        bool atMinimum = false;  // the arrows show whether they can go further
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    Look drawn_;  // as last drawn
    bool setting_ = false;
};
