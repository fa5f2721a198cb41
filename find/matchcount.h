#pragma once
// How many matches a log holds, counted in time slices on the window's
// thread (the view is only read there) and kept counting as lines come. The
// count is kept per block of lines, so that the place of one match among
// all ("3 of 1,234") costs at most a block's lines to find. Window's thread.

#include "linematch.h"
#include "logview.h"
#include "timeslices.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <optional>
#include <utility>
#include <vector>

class MatchCount final : public QObject {
    Q_OBJECT

public:
    explicit MatchCount(QObject *parent);

    // Counts afresh the matches of `match` in `view` (none when null or
    // when the match is not usable).
    void start(LogView *view, const text::LineMatch &match);
    qint64 total() const { return total_; }
    // Lines counted on which the pattern gave up (text::LineMatch): their
    // matches after that place are not in the total.
    qint64 tooComplex() const { return tooComplex_; }
    // Whether every line of the view has been counted.
    bool done() const;
    // The place (from 1) among all of the match that starts at `at`; 0 while
    // the count has not reached it.
    qint64 ordinal(LogView::Position at) const;

signals:
    // The count went on (at most every 50 ms while counting) or ended.
    void changed();

private:
    TimeSlices::Step step();
    void restart();
    void more();

    static constexpr qsizetype blockLines = 256;
    QPointer<LogView> view_;
    text::LineMatch match_;
    std::vector<qint64> blocks_;  // matches per block of lines; the last one partly counted
    qsizetype counted_ = 0;       // lines
    qint64 total_ = 0;
    qint64 tooComplex_ = 0;
    mutable std::optional<std::pair<LogView::Position, qint64>> known_;  // the last ordinal found
    QElapsedTimer told_;
    QMetaObject::Connection appended_, cleared_, givenUp_;
    TimeSlices slices_;
};
