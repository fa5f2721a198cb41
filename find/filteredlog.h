#pragma once
// The received-text log narrowed to some of its lines: one socket's, or
// those that match the find text, or both. A log view of its own in the
// log's place (its geometry, font and settings) is fed copies of the lines
// that pass, in order: those already logged in time slices, then each new
// one as it is logged; the log itself is hidden meanwhile and shown again
// when this goes. Window's thread.

#include "linematch.h"
#include "logview.h"
#include "timeslices.h"

#include <QObject>
#include <QPointer>

#include <string_view>

struct LineFilter {
    int socket = -1;          // -1: any
    text::LineMatch match;    // not usable: any
    // `*tooComplex`, when given, tells whether the pattern gave up on the
    // line (text::LineMatch), which then does not pass.
    bool passes(std::string_view line, bool *tooComplex = nullptr) const;
    bool narrows() const { return socket != -1 || match.usable(); }
};

class FilteredLog final : public QObject {
    Q_OBJECT

public:
    FilteredLog(LogView *source, const LineFilter &filter, QObject *parent);
    ~FilteredLog() override;

    LogView *view() const { return view_; }
    const LineFilter &filter() const { return filter_; }
    qsizetype sourceLines() const { return source_ ? source_->lineCount() : 0; }
    // Whether the lines logged before it began are all looked at.
    bool building() const { return slices_.running(); }
    // Lines looked at on which the pattern gave up, left out.
    qsizetype tooComplex() const { return tooComplex_; }

signals:
    // Lines were added, or all looked at.
    void changed();

private:
    TimeSlices::Step step();
    void appended(qsizetype index);
    // Copies the source's line `index` with its arrival time if it passes.
    bool copyIfPasses(qsizetype index);
    void restart();

    QPointer<LogView> source_;
    LineFilter filter_;
    QPointer<LogView> view_;  // the window's child, deleted by us when we go
    qsizetype next_ = 0;             // the source's next line to look at
    qsizetype tooComplex_ = 0;
    TimeSlices slices_;
};
