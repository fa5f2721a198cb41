// What the operator types into a log that is not read-only. The lines logged
// stay as they came; the operator's text follows the last of them and can be
// edited until the next line is logged, which comes after it. Editing
// rewrites only that text: it costs the length of what was typed, never the
// log's.

#include "logview_p.h"

#include "clocktime.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>
#include <climits>

namespace {

// What a text box takes as typed: printable text, but not a shortcut's.
bool typedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Joiners and direction marks, typed with Control and Shift on some desktops.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers m = event->modifiers();
    if (m == Qt::ControlModifier || m == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// Pasted text with its line breaks as the log keeps them, one '\n' each.
QString withLineFeeds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace

LogView::Position LogViewPrivate::editStart() const
{
    if (logged == 0)
        return {};
    if (loggedLength < 0)
        loggedLength = int(layouts.loggedLine(logged - 1).size());
    return {logged - 1, loggedLength};
}

bool LogViewPrivate::selectionEditable() const
{
    return q->hasSelection() && editable(std::min(selectionAnchor, caret));
}

qsizetype LogViewPrivate::typedOffset(Position p) const
{
    Position at = editStart();
    qsizetype offset = 0;
    for (; at.line < p.line; ++at.line, at.column = 0)
        offset += shownLength(at.line) - at.column + 1;
    return offset + p.column - at.column;
}

LogView::Position LogViewPrivate::typedPosition(qsizetype offset) const
{
    for (Position at = editStart();; ++at.line, at.column = 0) {
        const int length = at.line < lineCount() ? shownLength(at.line) : 0;
        if (offset <= length - at.column || at.line + 1 >= lineCount())
            return {at.line, int(std::min<qsizetype>(at.column + offset, length))};
        offset -= length - at.column + 1;
    }
}

void LogViewPrivate::setTyped(const QString &text)
{
    // The last logged line (or, in a log with none, the first line) is
    // the first that may change.
    const qsizetype first = std::max<qsizetype>(0, logged - 1);
    store.truncate(logged);
    std::erase_if(typed, [first](const auto &entry) { return entry.first >= first; });
    layouts.forgetFrom(first);
    charStarts.resize(std::min(charStarts.size(), size_t(first) + 1));
    if (text.isEmpty())
        return;
    // Typed lines carry the time they were typed: a chunk of the store
    // holds lines close in time.
    const qint64 now = text::WallClockMs();
    const QStringList parts = text.split(QLatin1Char('\n'));
    if (logged == 0) {
        store.append({}, now);
        typed[0] = parts[0];
    } else if (!parts[0].isEmpty()) {
        typed[first] = layouts.loggedLine(first) + parts[0];
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        store.append({}, now);
        takeGivenUp();
        typed[store.size() - 1] = parts[i];
    }
}

void LogViewPrivate::replaceTyped(Position from, Position to, const QString &text)
{
    announceLines();  // lines logged before the edit are told as such first
    const bool telling = heard();
    const QString removed = telling ? q->textBetween(from, to) : QString();
    const int at = telling ? int(std::min<qint64>(offsetOf(from), INT_MAX)) : 0;

    QString all = q->textBetween(editStart(), endOfLog());
    const qsizetype begin = typedOffset(from);
    all.replace(begin, typedOffset(to) - begin, text);
    setTyped(all);
    announced = lineCount();
    if (telling && !removed.isEmpty()) {
        QAccessibleTextRemoveEvent gone(q, at, removed);
        tell(&gone);
    }
    if (telling && !text.isEmpty()) {
        QAccessibleTextInsertEvent inserted(q, at, text);
        tell(&inserted);
    }
    // Everything before `from` is as it was: the caret moves on from there.
    selectionAnchor = caret = from;
    if (!following && anchor.line >= lineCount())
        following = true;
    const Position end = typedPosition(begin + text.size());
    select(end, end);
    ensureVisible(end);
    syncBar();
    requestFrame();
    tellGivenUp();
}

void LogViewPrivate::type(const QString &text)
{
    catchUpCaret();
    const auto [from, to] = std::minmax(selectionAnchor, caret);
    if (editable(from))
        replaceTyped(from, to, text);
    else
        replaceTyped(endOfLog(), endOfLog(), text);
}

void LogViewPrivate::erase(int step)
{
    catchUpCaret();
    if (q->hasSelection()) {
        q->deleteSelection();
        return;
    }
    const Position start = editStart();
    if (!editable(caret))
        return;
    if (step < 0 && caret > start)
        replaceTyped(std::max(start, moved(caret, Qt::Key_Left, false, 0)), caret, {});
    else if (step > 0 && caret < endOfLog())
        replaceTyped(caret, moved(caret, Qt::Key_Right, false, 0), {});
}

bool LogViewPrivate::editKey(const QKeyEvent *event)
{
    if (readOnly)
        return false;
    if (event->matches(QKeySequence::Paste)) {
        q->paste();
        return true;
    }
    if (event->matches(QKeySequence::Cut)) {
        q->cut();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        type(QStringLiteral("\n"));
        return true;
    case Qt::Key_Backspace:
        erase(-1);
        return true;
    case Qt::Key_Delete:
        erase(1);
        return true;
    default:
        break;
    }
    if (!typedText(event))
        return false;
    type(event->text());
    return true;
}

// ---- the view's own ----------------------------------------------------------

bool LogView::isReadOnly() const
{
    return d_->readOnly;
}

void LogView::setReadOnly(bool readOnly)
{
    d_->readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
}

void LogView::paste()
{
    if (d_->readOnly)
        return;
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    if (clip && clip->hasText() && !clip->text().isEmpty())
        d_->type(withLineFeeds(clip->text()));
}

void LogView::cut()
{
    if (!d_->selectionEditable())
        return;
    copy();
    deleteSelection();
}

void LogView::deleteSelection()
{
    if (!d_->selectionEditable())
        return;
    const auto [from, to] = std::minmax(d_->selectionAnchor, d_->caret);
    d_->replaceTyped(from, to, {});
}

// What an input method composes (Japanese, say) is typed once it is
// committed; the composing itself is not drawn in the log.
void LogView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!d_->readOnly && !event->commitString().isEmpty())
        d_->type(withLineFeeds(event->commitString()));
    event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !d_->readOnly;
    case Qt::ImCursorRectangle:
        return d_->caretRect.translated(viewport()->pos());
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
