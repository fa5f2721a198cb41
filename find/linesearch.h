#pragma once
// Finding the next or the previous match in a log, from a place in it and
// around its ends once, in time slices on the window's thread: a search
// through millions of lines never holds up the window. Window's thread.

#include "linematch.h"
#include "logview.h"
#include "timeslices.h"

#include <QObject>
#include <QPointer>

class LineSearch final : public QObject {
    Q_OBJECT

public:
    explicit LineSearch(QObject *parent);

    // Looks for the first match that starts at or after `from` (forward), or
    // the last that starts before it (backward), in the lines `view` holds
    // now. A search under way is given up.
    void start(LogView *view, const text::LineMatch &match, LogView::Position from, bool forward);
    void stop();
    bool running() const { return slices_.running(); }

signals:
    // `wrapped`: found past the end (forward) or the start (backward).
    void found(LogView::Position from, LogView::Position to, bool wrapped);
    void notFound();

private:
    TimeSlices::Step step();
    // Looks at the line `visited_` lines on from the start; whether a match
    // was found there (and said).
    bool visit();

    QPointer<LogView> view_;
    text::LineMatch match_;
    LogView::Position from_;
    bool forward_ = true;
    qsizetype lines_ = 0;    // in the view when the search began
    qsizetype visited_ = 0;  // lines looked at: from_'s line is looked at twice, first and last
    TimeSlices slices_;
};
