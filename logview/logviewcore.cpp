// The view as the rest of the program sees it: made, fed lines, asked for them.

#include "logview.h"

#include "logview_p.h"

#include <QAccessible>
#include <QScrollBar>

#include <new>

LogViewPrivate::LogViewPrivate(LogView *view)
    : q(view), autoScroll([this](int rows) {
          scrollRows(rows);
          dragTo(dragPoint);
      })
{
}

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent), d_(std::make_unique<LogViewPrivate>(this))
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    d_->frameTimer.setSingleShot(true);
    connect(&d_->frameTimer, &QTimer::timeout, this, [this] { d_->startFrame(); });
    connect(&d_->caretBlink, &QTimer::timeout, this, [this] { d_->blinkCaret(); });
    d_->syncBar();
    installLogViewAccessibility();
}

LogView::~LogView() = default;

void LogView::appendLine(std::string_view bytes)
{
    d_->store.append(bytes);
    // What the operator typed so far stays as it is: typing goes on after this line.
    d_->logged = d_->store.size();
    d_->loggedLength = -1;
    d_->requestFrame();
    emit lineAppended(d_->logged - 1);
    if (d_->afterAppend)
        d_->afterAppend();
}

qsizetype LogView::appendLines(std::span<const ReceivedLine> lines)
{
    if (lines.empty())
        return 0;
    // Asked first, so that the lines kept before one that throws are drawn too.
    d_->requestFrame();
    qsizetype leftOut = 0;
    for (const ReceivedLine &line : lines) {
        try {
            d_->store.append(line.text);
            d_->logged = d_->store.size();
            d_->loggedLength = -1;
            emit lineAppended(d_->logged - 1);
            if (d_->afterAppend)
                d_->afterAppend();
        } catch (const std::bad_alloc &) {
            ++leftOut;
        }
    }
    return leftOut;
}

qsizetype LogView::lineCount() const
{
    return d_->store.size();
}

std::string_view LogView::line(qsizetype i) const
{
    return d_->store[i];
}

QString LogView::lineText(qsizetype i) const
{
    return d_->shownLine(i);
}

void LogView::clear()
{
    // What a screen reader was told of goes as text it can say was removed;
    // a log too long for that is said to have changed as a whole.
    constexpr qsizetype toldInFull = 100000;
    const qsizetype told = LogViewPrivate::heard() ? d_->announced : 0;
    const QString removed = told > 0 && told <= toldInFull ? textBetween({}, d_->endOfLog()) : QString();
    d_->store.truncate(0);
    d_->typed.clear();
    d_->layouts.clear();
    d_->logged = 0;
    d_->loggedLength = -1;
    d_->charStarts.assign(1, 0);
    d_->selectionAnchor = d_->caret = {};
    d_->caretAtEnd = true;
    d_->caretAim.reset();
    d_->anchor = {};
    d_->following = true;
    d_->shownToEnd = true;
    d_->endLines = 1;
    d_->announced = 0;
    if (told > toldInFull) {
        QAccessibleTextUpdateEvent changed(this, 0, QString(), QString());
        LogViewPrivate::tell(&changed);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent gone(this, 0, removed);
        LogViewPrivate::tell(&gone);
    }
    d_->syncBar();
    viewport()->update();
    emit cleared();
}
