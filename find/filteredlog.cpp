/*
 * Puts a second log view in the source's place and fills it with copies of the lines that pass the
 * filter. The index next_ divides the source: lines below it have been looked at, the rest have
 * not. Time slices move it up to the end, after which each appended line moves it by one. Clearing
 * the source starts again from 0, and destruction gives the source its place and focus back.
 */
#include "filteredlog.h"

#include <QAccessible>

#include "receivedline.h"

#include <algorithm>

bool LineFilter::passes(std::string_view line, bool *tooComplex) const
{
    if (tooComplex)
        *tooComplex = false;
    // The socket is compared first, so the pattern never runs on another socket's line, and such a
    // line cannot count as too complex.
    return (socket == -1 || text::SocketOfLine(line) == socket) && (!match.usable() || match.matches(line, tooComplex));
}

FilteredLog::FilteredLog(LogView *source, const LineFilter &filter, QObject *parent)
    : QObject(parent), source_(source), filter_(filter), slices_([this] { return step(); }, this)
{
    view_ = new LogView(source->parentWidget());
    view_->setObjectName(QStringLiteral("filteredLog"));
    view_->setGeometry(source->geometry());
    view_->setFont(source->font());
    view_->setVerticalScrollBarPolicy(source->verticalScrollBarPolicy());
    view_->setHorizontalScrollBarPolicy(source->horizontalScrollBarPolicy());
    view_->setReadOnly(true);
    // Named as the log it narrows, whose label names it there, with its key.
    const QAccessibleInterface *sourceAccessible = QAccessible::queryAccessibleInterface(source);
    view_->setAccessibleName(sourceAccessible ? sourceAccessible->text(QAccessible::Name) : source->accessibleName());
    view_->setToolTip(source->toolTip());
    // Each setting is copied and then followed by its signal, since a connection brings later
    // changes only.
    view_->setTimesShown(source->timesShown());
    connect(source, &LogView::timesChanged, view_.data(), &LogView::setTimesShown);
    view_->setShowLineEnds(source->showsLineEnds());
    connect(source, &LogView::lineEndsShown, view_.data(), &LogView::setShowLineEnds);
    view_->setShowHexRows(source->showsHexRows());
    connect(source, &LogView::hexRowsShown, view_.data(), &LogView::setShowHexRows);
    connect(source, &LogView::lineAppended, this, &FilteredLog::appended);
    connect(source, &LogView::cleared, this, &FilteredLog::restart);
    // The copies already made stay; the source's numbers move down under them.
    connect(source, &LogView::linesGivenUp, this, [this](qsizetype count) { next_ = std::max<qsizetype>(0, next_ - count); });

    // Read before the source is hidden, as hiding a widget takes the focus from it.
    const bool hadFocus = source->hasFocus();
    view_->show();
    source->hide();
    // The log's keys (Alt+R) and its place in the Tab order lead here meanwhile.
    source->setFocusProxy(view_.data());
    QWidget::setTabOrder(source, view_.data());
    if (hadFocus)
        view_->setFocus();
    // The first slice comes with a later turn of the event loop, so whoever makes this object can
    // still connect to changed() before any line is copied.
    slices_.start();
}

FilteredLog::~FilteredLog()
{
    const bool hadFocus = view_ && view_->hasFocus();
    // The window may have deleted its child already; the pointer is then null and the delete does
    // nothing. The source can have gone in the same way, hence the check below.
    delete view_.data();
    if (!source_)
        return;
    source_->setFocusProxy(nullptr);
    source_->show();
    if (hadFocus)
        source_->setFocus();
}

void FilteredLog::restart()
{
    if (!view_)
        return;
    view_->clear();
    next_ = 0;
    tooComplex_ = 0;
    // If slices are running already this changes nothing: they go on from the new next_, 0.
    slices_.start();
    emit changed();
}

TimeSlices::Step FilteredLog::step()
{
    if (!source_ || !view_)
        return TimeSlices::Step::done;
    // A pattern that may take long has the clock read after every line; otherwise up to 64 lines
    // may pass between readings.
    const bool slow = filter_.match.usable() && filter_.match.mayTakeLong();
    const auto items = slow ? TimeSlices::Items::slow : TimeSlices::Items::quick;
    // The count is asked again each time, so lines logged between slices are reached too. One line
    // at least is looked at before the time is checked, so the work always moves on.
    while (next_ < source_->lineCount()) {
        copyIfPasses(next_++);
        if (slices_.spent(items))
            break;
    }
    emit changed();
    return next_ < source_->lineCount() ? TimeSlices::Step::more : TimeSlices::Step::done;
}

void FilteredLog::appended(qsizetype index)
{
    // While the earlier lines are still looked at, the slices reach this one too.
    if (building() || index != next_ || !view_)
        return;
    ++next_;
    if (copyIfPasses(index))
        emit changed();
}

bool FilteredLog::copyIfPasses(qsizetype index)
{
    // The time and the end first: a line's bytes are the source's only until it is next asked.
    const qint64 arrivalMs = source_->arrivalMs(index);
    const LineEnd end = source_->lineEnd(index);
    const std::int32_t sinceSentMs = source_->sinceSentMs(index);
    const std::string_view line = source_->line(index);
    bool gaveUp = false;
    const bool passes = filter_.passes(line, &gaveUp);
    tooComplex_ += gaveUp;
    if (!passes)
        return false;
    view_->appendLine(line, arrivalMs, end, sinceSentMs);
    return true;
}
