/*
 * Walks the log one line at a time from the starting place, round its end and back to the starting
 * line. start() fixes the number of lines and the slices call step(), which calls visit() until a
 * match is found, the round is complete or the slice is spent. Each search not stopped or replaced
 * ends in one found() or notFound().
 */
#include "linesearch.h"

LineSearch::LineSearch(QObject *parent) : QObject(parent), slices_([this] { return step(); }, this) {}

void LineSearch::start(LogView *view, const text::LineMatch &match, LogView::Position from, bool forward)
{
    view_ = view;
    match_ = match;
    from_ = from;
    forward_ = forward;
    lines_ = view ? view->lineCount() : 0;
    visited_ = 0;
    slices_.stop();
    // notFound() is emitted here before start() returns, so the caller must have its own state
    // ready.
    if (lines_ == 0 || !match_.usable()) {
        emit notFound();
        return;
    }
    slices_.start();
}

void LineSearch::stop()
{
    slices_.stop();
}

TimeSlices::Step LineSearch::step()
{
    // A log emptied meanwhile has none of the lines the search was for.
    if (!view_ || view_->lineCount() < lines_) {
        emit notFound();
        return TimeSlices::Step::done;
    }
    const auto items = match_.mayTakeLong() ? TimeSlices::Items::slow : TimeSlices::Items::quick;
    do {
        // The starting line is visited twice, so a log of 3 lines takes visits 0 to 3 and ends at
        // 4.
        if (visited_ > lines_) {
            emit notFound();
            return TimeSlices::Step::done;
        }
        if (visit())
            return TimeSlices::Step::done;
        ++visited_;
    } while (!slices_.spent(items));
    return TimeSlices::Step::more;
}

bool LineSearch::visit()
{
    const qsizetype offset = forward_ ? from_.line + visited_ : from_.line - visited_;
    const bool wrapped = offset >= lines_ || offset < 0;
    const qsizetype line = (offset % lines_ + lines_) % lines_;
    if (!match_.matches(view_->line(line)))
        return false;
    const auto matches = match_.in(view_->lineText(line));
    // On its first visit the starting line counts only past (or before)
    // the starting column; on its second, after going round, the rest.
    const bool first = visited_ == 0;
    const auto fits = [&](const std::pair<int, int> &m) {
        return !first || (forward_ ? m.first >= from_.column : m.first < from_.column);
    };
    const std::pair<int, int> *hit = nullptr;
    if (forward_) {
        for (const auto &m : matches)
            if (fits(m)) {
                hit = &m;
                break;
            }
    } else {
        for (auto it = matches.rbegin(); it != matches.rend(); ++it)
            if (fits(*it)) {
                hit = &*it;
                break;
            }
    }
    if (!hit)
        return false;
    emit found({line, hit->first}, {line, hit->first + hit->second}, wrapped);
    return true;
}
