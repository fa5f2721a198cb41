/*
 * Counts the matches of a view's lines in order, keeping a sum for each block of lines beside the
 * total. start() binds the view and restart() empties the sums; appended lines only wake the
 * slices, and step() goes on from counted_. ordinal() uses the block sums to place one match among
 * all.
 */
#include "matchcount.h"

#include <algorithm>
#include <numeric>

MatchCount::MatchCount(QObject *parent) : QObject(parent), slices_([this] { return step(); }, this) {}

void MatchCount::start(LogView *view, const text::LineMatch &match)
{
    // The view before must no longer drive this count.
    disconnect(appended_);
    disconnect(cleared_);
    disconnect(givenUp_);
    view_ = view;
    match_ = match;
    if (view_) {
        appended_ = connect(view_, &LogView::lineAppended, this, &MatchCount::more);
        cleared_ = connect(view_, &LogView::cleared, this, &MatchCount::restart);
        givenUp_ = connect(view_, &LogView::linesGivenUp, this, &MatchCount::restart);
    }
    restart();
}

void MatchCount::restart()
{
    slices_.stop();
    blocks_.clear();
    counted_ = 0;
    total_ = 0;
    tooComplex_ = 0;
    known_.reset();
    told_.start();
    more();
    emit changed();
}

void MatchCount::more()
{
    if (view_ && match_.usable())
        slices_.start();
}

bool MatchCount::done() const
{
    return !view_ || !match_.usable() || counted_ >= view_->lineCount();
}

TimeSlices::Step MatchCount::step()
{
    if (done()) {
        emit changed();
        return TimeSlices::Step::done;
    }
    const auto items = match_.mayTakeLong() ? TimeSlices::Items::slow : TimeSlices::Items::quick;
    do {
        if (counted_ % blockLines == 0)
            blocks_.push_back(0);
        bool gaveUp = false;
        const int n = match_.count(view_->line(counted_), &gaveUp);
        blocks_.back() += n;
        total_ += n;
        tooComplex_ += gaveUp;
        ++counted_;
    } while (counted_ < view_->lineCount() && !slices_.spent(items));
    if (told_.elapsed() >= 50) {
        told_.restart();
        emit changed();
    }
    // Returned even after the last line: the next call finds done() and emits the final change,
    // which the 50 ms limit may have held back.
    return TimeSlices::Step::more;
}

qint64 MatchCount::ordinal(LogView::Position at) const
{
    if (!view_ || at.line >= counted_ || at.line >= view_->lineCount())
        return 0;
    // Asked again each time the count goes on: the lines before a place
    // stay as they are, and a pattern may take long over each of them.
    if (known_ && known_->first == at)
        return known_->second;
    const auto block = size_t(at.line / blockLines);
    qint64 before = std::accumulate(blocks_.begin(), blocks_.begin() + qsizetype(block), qint64(0));
    for (qsizetype i = qsizetype(block) * blockLines; i < at.line; ++i)
        before += match_.count(view_->line(i));
    const auto inLine = match_.in(view_->lineText(at.line));
    before += std::count_if(inLine.begin(), inLine.end(), [&](const auto &m) { return m.first < at.column; });
    known_.emplace(at, before + 1);
    return before + 1;
}
