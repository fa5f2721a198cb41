// Which lines are on screen and where: rows, wrapping, placing lines from
// the view's anchor or up from the end, and the place under a point.

#include "logview_p.h"

#include <algorithm>

const QTextLayout &LogViewPrivate::layoutOf(qsizetype i) const
{
    return layouts.of(i, q->font(), wrapWidth());
}

// Uses the kept layout if there is one, else makes one that the caller owns through `scratch`. The
// reference may point into `scratch`, so it must not be used after that is reset or destroyed.
const QTextLayout &LogViewPrivate::layoutOf(qsizetype i, std::unique_ptr<QTextLayout> &scratch) const
{
    if (const QTextLayout *laid = layouts.kept(i, wrapWidth()))
        return *laid;
    scratch = layouts.once(i, q->font(), wrapWidth());
    return *scratch;
}

qreal LogViewPrivate::wrapWidth() const
{
    // At least 1, so that a viewport narrower than its two margins still gives a positive width.
    return std::max(1, q->viewport()->width() - 2 * margin);
}

qreal LogViewPrivate::heightOf(qsizetype i) const
{
    const QTextLayout &laid = layoutOf(i);
    // The bottom of the last row is the height of the whole line, so a layout must have at least
    // one row, even for empty text.
    const QTextLine last = laid.lineAt(laid.lineCount() - 1);
    return last.y() + last.height();
}

int LogViewPrivate::rowsOf(qsizetype i) const
{
    return layoutOf(i).lineCount();
}

qreal LogViewPrivate::rowTop(qsizetype i, int row) const
{
    const QTextLayout &laid = layoutOf(i);
    // A remembered row may no longer exist after a wider wrap: row 5 of a line that now has three
    // rows gives the top of row 2.
    return laid.lineAt(std::clamp(row, 0, laid.lineCount() - 1)).y();
}

void LogViewPrivate::placeDown(Row from, std::vector<Placed> &out) const
{
    const qreal bottom = q->viewport()->height();
    // Puts the wanted row, not its line, at the top edge: for row 2 with rows 15 high, the line
    // starts at -30. The margin is added only at the very start of the log.
    qreal y = (from == Row{} ? margin : 0) - rowTop(from.line, from.row);
    for (qsizetype i = from.line; i < lineCount() && y < bottom; ++i) {
        out.push_back({i, y});
        y += heightOf(i);
    }
}

std::vector<LogViewPrivate::Placed> LogViewPrivate::placement() const
{
    std::vector<Placed> out;
    const qsizetype n = lineCount();
    if (n == 0)
        return out;
    if (!following) {
        placeDown(anchor, out);
        return out;
    }
    // Upward from the last line, so that a line taller than the view shows
    // its last rows.
    qreal y = q->viewport()->height() - margin;
    for (qsizetype i = n - 1; i >= 0 && y > 0; --i) {
        y -= heightOf(i);
        out.push_back({i, y});
    }
    std::reverse(out.begin(), out.end());
    if (out.front().line == 0 && out.front().y > margin) {
        // All of it fits: it starts at the top, as a document does.
        out.clear();
        placeDown({}, out);
    }
    return out;
}

void LogViewPrivate::rememberEnd(const std::vector<Placed> &placed)
{
    if (!following)
        return;
    const auto whole = std::count_if(placed.begin(), placed.end(), [](const Placed &p) { return p.y >= 0; });
    // Counts the lines whose top is in view; at least 1, as a line taller than the view has its
    // top above the edge.
    endLines = std::max<qsizetype>(1, whole);
}

void LogViewPrivate::keepLayoutsOf(const std::vector<Placed> &placed)
{
    // An empty range, so no layout is kept.
    if (placed.empty())
        layouts.keepOnly(0, -1);
    else
        layouts.keepOnly(placed.front().line, placed.back().line);
}

// The first row whose top is in view wins: with tops at -24, -9 and 6, the third. A row cut by the
// upper edge is returned only if no placed row starts in view, as when one row is taller than the
// viewport.
LogView::Row LogViewPrivate::topRow() const
{
    std::optional<Row> partial;
    for (const Placed &p : placement()) {
        const QTextLayout &laid = layoutOf(p.line);
        for (int r = 0; r < laid.lineCount(); ++r) {
            const qreal top = p.y + laid.lineAt(r).y();
            if (top >= 0)
                return {p.line, r};
            if (!partial && top + laid.lineAt(r).height() > 0)
                partial = Row{p.line, r};
        }
    }
    return partial.value_or(Row{});
}

LogView::Row LogView::topRow() const
{
    return d_->topRow();
}

bool LogView::followsEnd() const
{
    return d_->following;
}

std::optional<LogView::Row> LogViewPrivate::rowBefore(Row r) const
{
    if (r.row > 0)
        return Row{r.line, r.row - 1};
    // Steps to the last row of the line above, which has to be laid out to know how many rows it
    // has.
    if (r.line > 0)
        return Row{r.line - 1, rowsOf(r.line - 1) - 1};
    return std::nullopt;
}

std::optional<LogView::Row> LogViewPrivate::rowAfter(Row r) const
{
    if (r.row + 1 < rowsOf(r.line))
        return Row{r.line, r.row + 1};
    if (r.line + 1 < lineCount())
        return Row{r.line + 1, 0};
    return std::nullopt;
}

LogView::Position LogViewPrivate::endOfLog() const
{
    if (lineCount() == 0)
        return {};
    return {lineCount() - 1, shownLength(lineCount() - 1)};
}

LogView::Position LogViewPrivate::positionAt(QPointF point, bool onCharacter) const
{
    const std::vector<Placed> placed = placement();
    if (placed.empty())
        return {};
    // Above the first placed line, the result is its start, whatever the x.
    if (point.y() < placed.front().y)
        return {placed.front().line, 0};
    const auto cursor = onCharacter ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters;
    for (const Placed &p : placed) {
        const QTextLayout &laid = layoutOf(p.line);
        for (int r = 0; r < laid.lineCount(); ++r) {
            const QTextLine row = laid.lineAt(r);
            // The rows are visited downwards, so the first whose bottom lies below the point is
            // the one; testing its top isn't needed.
            if (point.y() < p.y + row.y() + row.height())
                return {p.line, row.xToCursor(point.x() - margin, cursor)};
        }
    }
    // Below all rows: the end of the last placed line, which need not be the last of the log.
    return {placed.back().line, shownLength(placed.back().line)};
}
