// The caret: where the keys move it, and how it and the focus show, as in a
// text box.

#include "logview_p.h"

#include "focusframe.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>

namespace {

bool movesAcross(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

bool movesUpOrDown(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

// The end of the row that holds `column`, where a text box's End puts the
// caret: before the space the row was broken at, so that it stays on the row.
int rowEnd(const QTextLayout &laid, int column)
{
    const QTextLine row = laid.lineForTextPosition(column);
    if (!row.isValid() || row.lineNumber() + 1 == laid.lineCount())
        return int(laid.text().size());
    int end = row.textStart() + row.textLength();
    if (end > row.textStart() && laid.text().at(end - 1).isSpace())
        --end;
    return end;
}

}  // namespace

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
    if (d_->editKey(event))
        return;
    if (!d_->caretKey(event->key(), event->modifiers()))
        event->ignore();
}

bool LogViewPrivate::caretKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!movesAcross(key) && !movesUpOrDown(key))
        return false;
    if (lineCount() == 0)
        return true;
    catchUpCaret();
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const int step = key == Qt::Key_Up || key == Qt::Key_PageUp || key == Qt::Key_Left ? -1 : 1;
    if (control && !shift && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // The view a row, the caret where it was: as in a text box.
        scrollRows(step);
        return true;
    }
    const qreal aim = caretAim.value_or(xOf(caret));
    if (!shift && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        pageBy(step, aim);
        return true;
    }
    Position to = moved(caret, key, control, aim);
    if (!shift && q->hasSelection() && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        // Off a selection, Left and Right go to its near end.
        const auto [first, last] = std::minmax(selectionAnchor, caret);
        to = step < 0 ? first : last;
    }
    select(shift ? selectionAnchor : to, to);
    if (movesUpOrDown(key))
        caretAim = aim;
    if (key == Qt::Key_End && control && !shift)
        follow();
    else
        ensureVisible(to);
    if (shift)
        offerSelection();
    return true;
}

// Where a key moves the caret `p`; Up and Down aim at `aim` across.
LogView::Position LogViewPrivate::moved(Position p, int key, bool control, qreal aim) const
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
    case Qt::Key_Home: {
        const QTextLine row = laid.lineForTextPosition(p.column);
        return control ? Position{} : Position{p.line, row.isValid() ? row.textStart() : 0};
    }
    case Qt::Key_End:
        return control ? endOfLog() : Position{p.line, rowEnd(laid, p.column)};
    case Qt::Key_Up:
    case Qt::Key_Down:
        return movedByRow(p, key == Qt::Key_Up ? -1 : 1, aim);
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        for (int i = 0, page = pageRows(); i < page; ++i)
            p = movedByRow(p, key == Qt::Key_PageUp ? -1 : 1, aim);
        return p;
    default:
        return p;
    }
}

// The caret one row up or down, as near `aim` across as that row allows;
// on the first or the last row it stays, as a text box's does.
LogView::Position LogViewPrivate::movedByRow(Position p, int step, qreal aim) const
{
    const QTextLine row = layoutOf(p.line).lineForTextPosition(p.column);
    if (!row.isValid())
        return p;
    qsizetype line = p.line;
    int target = row.lineNumber() + step;
    if (target < 0) {
        if (line == 0)
            return p;
        target = rowsOf(--line) - 1;
    } else if (target >= rowsOf(line)) {
        if (line + 1 >= lineCount())
            return p;
        ++line;
        target = 0;
    }
    return {line, layoutOf(line).lineAt(target).xToCursor(aim)};
}

// PageUp and PageDown without Shift, as a text box pages: the view moves a
// page, and the caret as many rows, keeping its place on screen.
void LogViewPrivate::pageBy(int step, qreal aim)
{
    ensureVisible(caret);
    const int rows = pageRows();
    scrollRows(step * rows);
    Position to = caret;
    for (int i = 0; i < rows; ++i)
        to = movedByRow(to, step, aim);
    select(to, to);
    caretAim = aim;
    ensureVisible(to);
}

qreal LogViewPrivate::xOf(Position p) const
{
    const QTextLine row = layoutOf(p.line).lineForTextPosition(p.column);
    return row.isValid() ? row.cursorToX(p.column) : 0;
}

void LogViewPrivate::catchUpCaret()
{
    if (!caretAtEnd)
        return;
    const Position end = endOfLog();
    if (caret == end && selectionAnchor == end)
        return;
    selectionAnchor = caret = end;
    emit q->caretMoved();
}

// ---- showing it ----------------------------------------------------------------

// Shown again at once after a move, and blinking while the view has the
// focus, at the desktop's pace.
void LogViewPrivate::showCaret()
{
    caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (q->hasFocus() && flash > 0)
        caretBlink.start(flash / 2);
    else
        caretBlink.stop();
}

void LogViewPrivate::blinkCaret()
{
    caretOn = !caretOn;
    q->viewport()->update(caretRect);
}

void LogViewPrivate::paintCaret(QPainter &painter, const Placed &placed)
{
    if (placed.line != caret.line || !q->hasFocus())
        return;
    const QTextLayout &laid = layoutOf(placed.line);
    const QTextLine row = laid.lineForTextPosition(caret.column);
    if (!row.isValid())
        return;
    const QPointF at(margin, placed.y);
    caretRect = QRectF(at.x() + row.cursorToX(caret.column) - 1, at.y() + row.y(), 3, row.height()).toAlignedRect();
    if (caretOn)
        laid.drawCursor(&painter, at, caret.column, 1);
}

void LogViewPrivate::paintCaretAlone(QPainter &painter)
{
    if (readOnly || lineCount() > 0 || !q->hasFocus())
        return;
    const qreal height = QFontMetricsF(q->font()).height();
    caretRect = QRectF(margin - 1, margin, 3, height).toAlignedRect();
    if (caretOn)
        painter.fillRect(QRectF(margin, margin, 1, height), q->palette().color(QPalette::Text));
}

// A frame in the highlight colour inside the viewport's edge while the view
// has the focus: the text box it replaces showed none.
void LogViewPrivate::paintFocus(QPainter &painter) const
{
    if (!q->hasFocus())
        return;
    PaintFocusFrame(painter, q->viewport()->rect(), q->palette().brush(QPalette::Highlight));
}

void LogView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    d_->showCaret();
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    d_->caretBlink.stop();
    viewport()->update();
}
