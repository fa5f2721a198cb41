// Selection and input: the mouse, the context menu and the clipboard.

#include "logview_p.h"

#include "clocktime.h"
#include "hexrows.h"
#include "localtext.h"
#include "showntext.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The one name under which a log's raw bytes are offered; copy() and SelectionData both take it
// from here, so the two offers agree.
QString bytesType()
{
    return QStringLiteral("application/octet-stream");
}

// The X11 mouse selection: its text is made only when another program asks
// for it, not on every mouse release over a log of millions of lines.
class SelectionData final : public QMimeData {
public:
    // Two places are kept and no text. They may come in either order, since textBetween and
    // bytesBetween sort them.
    SelectionData(LogView *view, LogView::Position from, LogView::Position to) : view_(view), from_(from), to_(to) {}

    QStringList formats() const override { return {QStringLiteral("text/plain"), bytesType()}; }
    bool hasFormat(const QString &type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        // The clipboard can hold this object longer than the view lives. The QPointer is null by
        // then, and the request gets an empty answer.
        if (!view_)
            return {};
        if (type == QLatin1String("text/plain"))
            return view_->textBetween(from_, to_);
        if (type == bytesType())
            return view_->bytesBetween(from_, to_);
        return {};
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
    // A selection made upwards has its caret before its anchor, so the ends are sorted here rather
    // than by each caller.
    if (to < from)
        std::swap(from, to);
    // With no lines this makes the last line -1, so neither loop runs and the text is empty.
    to.line = std::min(to.line, lineCount() - 1);
    // Most lines show no more characters than they have bytes: one
    // allocation for most texts, however many lines they span.
    const qsizetype perLine = (timesShown() != text::TimesShown::off ? text::clockTimeLength + 2 : 1) + (showsLineEnds() ? 2 : 0);
    qsizetype bound = 0;
    // Only an estimate: typed lines are stored without bytes and count for perLine alone, and the
    // string grows if they need more.
    for (qsizetype i = from.line; i <= to.line; ++i)
        bound += qsizetype(line(i).size()) + perLine;
    QString out;
    out.reserve(bound);
    for (qsizetype i = from.line; i <= to.line; ++i) {
        const QString shown = d_->shownLine(i);
        // Columns past the line's end are cut back, and the end never falls before the beginning,
        // so sliced() gets no negative length: columns 12 to 15 of a line showing 10 characters
        // become 10 to 10, which is nothing.
        const qsizetype begin = i == from.line ? std::min<qsizetype>(from.column, shown.size()) : 0;
        const qsizetype end = i == to.line ? std::clamp<qsizetype>(to.column, begin, shown.size()) : shown.size();
        if (i > from.line)
            out += QLatin1Char('\n');
        // Where this line's piece begins, so the replacement below runs over the new piece and not
        // again over all that came before it.
        const qsizetype at = out.size();
        out += QStringView(shown).sliced(begin, end - begin);
        // Hex rows are rows of the text as well, wherever it goes.
        if (showsHexRows())
            std::replace(out.begin() + at, out.end(), QChar(QChar::LineSeparator), QChar(QLatin1Char('\n')));
    }
    return out;
}

// Gives logged lines as the bytes stored for them, without the time or the line end the view
// shows, and with one '\n' between lines. Columns count shown characters, so each end is first
// moved into the line's own text and then turned into a byte offset.
QByteArray LogView::bytesBetween(Position from, Position to) const
{
    if (to < from)
        std::swap(from, to);
    to.line = std::min(to.line, lineCount() - 1);
    QByteArray out;
    for (qsizetype i = from.line; i <= to.line; ++i) {
        const QString shown = d_->shownLine(i);
        const qsizetype begin = i == from.line ? std::min<qsizetype>(from.column, shown.size()) : 0;
        const qsizetype end = i == to.line ? std::clamp<qsizetype>(to.column, begin, shown.size()) : shown.size();
        if (i > from.line)
            out += '\n';
        // The store has no bytes for what the operator typed, not even where it follows the last
        // logged line, so these lines are encoded from the text shown.
        if (i >= d_->logged || d_->typed.contains(i)) {
            out += QByteArray::fromStdString(text::LocalText(shown.sliced(begin, end - begin)));
            continue;
        }
        // The text's own places, between the time and the end shown.
        const qsizetype start = timesShown() != text::TimesShown::off ? text::clockTimeLength + 1 : 0;
        // The characters left once time and end mark are taken off. Were start 9, with 20
        // characters shown and a mark of 2, length would be 9, and a selection of columns 0 to 12
        // would become 0 to 3.
        const qsizetype length = shown.size() - start - d_->layouts.markLength(i);
        const qsizetype textFrom = std::clamp<qsizetype>(begin - start, 0, length);
        const qsizetype textTo = std::clamp<qsizetype>(end - start, 0, length);
        const std::string_view bytes = line(i);
        const auto before = [&](qsizetype column) {
            return showsHexRows() ? text::BytesInHexLineBefore(bytes, column) : text::BytesShownBefore(bytes, column);
        };
        const size_t first = textFrom == 0 ? 0 : before(textFrom);
        // An end at the text's own end takes all the remaining bytes without a lookup. Otherwise
        // the end is kept from falling before first, as the unsigned difference below would wrap.
        const size_t last = textTo == length ? bytes.size() : std::max(first, before(textTo));
        out.append(bytes.data() + first, qsizetype(last - first));
    }
    return out;
}

bool LogView::hasSelection() const
{
    return d_->selectionAnchor != d_->caret;
}

QString LogView::selectedText() const
{
    return hasSelection() ? textBetween(d_->selectionAnchor, d_->caret) : QString();
}

// The places come in log order, whichever of them holds the caret; with nothing selected both are
// the caret's.
std::pair<LogView::Position, LogView::Position> LogView::selection() const
{
    const Position caret = d_->caretNow();
    if (!hasSelection())
        return {caret, caret};
    const auto [from, to] = std::minmax(d_->selectionAnchor, caret);
    return {from, to};
}

void LogView::setSelection(Position from, Position to)
{
    if (lineCount() == 0)
        return;
    const auto clamped = [this](Position p) {
        p.line = std::clamp<qsizetype>(p.line, 0, lineCount() - 1);
        p.column = std::clamp(p.column, 0, d_->shownLength(p.line));
        return p;
    };
    from = clamped(from);
    to = clamped(to);
    d_->select(from, to);
    d_->ensureVisible(from);
    // The caret's end comes last, so it is the one in sight when the view can't show both.
    d_->ensureVisible(to);
    d_->offerSelection();
}

// `from` stays put as the anchor and `to` becomes the caret; they need not be in order.
void LogViewPrivate::select(Position from, Position to)
{
    // Kept because announceCaret, called last, is given the ends as they were before this change.
    const Position oldAnchor = selectionAnchor;
    const Position oldCaret = caret;
    selectionAnchor = from;
    caret = to;
    // Only a bare caret counts as being at the end; a selection that reaches the end of the log
    // does not.
    caretAtEnd = from == to && to == endOfLog();
    caretAim.reset();
    showCaret();
    q->viewport()->update();
    emit q->caretMoved();
    if (heard())
        announceCaret(oldAnchor, oldCaret);
}

void LogView::selectAll()
{
    d_->select({}, d_->endOfLog());
    d_->offerSelection();
}

// Both forms are made at once, unlike the mouse selection's, so cut() can delete the text right
// after. With nothing selected the clipboard keeps what it had.
void LogView::copy() const
{
    if (!hasSelection())
        return;
    auto *copied = new QMimeData;  // the clipboard's, once set
    copied->setText(selectedText());
    copied->setData(bytesType(), bytesBetween(d_->selectionAnchor, d_->caret));
    QGuiApplication::clipboard()->setMimeData(copied);
}

void LogViewPrivate::offerSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard takes over the new object. Where the platform has no mouse selection, nothing
    // is made.
    if (q->hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(new SelectionData(q, selectionAnchor, caret), QClipboard::Selection);
}

// ---- the mouse -----------------------------------------------------------------

void LogViewPrivate::dragTo(QPointF point)
{
    // Remembered for the automatic scrolling, whose callback scrolls and then drags to this point
    // again: the selection grows under a mouse that is held still.
    dragPoint = point;
    select(selectionAnchor, positionAt(point));
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons leave the selection alone, so a right click can open the menu on it.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    d_->catchUpCaret();
    const Position p = d_->positionAt(event->position());
    // With Shift the old anchor stays and only the caret moves; without it an empty selection
    // starts at the point pressed.
    d_->select(event->modifiers() & Qt::ShiftModifier ? d_->selectionAnchor : p, p);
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

// Leaves `dragging` unset, so moves with the button still held do not disturb the word just
// selected.
void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Position p = d_->positionAt(event->position(), true);
    if (p.line >= lineCount())
        return;
    const QString text = d_->layoutOf(p.line).text();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    // The end is looked for one place past the click, or a click on a word's first letter would
    // find the boundary before it. In "ab cd" a click at column 3 searches from 4 and ends at 5;
    // the beginning, searched from 3 itself, is 3.
    words.setPosition(std::min<qsizetype>(p.column + 1, text.size()));
    const qsizetype end = words.isAtBoundary() ? words.position() : words.toNextBoundary();
    words.setPosition(p.column);
    const qsizetype begin = words.isAtBoundary() ? words.position() : words.toPreviousBoundary();
    // The finder answers -1 when there is no further boundary; the line's own beginning or end
    // stands in.
    d_->select({p.line, int(std::max<qsizetype>(0, begin))}, {p.line, int(end < 0 ? text.size() : end)});
    d_->offerSelection();
    emit doubleClicked(p);
}

// ---- the context menu ----------------------------------------------------------

QMenu *LogView::createContextMenu()
{
    auto *menu = new QMenu(this);
    // The shortcuts are shown, as in a text box's own menu; the keys
    // themselves are the view's.
    const auto label = [](const QString &text, QKeySequence::StandardKey key) {
        // A menu shows what follows the tab as the shortcut, without binding the key.
        return text + QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    const bool editable = !isReadOnly();
    if (editable) {
        QAction *cutAction = menu->addAction(label(tr("Cu&t"), QKeySequence::Cut), this, &LogView::cut);
        // Whether an item is enabled is settled as the menu is made, by the same test the action
        // makes when it runs.
        cutAction->setEnabled(d_->selectionEditable());
    }
    QAction *copyAction = menu->addAction(label(tr("&Copy"), QKeySequence::Copy), this, &LogView::copy);
    copyAction->setEnabled(hasSelection());
    if (editable) {
        const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
        QAction *pasteAction = menu->addAction(label(tr("&Paste"), QKeySequence::Paste), this, &LogView::paste);
        pasteAction->setEnabled(clip && clip->hasText() && !clip->text().isEmpty());
        QAction *deleteAction = menu->addAction(tr("Delete"), this, &LogView::deleteSelection);
        deleteAction->setEnabled(d_->selectionEditable());
        menu->addSeparator();
    }
    QAction *all = menu->addAction(label(tr("Select All"), QKeySequence::SelectAll), this, &LogView::selectAll);
    all->setEnabled(lineCount() > 0);
    return menu;
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    const std::vector<LogViewPrivate::Placed> placed = d_->placement();
    // The event's point is the view's, while placed lines are measured from the top of the
    // viewport.
    const qreal y = viewport()->mapFrom(this, event->pos()).y();
    // Stays -1 when the point is below the last line or in a margin, and listeners are told so.
    qsizetype under = -1;
    for (const LogViewPrivate::Placed &p : placed)
        if (y >= p.y && y < p.y + d_->heightOf(p.line))
            under = p.line;
    // Sent before the menu pops up, so that listeners can still add to it.
    emit contextMenuOpening(menu, under);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    // Opened by a key, the menu is read from an item: none current, a
    // screen reader says only that a menu opened.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The first item that can be chosen: in a read-only log with nothing selected, Copy is
        // passed over for Select All.
        for (QAction *action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator()) {
                menu->setActiveAction(action);
                break;
            }
        }
    }
}
