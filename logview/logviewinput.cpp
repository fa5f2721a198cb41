// Selection and input: keys, the mouse, the context menu and the clipboard.

#include "logview_p.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace {

// The X11 mouse selection: its text is made only when another program asks
// for it, not on every mouse release over a log of millions of lines.
class SelectionData final : public QMimeData {
public:
    SelectionData(LogView *view, LogView::Position from, LogView::Position to) : view_(view), from_(from), to_(to) {}

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &type) const override { return type == QLatin1String("text/plain"); }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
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

// ---- selection -----------------------------------------------------------------

QString LogView::textBetween(Position from, Position to) const
{
    if (to < from)
        std::swap(from, to);
    to.line = std::min(to.line, lineCount() - 1);
    // A line never shows more characters than it has bytes: one allocation
    // for the whole text, however many lines it spans.
    qsizetype bound = 0;
    for (qsizetype i = from.line; i <= to.line; ++i)
        bound += qsizetype(line(i).size()) + 1;
    QString out;
    out.reserve(bound);
    for (qsizetype i = from.line; i <= to.line; ++i) {
        const QString shown = d_->shownLine(i);
        const qsizetype begin = i == from.line ? std::min<qsizetype>(from.column, shown.size()) : 0;
        const qsizetype end = i == to.line ? std::clamp<qsizetype>(to.column, begin, shown.size()) : shown.size();
        if (i > from.line)
            out += QLatin1Char('\n');
        out += QStringView(shown).sliced(begin, end - begin);
    }
    return out;
}

bool LogView::hasSelection() const
{
    return d_->selectionStart != d_->selectionEnd;
}

QString LogView::selectedText() const
{
    return hasSelection() ? textBetween(d_->selectionStart, d_->selectionEnd) : QString();
}

void LogViewPrivate::select(Position from, Position cursor)
{
    selectionStart = from;
    selectionEnd = cursor;
    q->viewport()->update();
    if (QAccessible::isActive()) {
        const auto [first, last] = std::minmax(from, cursor);
        QAccessibleTextSelectionEvent changed(q, int(std::min<qint64>(offsetOf(first), INT_MAX)),
                                              int(std::min<qint64>(offsetOf(last), INT_MAX)));
        changed.setCursorPosition(int(std::min<qint64>(offsetOf(cursor), INT_MAX)));
        QAccessible::updateAccessibility(&changed);
    }
}

void LogView::selectAll()
{
    d_->select({}, d_->endOfLog());
    d_->offerSelection();
}

void LogView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogViewPrivate::offerSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (q->hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(new SelectionData(q, selectionStart, selectionEnd), QClipboard::Selection);
}

// Where a key moves the caret `p` when Shift extends the selection.
LogView::Position LogViewPrivate::moved(Position p, int key, bool control) const
{
    const QTextLayout &laid = layoutOf(p.line);
    const int length = int(laid.text().size());
    switch (key) {
    case Qt::Key_Left:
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
        for (int i = 0, page = pageRows(); i < page; ++i)
            p = movedByRow(p, key == Qt::Key_PageUp ? -1 : 1);
        return p;
    default:
        return p;
    }
}

// The caret one row up or down, as near its place across as that row allows.
LogView::Position LogViewPrivate::movedByRow(Position p, int step) const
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

// ---- keys ----------------------------------------------------------------------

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
    if (navigation && (event->modifiers() & Qt::ShiftModifier) && lineCount() > 0) {
        const Position to = d_->moved(d_->selectionEnd, key, control);
        d_->select(d_->selectionStart, to);
        d_->ensureVisible(to);
        d_->offerSelection();
        return;
    }
    switch (key) {
    case Qt::Key_Up:
        d_->scrollRows(-1);
        return;
    case Qt::Key_Down:
        d_->scrollRows(1);
        return;
    case Qt::Key_PageUp:
        d_->scrollRows(-d_->pageRows());
        return;
    case Qt::Key_PageDown:
        d_->scrollRows(d_->pageRows());
        return;
    case Qt::Key_Home:
        if (control) {
            d_->setAnchor({});
            return;
        }
        break;
    case Qt::Key_End:
        if (control) {
            d_->follow();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

// ---- the mouse -----------------------------------------------------------------

void LogViewPrivate::dragTo(QPointF point)
{
    dragPoint = point;
    select(selectionStart, positionAt(point));
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Position p = d_->positionAt(event->position());
    d_->select(event->modifiers() & Qt::ShiftModifier ? d_->selectionStart : p, p);
    d_->dragging = true;
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!d_->dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // Past an edge the view scrolls on by itself while the button is held
    // (AutoScroll), whether the mouse moves or not.
    const qreal rowHeight = QFontMetricsF(font()).lineSpacing();
    d_->autoScroll.pointerAt(event->position().y(), viewport()->height(), rowHeight);
    d_->dragTo(event->position());
}

void LogView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !d_->dragging)
        return;
    d_->dragging = false;
    d_->autoScroll.stop();
    d_->offerSelection();
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Position p = d_->positionAt(event->position(), true);
    if (p.line >= lineCount())
        return;
    const QString text = d_->layoutOf(p.line).text();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(std::min<qsizetype>(p.column + 1, text.size()));
    const qsizetype end = words.isAtBoundary() ? words.position() : words.toNextBoundary();
    words.setPosition(p.column);
    const qsizetype begin = words.isAtBoundary() ? words.position() : words.toPreviousBoundary();
    d_->select({p.line, int(std::max<qsizetype>(0, begin))}, {p.line, int(end < 0 ? text.size() : end)});
    d_->offerSelection();
}

// ---- the context menu ----------------------------------------------------------

QMenu *LogView::createContextMenu()
{
    auto *menu = new QMenu(this);
    // The shortcuts are shown, as in a text box's own menu; the keys
    // themselves are the view's.
    const auto label = [](const QString &text, QKeySequence::StandardKey key) {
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
