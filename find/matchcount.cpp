#include "matchcount.h"

#include <algorithm>
#include <numeric>

MatchCount::MatchCount(QObject *parent) : QObject(parent), slices_([this] { return step(); }, this) {}

void MatchCount::start(LogView *view, const text::LineMatch &match)
{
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
    const qsizetype end = std::min(view_->lineCount(), counted_ + 256);
    for (; counted_ < end; ++counted_) {
        if (counted_ % blockLines == 0)
            blocks_.push_back(0);
        const int n = match_.count(view_->line(counted_));
        blocks_.back() += n;
        total_ += n;
    }
    if (told_.elapsed() >= 50) {
        told_.restart();
        emit changed();
    }
    return TimeSlices::Step::more;
}

qint64 MatchCount::ordinal(LogView::Position at) const
{
    if (!view_ || at.line >= counted_ || at.line >= view_->lineCount())
        return 0;
    const auto block = size_t(at.line / blockLines);
    qint64 before = std::accumulate(blocks_.begin(), blocks_.begin() + qsizetype(block), qint64(0));
    for (qsizetype i = qsizetype(block) * blockLines; i < at.line; ++i)
        before += match_.count(view_->line(i));
    const auto inLine = match_.in(view_->lineText(at.line));
    before += std::count_if(inLine.begin(), inLine.end(), [&](const auto &m) { return m.first < at.column; });
    return before + 1;
}
