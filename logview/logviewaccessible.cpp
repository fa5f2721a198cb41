// A log as a screen reader reads it, and edits what the operator may edit.

#include "fontattributes.h"
#include "logview_p.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <memory>

// What a screen reader reads: the log line by line. Character offsets count
// across the whole log, lines joined by '\n', but nothing here ever builds
// the whole log's text; Qt's own text lookups would, and its value would.
class LogViewAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit LogViewAccessible(LogView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface && !view()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = view()->isReadOnly();
        s.editable = !view()->isReadOnly();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // The value is what the view shows.
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        const auto placed = d()->placement();
        if (placed.empty())
            return {};
        return view()->textBetween({placed.front().line, 0}, {placed.back().line, d()->shownLength(placed.back().line)});
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index != 0 || !view()->hasSelection())
            return;
        const auto [from, to] = std::minmax(d()->selectionAnchor, d()->caret);
        *start = offset(from);
        *end = offset(to);
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // One selection at most, as in a text box: another takes its place.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        d()->catchUpCaret();
        d()->select(d()->caret, d()->caret);
    }
    void setSelection(int, int start, int end) override
    {
        const LogView::Position to = d()->positionOf(end);
        d()->select(d()->positionOf(start), to);
        d()->ensureVisible(to);
    }
    int cursorPosition() const override
    {
        d()->catchUpCaret();
        return offset(d()->caret);
    }
    void setCursorPosition(int position) override
    {
        const LogView::Position p = d()->positionOf(position);
        d()->select(p, p);
        d()->ensureVisible(p);
    }

    QString text(int start, int end) const override
    {
        return view()->textBetween(d()->positionOf(start), d()->positionOf(end));
    }
    QString textBeforeOffset(int at, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        unitAt(at, type, start, end);
        if (*start <= 0) {
            *start = *end = -1;
            return {};
        }
        return unitAt(*start - 1, type, start, end);
    }
    QString textAfterOffset(int at, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        unitAt(at, type, start, end);
        if (*end < 0 || *end >= characterCount()) {
            *start = *end = -1;
            return {};
        }
        return unitAt(*end, type, start, end);
    }
    QString textAtOffset(int at, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return unitAt(at, type, start, end);
    }
    int characterCount() const override
    {
        const qsizetype n = view()->lineCount();
        d()->indexLines(n);
        return n == 0 ? 0 : clamped(d()->charStarts[size_t(n)] - 1);
    }

    QRect characterRect(int at) const override
    {
        const LogView::Position p = d()->positionOf(at);
        for (const LogViewPrivate::Placed &placed : d()->placement()) {
            if (placed.line != p.line)
                continue;
            const QTextLayout &laid = d()->layoutOf(p.line);
            const QTextLine row = laid.lineForTextPosition(p.column);
            if (!row.isValid())
                return {};
            const qreal x = row.cursorToX(p.column);
            const qreal next = p.column < laid.text().size() ? row.cursorToX(p.column + 1) : x + 1;
            const QPoint topLeft(int(LogViewPrivate::margin + x), int(placed.y + row.y()));
            return {view()->viewport()->mapToGlobal(topLeft), QSize(std::max(1, int(next - x)), int(row.height()))};
        }
        return {};
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local) || view()->lineCount() == 0)
            return -1;
        return offset(d()->positionAt(local));
    }
    void scrollToSubstring(int start, int) override { d()->ensureVisible(d()->positionOf(start)); }
    // One run a line, its '\n' included: the log has one look throughout,
    // and a screen reader that walks a line run by run reads all of it.
    QString attributes(int at, int *start, int *end) const override
    {
        *start = *end = -1;
        const int count = characterCount();
        if (at == -2)  // the caret, as IAccessible2 asks
            at = cursorPosition();
        if (at == -1 || at == count)
            at = count - 1;
        if (at < 0 || at > count)
            return {};
        const LogView::Position p = d()->positionOf(at);
        const qint64 lineStart = d()->offsetOf({p.line, 0});
        const bool lastLine = p.line + 1 == view()->lineCount();
        *start = clamped(lineStart);
        *end = clamped(lineStart + d()->shownLength(p.line) + (lastLine ? 0 : 1));
        return FontAttributes(view()->font());
    }

    // Only the operator's own text may change: the lines logged stay.
    void deleteText(int start, int end) override { edit(start, end, {}); }
    void insertText(int offset, const QString &text) override { edit(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override { edit(start, end, text); }

private:
    void edit(int start, int end, const QString &text)
    {
        // Named first: std::minmax answers references to its arguments.
        const LogView::Position a = d()->positionOf(start);
        const LogView::Position b = d()->positionOf(end);
        const auto [from, to] = std::minmax(a, b);
        if (d()->editable(from))
            d()->replaceTyped(from, to, text);
    }

    LogView *view() const { return static_cast<LogView *>(widget()); }
    LogViewPrivate *d() const { return LogViewPrivate::get(view()); }
    static int clamped(qint64 n) { return int(std::clamp<qint64>(n, 0, INT_MAX)); }
    int offset(LogView::Position p) const { return clamped(d()->offsetOf(p)); }

    // The unit of the given kind that holds character `at`; a line holds
    // the '\n' that ends it. Start and end are -1 when there is none.
    QString unitAt(int at, QAccessible::TextBoundaryType type, int *start, int *end) const
    {
        *start = *end = -1;
        const qsizetype n = view()->lineCount();
        if (n == 0 || at < 0)
            return {};
        const LogView::Position p = d()->positionOf(at);
        const qint64 lineStart = d()->offsetOf({p.line, 0});
        const QString line = d()->shownLine(p.line);
        const bool lastLine = p.line + 1 == n;
        if (type == QAccessible::LineBoundary) {
            // A row as wrapped on screen; the last holds the line's '\n'.
            // A reader that reads the whole log leaves no layouts behind.
            std::unique_ptr<QTextLayout> scratch;
            const QTextLayout &laid = d()->layoutOf(p.line, scratch);
            QTextLine row = laid.lineForTextPosition(p.column);
            if (!row.isValid())
                row = laid.lineAt(laid.lineCount() - 1);
            const bool lastRow = row.lineNumber() + 1 == laid.lineCount();
            const qsizetype begin = row.textStart();
            const qsizetype after = lastRow ? line.size() : row.textStart() + row.textLength();
            const bool withBreak = lastRow && !lastLine;
            *start = clamped(lineStart + begin);
            *end = clamped(lineStart + after + (withBreak ? 1 : 0));
            const QString text = line.sliced(begin, after - begin);
            return withBreak ? text + QLatin1Char('\n') : text;
        }
        if (type == QAccessible::ParagraphBoundary || type == QAccessible::NoBoundary) {
            *start = clamped(lineStart);
            *end = clamped(lineStart + line.size() + (lastLine ? 0 : 1));
            return lastLine ? line : line + QLatin1Char('\n');
        }
        if (p.column >= line.size()) {
            if (lastLine)
                return {};
            *start = clamped(lineStart + line.size());
            *end = *start + 1;
            return QStringLiteral("\n");
        }
        const auto kind = type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                          : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                              : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(kind, line);
        finder.setPosition(p.column);
        qsizetype begin = finder.isAtBoundary() ? p.column : finder.toPreviousBoundary();
        finder.setPosition(p.column);
        qsizetype after = finder.toNextBoundary();
        begin = std::max<qsizetype>(0, begin);
        after = after < 0 ? line.size() : after;
        *start = clamped(lineStart + begin);
        *end = clamped(lineStart + after);
        return line.sliced(begin, after - begin);
    }
};

namespace {

QAccessibleInterface *accessibleLogView(const QString &key, QObject *object)
{
    if (key == QLatin1String("LogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<LogView *>(object));
    return nullptr;
}

}  // namespace

void installLogViewAccessibility()
{
    static const bool installed = (QAccessible::installFactory(accessibleLogView), true);
    Q_UNUSED(installed);
}

// Character offsets across the log, for screen readers only: the index of
// line starts is built as far as they ask, never as lines arrive.

void LogViewPrivate::indexLines(qsizetype count)
{
    count = std::min(count, lineCount());
    for (auto i = qsizetype(charStarts.size()) - 1; i < count; ++i)
        charStarts.push_back(charStarts.back() + shownLength(i) + 1);
}

qint64 LogViewPrivate::offsetOf(Position p)
{
    indexLines(p.line);
    return charStarts[size_t(p.line)] + p.column;
}

LogView::Position LogViewPrivate::positionOf(qint64 offset)
{
    if (lineCount() == 0 || offset <= 0)
        return {};
    constexpr qsizetype step = 1024;
    while (charStarts.back() <= offset && qsizetype(charStarts.size()) <= lineCount())
        indexLines(qsizetype(charStarts.size()) - 1 + step);
    const auto after = std::upper_bound(charStarts.begin(), charStarts.end(), offset);
    const qsizetype line = (after - charStarts.begin()) - 1;
    if (line >= lineCount())
        return endOfLog();
    return {line, int(std::min<qint64>(offset - charStarts[size_t(line)], shownLength(line)))};
}

// Someone listens when a screen reader has made accessibility active, or a
// test listens in (logviewtesting.h): the offscreen platform has no screen
// reader, and QAccessible passes nothing on without one.
LogViewPrivate::Listener LogViewPrivate::listener = nullptr;

bool LogViewPrivate::heard()
{
    return listener || QAccessible::isActive();
}

void LogViewPrivate::tell(QAccessibleEvent *event)
{
    if (listener)
        listener(event);
    QAccessible::updateAccessibility(event);
}

// Tells a screen reader, once a frame, of the lines that came. A caret at
// the end moves on with them untold: a screen reader takes a caret move for
// the operator's and reads where it landed, the empty end of the log.
void LogViewPrivate::announceLines()
{
    const qsizetype n = lineCount();
    if (heard() && announced < n) {
        const Position from = announced == 0 ? Position{} : Position{announced - 1, shownLength(announced - 1)};
        QAccessibleTextInsertEvent inserted(q, int(std::min<qint64>(offsetOf(from), INT_MAX)),
                                            q->textBetween(from, endOfLog()));
        tell(&inserted);
    }
    announced = n;
}

// As Qt's text boxes tell it: the caret whenever it moves, the selection
// whenever there is one or was one and it changed.
void LogViewPrivate::announceCaret(Position oldAnchor, Position oldCaret)
{
    const auto offset = [this](Position p) { return int(std::min<qint64>(offsetOf(p), INT_MAX)); };
    if (caret != oldCaret) {
        QAccessibleTextCursorEvent moved(q, offset(caret));
        tell(&moved);
    }
    const bool changed = caret != oldCaret || selectionAnchor != oldAnchor;
    if (changed && (oldAnchor != oldCaret || selectionAnchor != caret)) {
        const auto [first, last] = std::minmax(selectionAnchor, caret);
        QAccessibleTextSelectionEvent selected(q, offset(first), offset(last));
        selected.setCursorPosition(offset(caret));
        tell(&selected);
    }
}
