// Frames and scrolling: lines drawn once a frame however fast they come,
// the scroll bar, following the end, and moving the view by rows.

#include "logview_p.h"

#include "sentline.h"
#include "logscrollbar.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace {

constexpr int frameMs = 16;

}  // namespace

// ---- frames --------------------------------------------------------------------

// Lines that come faster than frames are drawn once a frame. The next frame
// starts one frame time after the last began, but never before the last
// paint has ended: a frame that takes longer than that only delays the next.
void LogViewPrivate::requestFrame()
{
    if (framePending)
        return;
    framePending = true;
    const qint64 since = frameClock.isValid() ? frameClock.elapsed() : frameMs;
    frameTimer.start(int(std::max<qint64>(0, frameMs - since)));
}

void LogViewPrivate::startFrame()
{
    frameClock.start();
    linesAtFrame = lineCount();
    catchUpCaret();
    announceLines();
    const bool draw = canPaint() && (following || shownToEnd);
    if (draw && following)
        rememberEnd(placement());  // sizes the scroll bar; the paint finds these layouts made
    syncBar();
    if (draw)
        q->viewport()->update();  // the paint ends the frame
    else
        framePending = false;
}

void LogViewPrivate::endFrame()
{
    if (!framePending || frameTimer.isActive())  // a paint of its own, before the frame began
        return;
    framePending = false;
    if (lineCount() != linesAtFrame)
        requestFrame();
}

bool LogViewPrivate::canPaint() const
{
    const QWindow *shown = q->window()->windowHandle();
    return q->viewport()->isVisible() && shown && shown->isExposed();
}

// The bar counts lines: its end is the first line that shows whole when the
// view follows the end, as it was found the last time the end was drawn.
void LogViewPrivate::syncBar()
{
    const int last = int(std::min<qsizetype>(std::max<qsizetype>(0, lineCount() - endLines), INT_MAX));
    adjustingBar = true;
    bar->setState(last, int(std::min<qsizetype>(endLines, INT_MAX)),
                  following ? last : int(std::min<qsizetype>(anchor.line, last)));
    adjustingBar = false;
}

void LogViewPrivate::paint()
{
    catchUpCaret();
    QPainter painter(q->viewport());
    painter.setPen(q->palette().color(QPalette::Text));
    const std::vector<Placed> placed = placement();
    caretRect = {};
    // Rows off screen are not drawn: a line of thousands of characters
    // shows a few of its hundreds of rows.
    const QRectF shown = q->viewport()->rect();
    for (const Placed &p : placed) {
        const QTextLayout &laid = layoutOf(p.line);
        laid.draw(&painter, QPointF(margin, p.y), formatsOf(p.line, laid), shown);
        paintCaret(painter, p);
    }
    paintCaretAlone(painter);
    paintFocus(painter);
    shownToEnd = placed.empty() || placed.back().line == lineCount() - 1;
    rememberEnd(placed);
    keepLayoutsOf(placed);
    endFrame();
}

QList<QTextLayout::FormatRange> LogViewPrivate::formatsOf(qsizetype i, const QTextLayout &laid) const
{
    const QString shown = laid.text();
    QList<QTextLayout::FormatRange> formats;
    // A line that went to a client reads apart from those that came, in the
    // palette's link colour, which each palette makes read on its ground;
    // its mark in the text is what a copy carries.
    if (i < logged && !typed.contains(i) && text::IsSentLine(store[i])) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(shown.size());
        range.format.setForeground(q->palette().brush(QPalette::Link));
        formats.append(range);
    }
    // A byte that does not decode is no character: its \xHH shows faint, boxed.
    for (const QTextLayout::FormatRange &kept : laid.formats()) {
        if (!LineLayouts::marksUndecoded(kept.format))
            continue;
        QTextLayout::FormatRange range = kept;
        range.format.setForeground(q->palette().brush(QPalette::PlaceholderText));
        QColor box = q->palette().color(QPalette::Text);
        box.setAlpha(28);
        range.format.setBackground(box);
        formats.append(range);
    }
    // A line's end is no part of its text: it shows faint.
    if (const int mark = i < logged && !typed.contains(i) ? layouts.markLength(i) : 0; mark > 0) {
        QTextLayout::FormatRange range;
        range.start = int(shown.size()) - mark;
        range.length = mark;
        range.format.setForeground(q->palette().brush(QPalette::PlaceholderText));
        formats.append(range);
    }
    if (highlighter) {
        // The highlight colour, faint: the selection stays the one solid mark.
        QColor marked = q->palette().color(QPalette::Highlight);
        marked.setAlpha(90);
        for (const auto &[start, length] : highlighter(i, shown)) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = length;
            range.format.setBackground(marked);
            formats.append(range);
        }
    }
    formats += selectionFormats(i, shown.size());
    return formats;
}

QList<QTextLayout::FormatRange> LogViewPrivate::selectionFormats(qsizetype i, qsizetype length) const
{
    const auto [from, to] = std::minmax(selectionAnchor, caret);
    if (from == to || i < from.line || i > to.line)
        return {};
    QTextLayout::FormatRange range;
    range.start = i == from.line ? from.column : 0;
    range.length = int((i == to.line ? to.column : length) - range.start);
    range.format.setBackground(q->palette().brush(QPalette::Highlight));
    range.format.setForeground(q->palette().brush(QPalette::HighlightedText));
    return {range};
}

void LogView::setHighlighter(Highlighter highlighter)
{
    d_->highlighter = std::move(highlighter);
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent *)
{
    d_->paint();
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    d_->syncBar();
}

void LogView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        d_->layouts.clear();
    QAbstractScrollArea::changeEvent(event);
}

// ---- scrolling -----------------------------------------------------------------

void LogViewPrivate::setAnchor(Row row)
{
    if (lineCount() == 0)
        return;
    following = false;
    anchor = row;
    followIfEndShown();
    syncBar();
    q->viewport()->update();
}

void LogViewPrivate::follow()
{
    following = true;
    syncBar();
    q->viewport()->update();
}

// Once the last line shows whole, the view follows the end again.
void LogViewPrivate::followIfEndShown()
{
    const qreal limit = q->viewport()->height() - margin;
    qreal y = (anchor == Row{} ? margin : 0) - rowTop(anchor.line, anchor.row);
    for (qsizetype i = anchor.line; i < lineCount(); ++i) {
        y += heightOf(i);
        if (y > limit)
            return;
    }
    following = true;
}

void LogViewPrivate::scrollRows(int delta)
{
    if (lineCount() == 0)
        return;
    Row r = topRow();
    for (; delta != 0; delta += delta < 0 ? 1 : -1) {
        const std::optional<Row> next = delta < 0 ? rowBefore(r) : rowAfter(r);
        if (!next)
            break;
        r = *next;
    }
    setAnchor(r);
}

// A page: the rows the view shows whole, but one, so that a row stays in
// sight. Rows differ in height, so they are counted.
int LogViewPrivate::pageRows() const
{
    const qreal bottom = q->viewport()->height();
    int whole = 0;
    for (const Placed &p : placement()) {
        const QTextLayout &laid = layoutOf(p.line);
        for (int r = 0; r < laid.lineCount(); ++r) {
            const qreal top = p.y + laid.lineAt(r).y();
            whole += top >= 0 && top + laid.lineAt(r).height() <= bottom;
        }
    }
    return std::max(1, whole - 1);
}

// Shows the row of `p`: at the top when it is above the view, at the bottom
// when below.
void LogViewPrivate::ensureVisible(Position p)
{
    if (lineCount() == 0)
        return;
    const QTextLayout &laid = layoutOf(p.line);
    const QTextLine row = laid.lineForTextPosition(p.column);
    const Row target{p.line, row.isValid() ? row.lineNumber() : 0};
    const qreal bottom = q->viewport()->height();
    const std::vector<Placed> placed = placement();
    for (const Placed &shown : placed)
        if (shown.line == p.line) {
            const qreal top = shown.y + rowTop(target.line, target.row);
            if (top >= 0 && top + row.height() <= bottom)
                return;
        }
    if (placed.empty() || p.line < placed.front().line ||
        (p.line == placed.front().line && placed.front().y + rowTop(target.line, target.row) < 0)) {
        setAnchor(target);
        return;
    }
    // Below: the rows above it fill the view.
    Row top = target;
    qreal room = bottom - margin - row.height();
    for (std::optional<Row> above = rowBefore(top); above; above = rowBefore(top)) {
        const qreal height = layoutOf(above->line).lineAt(above->row).height();
        if (room < height)
            break;
        room -= height;
        top = *above;
    }
    setAnchor(top);
}

void LogView::scrollContentsBy(int, int)
{
    if (d_->adjustingBar)
        return;
    const QScrollBar *bar = verticalScrollBar();
    if (bar->value() >= bar->maximum())
        d_->follow();
    else
        d_->setAnchor({bar->value(), 0});
}

void LogView::wheelEvent(QWheelEvent *event)
{
    d_->wheelRest += event->angleDelta().y();
    const int steps = d_->wheelRest / QWheelEvent::DefaultDeltasPerStep;
    d_->wheelRest -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        d_->scrollRows(-steps * QApplication::wheelScrollLines());
    event->accept();
}
