/*
 * Shows a growing log, laying out only the lines it needs. appendLine() stores the bytes and asks
 * for a frame; the timer gathers further lines until the frame starts, and the paint ends it.
 * placement() decides which lines stand where, upward from the last line while following_ is set,
 * else downward from anchor_; painting, paging and finding the place under the mouse go by it.
 * layoutOf() makes layouts on demand, and each paint drops those it did not draw. Selection ends
 * are a line and a column in the shown text, not in the bytes.
 */
#include "logview.h"

#include "showntext.h"


#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace {

// The least room a block gets. A line longer than this gets a block of just its own size.
constexpr size_t blockBytes = size_t(1) << 20;
constexpr int frameMs = 16;

// The X11 mouse selection: its text is made only when another program asks
// for it, not on every mouse release over a log of millions of lines.
class SelectionData final : public QMimeData {
public:
    // Copies the two ends, so a later change of the view's selection does not alter what this one
    // offers.
    SelectionData(LogView *view, LogView::Position from, LogView::Position to) : view_(view), from_(from), to_(to) {}

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &type) const override { return type == QLatin1String("text/plain"); }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        // The QPointer turns null when the view is destroyed, which may happen while the clipboard
        // still holds this object; the answer is then empty.
        if (type != QLatin1String("text/plain") || !view_)
            return {};
        return view_->textBetween(from_, to_);
    }

private:
    QPointer<LogView> view_;
    LogView::Position from_;
    LogView::Position to_;
};

}  // namespace

// ---- LineStore ---------------------------------------------------------------

void LineStore::append(std::string_view bytes)
{
    // A line is never split between blocks, so its view can be one run of bytes. When it does not
    // fit, the rest of the last block stays unused.
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes.size()) {
        Block block;
        block.capacity = std::max(blockBytes, bytes.size());
        // Left uninitialised: pages the log has not reached cost no memory.
        block.data = std::make_unique_for_overwrite<char[]>(block.capacity);
        blocks_.push_back(std::move(block));
    }
    Block &block = blocks_.back();
    // Block number and offset share one integer: block 2 at offset 10 is stored as (2 <<
    // offsetBits) | 10. It must be taken before `used` moves on, as it marks where this line
    // begins.
    starts_.push_back((std::uint64_t(blocks_.size() - 1) << offsetBits) | block.used);
    // An empty view may have a null pointer, which memcpy must not be given even for no bytes. The
    // line still has its start, equal to the next one's in the same block.
    if (!bytes.empty())
        std::memcpy(block.data.get() + block.used, bytes.data(), bytes.size());
    block.used += bytes.size();
}

std::string_view LineStore::operator[](qsizetype i) const
{
    constexpr std::uint64_t offsetMask = (std::uint64_t(1) << offsetBits) - 1;
    const std::uint64_t start = starts_[size_t(i)];
    const size_t block = size_t(start >> offsetBits);
    const size_t from = size_t(start & offsetMask);
    // A line ends where the next begins, or at the end of what its block
    // holds when the next one did not fit there.
    size_t to = blocks_[block].used;
    if (size_t(i) + 1 < starts_.size() && (starts_[size_t(i) + 1] >> offsetBits) == block)
        to = size_t(starts_[size_t(i) + 1] & offsetMask);
    return {blocks_[block].data.get() + from, to - from};
}

// ---- the view ------------------------------------------------------------------

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Always on, so that the viewport does not narrow, and every line wrap anew, when the log
    // outgrows the view. Lines wrap, so nothing is left to scroll sideways.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Single shot: requestFrame() starts it again for each frame, and endFrame() reads its being
    // active as a frame that has not begun.
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &LogView::startFrame);
    syncBar();
    installAccessibility();
}

LogView::~LogView() = default;

void LogView::appendLine(std::string_view bytes)
{
    // Nothing is laid out here, so a burst of lines costs little more than copying their bytes;
    // layouts wait for the frame.
    store_.append(bytes);
    requestFrame();
    emit appended();
}

QString LogView::shownLine(qsizetype i) const
{
    return text::ShownText(store_[i]);
}

int LogView::shownLength(qsizetype i) const
{
    // Uses the text of a layout already made, and otherwise makes the shown text only to measure
    // it. The result counts QString units, as columns do.
    const auto laid = layouts_.find(i);
    return int(laid != layouts_.end() ? laid->second->text().size() : shownLine(i).size());
}

qreal LogView::wrapWidth() const
{
    // At least 1, so that a view narrower than its two margins still gives the rows a positive
    // width.
    return std::max(1, viewport()->width() - 2 * margin);
}

QTextLayout &LogView::layoutOf(qsizetype i)
{
    // All layouts share one width, so the first call after a resize drops them all. The layout
    // returned is held by pointer: making others leaves it in place, but a new width, a font
    // change or the next paint may delete it.
    if (layoutWidth_ != wrapWidth()) {
        layouts_.clear();
        layoutWidth_ = wrapWidth();
    }
    std::unique_ptr<QTextLayout> &laid = layouts_[i];
    if (laid)
        return *laid;
    laid = std::make_unique<QTextLayout>(shownLine(i), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->setTextOption(option);
    laid->setCacheEnabled(true);
    // Each row as tall as its own glyphs need: those from fallback fonts
    // (control pictures, some Japanese) are taller than the log's font.
    qreal y = 0;
    laid->beginLayout();
    for (QTextLine row = laid->createLine(); row.isValid(); row = laid->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(layoutWidth_);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    laid->endLayout();
    return *laid;
}

qreal LogView::heightOf(qsizetype i)
{
    // Rows are stacked from 0 without gaps, so the bottom of the last one is the height of the
    // line. Even an empty line has one row to measure.
    const QTextLayout &laid = layoutOf(i);
    const QTextLine last = laid.lineAt(laid.lineCount() - 1);
    return last.y() + last.height();
}

int LogView::rowsOf(qsizetype i)
{
    return layoutOf(i).lineCount();
}

qreal LogView::rowTop(qsizetype i, int row)
{
    // The row may come from an anchor set at another width. If the anchor says row 5 and the line
    // now wraps into 3, the clamp gives row 2, the last.
    const QTextLayout &laid = layoutOf(i);
    return laid.lineAt(std::clamp(row, 0, laid.lineCount() - 1)).y();
}

void LogView::placeDown(Row from, std::vector<Placed> &out)
{
    const qreal bottom = viewport()->height();
    // Puts the top of row `from` at the view's top edge. If that row lies 30 below the top of its
    // line, y starts at -30 and the line's earlier rows fall above the view. The margin is added
    // only at the very start of the log.
    qreal y = (from == Row{} ? margin : 0) - rowTop(from.line, from.row);
    for (qsizetype i = from.line; i < lineCount() && y < bottom; ++i) {
        out.push_back({i, y});
        y += heightOf(i);
    }
}

std::vector<LogView::Placed> LogView::placement()
{
    std::vector<Placed> out;
    const qsizetype n = lineCount();
    if (n == 0)
        return out;
    // Lines are placed from the anchor down, so what the operator reads stays put while lines are
    // added at the end. endLines_ keeps its last value.
    if (!following_) {
        placeDown(anchor_, out);
        return out;
    }
    // Upward from the last line, so that a line taller than the view shows
    // its last rows.
    qreal y = viewport()->height() - margin;
    qsizetype whole = 0;
    // Stops at the first line that reaches the top edge, so the work depends on the view's height,
    // not on the log's length. That line may begin above the view and is then not counted as
    // whole.
    for (qsizetype i = n - 1; i >= 0 && y > 0; --i) {
        y -= heightOf(i);
        out.push_back({i, y});
        whole += y >= 0;
    }
    endLines_ = std::max<qsizetype>(1, whole);
    std::reverse(out.begin(), out.end());
    if (out.front().line == 0 && out.front().y > margin) {
        // All of it fits: it starts at the top, as a document does.
        out.clear();
        placeDown({}, out);
    }
    return out;
}

LogView::Row LogView::topRow()
{
    // The first row whose top is in view wins. The partly hidden one is kept for a row so tall
    // that no other begins inside the view.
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

void LogView::keepLayoutsOf(const std::vector<Placed> &placed)
{
    // Keeps memory to about one viewful. Layouts made for scrolling or for caret moves go here
    // too, at the next paint.
    std::erase_if(layouts_, [&](const auto &entry) {
        return std::none_of(placed.begin(), placed.end(), [&](const Placed &p) { return p.line == entry.first; });
    });
}

// ---- frames --------------------------------------------------------------------

// Lines that come faster than frames are drawn once a frame. The next frame
// starts one frame time after the last began, but never before the last
// paint has ended: a frame that takes longer than that only delays the next.
void LogView::requestFrame()
{
    // One frame serves all the lines that come before it begins, so further requests need do
    // nothing.
    if (framePending_)
        return;
    framePending_ = true;
    // If the last frame began 5 ms ago this waits 11 ms more; if 40 ms ago, or if there was none
    // yet, it does not wait. The timer still fires from the event loop, never from within
    // appendLine().
    const qint64 since = frameClock_.isValid() ? frameClock_.elapsed() : frameMs;
    frameTimer_.start(int(std::max<qint64>(0, frameMs - since)));
}

void LogView::startFrame()
{
    frameClock_.start();
    // endFrame() compares with this count to find lines that came between here and the end of the
    // paint.
    linesAtFrame_ = lineCount();
    announceLines();
    // When the view is scrolled back and its last paint did not reach the end of the log, new
    // lines change only the bar. No paint is asked for then, so the frame has to be ended here, or
    // framePending_ would block every later request.
    const bool draw = canPaint() && (following_ || shownToEnd_);
    if (draw && following_)
        placement();  // sizes the scroll bar; the paint finds these layouts made
    syncBar();
    if (draw)
        viewport()->update();  // the paint ends the frame
    else
        framePending_ = false;
}

void LogView::endFrame()
{
    if (!framePending_ || frameTimer_.isActive())  // a paint of its own, before the frame began
        return;
    framePending_ = false;
    // These lines asked for a frame while this one was pending and were turned away, so the
    // request is made again for them.
    if (lineCount() != linesAtFrame_)
        requestFrame();
}

bool LogView::canPaint() const
{
    // A window that is not exposed gets no paint, and a frame waiting for one would never end.
    const QWindow *shown = window()->windowHandle();
    return viewport()->isVisible() && shown && shown->isExposed();
}

// The bar counts lines: its end is the first line that shows whole when the
// view follows the end, as it was found the last time the end was drawn.
void LogView::syncBar()
{
    QScrollBar *bar = verticalScrollBar();
    const int last = int(std::min<qsizetype>(std::max<qsizetype>(0, lineCount() - endLines_), INT_MAX));
    // Setting range and value makes the bar call scrollContentsBy(). The flag tells it that the
    // operator did not move the bar; without it, an update could change the anchor or the
    // following.
    adjustingBar_ = true;
    bar->setRange(0, last);
    bar->setPageStep(int(std::min<qsizetype>(endLines_, INT_MAX)));
    bar->setValue(following_ ? last : int(std::min<qsizetype>(anchor_.line, last)));
    adjustingBar_ = false;
}

void LogView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const std::vector<Placed> placed = placement();
    for (const Placed &p : placed) {
        QTextLayout &laid = layoutOf(p.line);
        laid.draw(&painter, QPointF(margin, p.y), selectionFormats(p.line, laid.text().size()));
    }
    // Tells startFrame() whether lines added later could be in sight although the view does not
    // follow.
    shownToEnd_ = placed.empty() || placed.back().line == lineCount() - 1;
    // Only after drawing, which uses these layouts. endFrame() comes last, so that the next frame
    // is not scheduled before this paint's work is done.
    keepLayoutsOf(placed);
    endFrame();
}

QList<QTextLayout::FormatRange> LogView::selectionFormats(qsizetype i, qsizetype length) const
{
    const auto [from, to] = std::minmax(selectionStart_, selectionEnd_);
    if (from == to || i < from.line || i > to.line)
        return {};
    QTextLayout::FormatRange range;
    range.start = i == from.line ? from.column : 0;
    range.length = int((i == to.line ? to.column : length) - range.start);
    range.format.setBackground(palette().brush(QPalette::Highlight));
    range.format.setForeground(palette().brush(QPalette::HighlightedText));
    return {range};
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    syncBar();
}

void LogView::changeEvent(QEvent *event)
{
    // Layouts keep the font they were made with, and their heights follow from it, so none can be
    // used after the change.
    if (event->type() == QEvent::FontChange)
        layouts_.clear();
    QAbstractScrollArea::changeEvent(event);
}

// ---- scrolling -----------------------------------------------------------------

void LogView::setAnchor(Row row)
{
    if (lineCount() == 0)
        return;
    // The order counts: followIfEndShown() measures from anchor_ and may set following_ again, and
    // syncBar() reads both. So a log that fits the view goes on following wherever it is scrolled.
    following_ = false;
    anchor_ = row;
    followIfEndShown();
    syncBar();
    viewport()->update();
}

void LogView::follow()
{
    following_ = true;
    syncBar();
    viewport()->update();
}

// Once the last line shows whole, the view follows the end again.
void LogView::followIfEndShown()
{
    const qreal limit = viewport()->height() - margin;
    // Starts as placeDown() does, so both agree on where the lines stand. It returns at the first
    // line past the limit and so lays out at most about a viewful.
    qreal y = (anchor_ == Row{} ? margin : 0) - rowTop(anchor_.line, anchor_.row);
    for (qsizetype i = anchor_.line; i < lineCount(); ++i) {
        y += heightOf(i);
        if (y > limit)
            return;
    }
    following_ = true;
}

std::optional<LogView::Row> LogView::rowBefore(Row r)
{
    if (r.row > 0)
        return Row{r.line, r.row - 1};
    // Needs the layout of the line above to know its last row, so stepping back lays lines out one
    // at a time.
    if (r.line > 0)
        return Row{r.line - 1, rowsOf(r.line - 1) - 1};
    return std::nullopt;
}

std::optional<LogView::Row> LogView::rowAfter(Row r)
{
    if (r.row + 1 < rowsOf(r.line))
        return Row{r.line, r.row + 1};
    if (r.line + 1 < lineCount())
        return Row{r.line + 1, 0};
    return std::nullopt;
}

void LogView::scrollRows(int delta)
{
    if (lineCount() == 0)
        return;
    // Starts from what is in sight, not from anchor_, which is out of date while the view follows
    // the end.
    Row r = topRow();
    // Counts delta towards 0 from either side, and stops early at the first or last row of the
    // log.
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
int LogView::pageRows()
{
    const qreal bottom = viewport()->height();
    int whole = 0;
    for (const Placed &p : placement()) {
        const QTextLayout &laid = layoutOf(p.line);
        for (int r = 0; r < laid.lineCount(); ++r) {
            const qreal top = p.y + laid.lineAt(r).y();
            // Rows cut by either edge do not count. With 20 whole rows a page is 19; the result is
            // at least 1, so that a page key moves even in a very low view.
            whole += top >= 0 && top + laid.lineAt(r).height() <= bottom;
        }
    }
    return std::max(1, whole - 1);
}

void LogView::scrollContentsBy(int, int)
{
    if (adjustingBar_)
        return;
    const QScrollBar *bar = verticalScrollBar();
    // The end of the bar means following, not a fixed line, so dragging it there keeps new lines
    // in sight. Anywhere else its value is the line whose first row goes to the top.
    if (bar->value() >= bar->maximum())
        follow();
    else
        setAnchor({bar->value(), 0});
}

void LogView::wheelEvent(QWheelEvent *event)
{
    // Fine wheels and touchpads send parts of a step, which add up here. With 120 to a step, three
    // deltas of 50 make 150: one step, and 30 kept for the next event. A positive delta turns
    // towards older lines, hence the minus below.
    wheelRest_ += event->angleDelta().y();
    const int steps = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        scrollRows(-steps * QApplication::wheelScrollLines());
    event->accept();
}

// Shows the row of `p`: at the top when it is above the view, at the bottom
// when below.
void LogView::ensureVisible(Position p)
{
    if (lineCount() == 0)
        return;
    QTextLayout &laid = layoutOf(p.line);
    const QTextLine row = laid.lineForTextPosition(p.column);
    const Row target{p.line, row.isValid() ? row.lineNumber() : 0};
    const qreal bottom = viewport()->height();
    const std::vector<Placed> placed = placement();
    for (const Placed &shown : placed)
        if (shown.line == p.line) {
            const qreal top = shown.y + rowTop(target.line, target.row);
            if (top >= 0 && top + row.height() <= bottom)
                return;
        }
    // The target is above if its line comes before the first one placed, or is that line and the
    // row lies over the top edge. What is left is below the view or cut by its bottom.
    if (placed.empty() || p.line < placed.front().line ||
        (p.line == placed.front().line && placed.front().y + rowTop(target.line, target.row) < 0)) {
        setAnchor(target);
        return;
    }
    // Below: the rows above it fill the view.
    Row top = target;
    // Walks up from the target while whole rows fit. With a height of 100, a margin of 4 and rows
    // 20 tall, room is 76: three rows fit above, 16 is left, and the third becomes the top.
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

// ---- selection -----------------------------------------------------------------

LogView::Position LogView::endOfLog() const
{
    if (lineCount() == 0)
        return {};
    return {lineCount() - 1, shownLength(lineCount() - 1)};
}

LogView::Position LogView::positionAt(QPointF point, bool onCharacter)
{
    const std::vector<Placed> placed = placement();
    if (placed.empty())
        return {};
    // A point above all lines goes to the start of the first one placed, and one below them to the
    // end of the last, so a drag outside the text still has an end.
    if (point.y() < placed.front().y)
        return {placed.front().line, 0};
    // Between characters suits a caret, which goes to the nearer gap. A double click needs the
    // character under the pointer, even when its right half is hit.
    const auto cursor = onCharacter ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters;
    for (const Placed &p : placed) {
        const QTextLayout &laid = layoutOf(p.line);
        for (int r = 0; r < laid.lineCount(); ++r) {
            const QTextLine row = laid.lineAt(r);
            // Rows are tried from the top down, so the first whose bottom lies below the point is
            // the one hit. The margin comes off because layouts are drawn that far in.
            if (point.y() < p.y + row.y() + row.height())
                return {p.line, row.xToCursor(point.x() - margin, cursor)};
        }
    }
    return {placed.back().line, shownLength(placed.back().line)};
}

QString LogView::textBetween(Position from, Position to) const
{
    if (to < from)
        std::swap(from, to);
    // On an empty log this makes to.line -1, so neither loop runs and the text is empty.
    to.line = std::min(to.line, lineCount() - 1);
    // A line never shows more characters than it has bytes: one allocation
    // for the whole text, however many lines it spans.
    qsizetype bound = 0;
    for (qsizetype i = from.line; i <= to.line; ++i)
        bound += qsizetype(store_[i].size()) + 1;
    QString out;
    out.reserve(bound);
    for (qsizetype i = from.line; i <= to.line; ++i) {
        const QString shown = shownLine(i);
        // Columns are held within the text as it shows now, and `end` never falls before `begin`,
        // so sliced() stays in range.
        const qsizetype begin = i == from.line ? std::min<qsizetype>(from.column, shown.size()) : 0;
        const qsizetype end = i == to.line ? std::clamp<qsizetype>(to.column, begin, shown.size()) : shown.size();
        // A newline goes before each line but the first, so the text ends without one.
        if (i > from.line)
            out += QLatin1Char('\n');
        out += QStringView(shown).sliced(begin, end - begin);
    }
    return out;
}

QString LogView::selectedText() const
{
    return hasSelection() ? textBetween(selectionStart_, selectionEnd_) : QString();
}

void LogView::select(Position anchor, Position cursor)
{
    // `anchor` stays where the selection began and `cursor` is the end that moves; either may come
    // first in the log. The mouse selection is not offered here but by the callers, once a key or
    // drag is done, since a drag comes through here at every move.
    selectionStart_ = anchor;
    selectionEnd_ = cursor;
    viewport()->update();
    if (QAccessible::isActive()) {
        const auto [from, to] = std::minmax(anchor, cursor);
        // Offsets into the whole log are counted in 64 bits, but accessibility takes int, so those
        // past INT_MAX are reported as INT_MAX.
        QAccessibleTextSelectionEvent changed(this, int(std::min<qint64>(offsetOf(from), INT_MAX)),
                                              int(std::min<qint64>(offsetOf(to), INT_MAX)));
        changed.setCursorPosition(int(std::min<qint64>(offsetOf(cursor), INT_MAX)));
        QAccessible::updateAccessibility(&changed);
    }
}

void LogView::selectAll()
{
    select({}, endOfLog());
    offerSelection();
}

void LogView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::offerSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of the object. An empty selection offers nothing and leaves
    // the earlier offer in place, so a plain click does not wipe it.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(new SelectionData(this, selectionStart_, selectionEnd_), QClipboard::Selection);
}

// Where a key moves the caret `p` when Shift extends the selection.
LogView::Position LogView::moved(Position p, int key, bool control)
{
    QTextLayout &laid = layoutOf(p.line);
    const int length = int(laid.text().size());
    switch (key) {
    case Qt::Key_Left:
        // The layout steps over whole characters, so a caret never lands inside a surrogate pair.
        // At column 0 it goes to the end of the line above.
        if (p.column > 0)
            return {p.line, laid.previousCursorPosition(p.column)};
        return p.line > 0 ? Position{p.line - 1, shownLength(p.line - 1)} : p;
    case Qt::Key_Right:
        if (p.column < length)
            return {p.line, laid.nextCursorPosition(p.column)};
        return p.line + 1 < lineCount() ? Position{p.line + 1, 0} : p;
    case Qt::Key_Home:
        return control ? Position{} : Position{p.line, 0};
    case Qt::Key_End:
        return control ? endOfLog() : Position{p.line, length};
    case Qt::Key_Up:
    case Qt::Key_Down:
        return movedByRow(p, key == Qt::Key_Up ? -1 : 1);
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Each step starts from the last one's result. Once at the start or end of the log,
        // further steps stay there.
        for (int i = 0, page = pageRows(); i < page; ++i)
            p = movedByRow(p, key == Qt::Key_PageUp ? -1 : 1);
        return p;
    default:
        return p;
    }
}

// The caret one row up or down, as near its place across as that row allows.
LogView::Position LogView::movedByRow(Position p, int step)
{
    const QTextLine row = layoutOf(p.line).lineForTextPosition(p.column);
    if (!row.isValid())
        return p;
    const qreal x = row.cursorToX(p.column);
    qsizetype line = p.line;
    int target = row.lineNumber() + step;
    if (target < 0) {
        if (line == 0)
            return {0, 0};
        target = rowsOf(--line) - 1;
    } else if (target >= rowsOf(line)) {
        if (line + 1 >= lineCount())
            return endOfLog();
        ++line;
        target = 0;
    }
    return {line, layoutOf(line).lineAt(target).xToCursor(x)};
}

// ---- input ---------------------------------------------------------------------

void LogView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool navigation = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                            key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp ||
                            key == Qt::Key_PageDown;
    // Comes before the plain keys, whose switch does not look at Shift and would scroll instead.
    if (navigation && (event->modifiers() & Qt::ShiftModifier) && lineCount() > 0) {
        const Position to = moved(selectionEnd_, key, control);
        select(selectionStart_, to);
        ensureVisible(to);
        offerSelection();
        return;
    }
    switch (key) {
    case Qt::Key_Up:
        scrollRows(-1);
        return;
    case Qt::Key_Down:
        scrollRows(1);
        return;
    case Qt::Key_PageUp:
        scrollRows(-pageRows());
        return;
    case Qt::Key_PageDown:
        scrollRows(pageRows());
        return;
    case Qt::Key_Home:
        if (control) {
            setAnchor({});
            return;
        }
        // Home and End without Control do nothing here; ignore() below lets the parent widget have
        // them.
        break;
    case Qt::Key_End:
        if (control) {
            follow();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Position p = positionAt(event->position());
    // With Shift the old start stays and only the moving end jumps here. Without it both ends meet
    // at the click, which clears the selection.
    select(event->modifiers() & Qt::ShiftModifier ? selectionStart_ : p, p);
    dragging_ = true;
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past an edge scrolls a row for every move.
    if (event->position().y() < 0)
        scrollRows(-1);
    else if (event->position().y() > viewport()->height())
        scrollRows(1);
    // Comes after the scrolling, so that the position is looked up among the lines as they now
    // stand.
    select(selectionStart_, positionAt(event->position()));
}

void LogView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    offerSelection();
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Position p = positionAt(event->position(), true);
    if (p.line >= lineCount())
        return;
    const QString text = layoutOf(p.line).text();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    // Looks for the end from one past the character, so that a word of one character is not taken
    // to end before it. In "ab cde", hit at column 4, the search from 5 gives 6 and the one back
    // from 4 gives 3: "cde". With no boundary found the result is -1, and the ends of the line
    // stand in.
    words.setPosition(std::min<qsizetype>(p.column + 1, text.size()));
    const qsizetype end = words.isAtBoundary() ? words.position() : words.toNextBoundary();
    words.setPosition(p.column);
    const qsizetype begin = words.isAtBoundary() ? words.position() : words.toPreviousBoundary();
    select({p.line, int(std::max<qsizetype>(0, begin))}, {p.line, int(end < 0 ? text.size() : end)});
    offerSelection();
}

QMenu *LogView::createContextMenu()
{
    auto *menu = new QMenu(this);
    // The shortcuts are shown, as in a text box's own menu; the keys
    // themselves are the view's.
    const auto label = [](const QString &text, QKeySequence::StandardKey key) {
        // Qt shows what follows the tab in the shortcut column without making it a working
        // shortcut; keyPressEvent() handles the keys.
        return text + QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction *copyAction = menu->addAction(label(tr("&Copy"), QKeySequence::Copy), this, &LogView::copy);
    copyAction->setEnabled(hasSelection());
    QAction *all = menu->addAction(label(tr("Select All"), QKeySequence::SelectAll), this, &LogView::selectAll);
    all->setEnabled(lineCount() > 0);
    return menu;
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    // popup() returns at once, so the menu has to delete itself on closing; otherwise each one
    // would stay until the view, its parent, goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
