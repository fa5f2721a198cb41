// The view as the rest of the program sees it: made, fed lines, asked for them.

#include "logview.h"

#include "logview_p.h"
#include "logscrollbar.h"

#include "clocktime.h"
#include "windowthread.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>

#include <algorithm>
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
    d_->bar = new LogScrollBar;
    setVerticalScrollBar(d_->bar);  // the scroll area owns it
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
    appendLine(bytes, text::WallClockMs());
}

void LogView::appendLine(std::string_view bytes, qint64 arrivalMs, LineEnd end, std::int32_t sinceSentMs)
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    d_->store.append(bytes, arrivalMs, end, sinceSentMs);
    d_->takeGivenUp();
    // What the operator typed so far stays as it is: typing goes on after this line.
    d_->logged = d_->store.size();
    d_->loggedLength = -1;
    d_->requestFrame();
    emit lineAppended(d_->logged - 1);
    if (d_->afterAppend)
        d_->afterAppend();
    d_->tellGivenUp();
}

void LogViewPrivate::takeGivenUp()
{
    if (const qsizetype gone = store.takeGivenUp(); gone > 0)
        forgetFirst(gone);
}

void LogViewPrivate::tellGivenUp()
{
    // After the line that made room, as a line of its own.
    if (const std::optional<QString> notice = store.takeNotice())
        q->appendLine(notice->toLocal8Bit().toStdString());
}

void LogViewPrivate::forgetFirst(qsizetype count)
{
    const auto moved = [count](Position p) { return p.line < count ? Position{} : Position{p.line - count, p.column}; };
    logged = std::max<qsizetype>(0, logged - count);
    TypedLines kept;
    for (auto &[line, text] : typed)
        if (line >= count)
            kept.emplace(line - count, std::move(text));
    typed = std::move(kept);
    layouts.clear();
    if (anchor.line < count)
        anchor = Row{};
    else
        anchor.line -= count;
    selectionAnchor = moved(selectionAnchor);
    caret = moved(caret);
    charStarts.assign(1, 0);
    announced = std::max<qsizetype>(0, announced - count);
    linesAtFrame = std::max<qsizetype>(0, linesAtFrame - count);
    syncBar();
    requestFrame();
    q->viewport()->update();
    emit q->caretMoved();
    emit q->linesGivenUp(count);
}

// Every logged line shows differently: what was counted of their text is
// counted again, the operator's typed text put back after them, and the
// view drawn anew.
void LogViewPrivate::shownAgain(const QString &typedText)
{
    loggedLength = -1;
    charStarts.assign(1, 0);
    if (!readOnly)
        setTyped(typedText);
    syncBar();
    requestFrame();
    q->viewport()->update();
}

qsizetype LogView::appendLines(std::span<const ReceivedLine> lines)
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    if (lines.empty())
        return 0;
    // Asked first, so that the lines kept before one that throws are drawn too.
    d_->requestFrame();
    qsizetype leftOut = 0;
    for (const ReceivedLine &line : lines) {
        try {
            d_->store.append(line.text, line.arrivalMs, line.end, line.sinceSentMs);
            d_->takeGivenUp();
            d_->logged = d_->store.size();
            d_->loggedLength = -1;
            emit lineAppended(d_->logged - 1);
            if (d_->afterAppend)
                d_->afterAppend();
        } catch (const std::bad_alloc &) {
            ++leftOut;
        }
    }
    d_->tellGivenUp();
    return leftOut;
}

qsizetype LogView::lineCount() const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return d_->store.size();
}

std::string_view LogView::line(qsizetype i) const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return d_->store[i];
}

qint64 LogView::arrivalMs(qsizetype i) const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return d_->store.arrivalMs(i);
}

LineEnd LogView::lineEnd(qsizetype i) const
{
    return d_->store.lineEnd(i);
}

std::int32_t LogView::sinceSentMs(qsizetype i) const
{
    return d_->store.sinceSentMs(i);
}

bool LogView::showsArrivalTimes() const
{
    return d_->layouts.times() == text::TimesShown::arrival;
}

void LogView::setShowArrivalTimes(bool show)
{
    if (show != showsArrivalTimes())
        setTimesShown(show ? text::TimesShown::arrival : text::TimesShown::off);
}

text::TimesShown LogView::timesShown() const
{
    return d_->layouts.times();
}

QString LogView::timeText(qsizetype i) const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return d_->layouts.timeText(i);
}

// Every logged line's text moves by the time's width, one time's as wide as
// another's: the places in it that the view keeps move with it, and the
// operator's text is shown afresh after it.
void LogView::setTimesShown(text::TimesShown times)
{
    const text::TimesShown was = timesShown();
    if (times == was)
        return;
    const int shown = int(times != text::TimesShown::off) - int(was != text::TimesShown::off);
    const QString typedText = d_->readOnly ? QString() : d_->q->textBetween(d_->editStart(), d_->endOfLog());
    const int shift = (text::clockTimeLength + 1) * shown;
    const auto moved = [&](Position p) {
        return p.line < d_->logged ? Position{p.line, std::max(0, p.column + shift)} : p;
    };
    d_->catchUpCaret();
    d_->selectionAnchor = moved(d_->selectionAnchor);
    d_->caret = moved(d_->caret);
    d_->layouts.setTimes(times);
    d_->shownAgain(typedText);
    if ((was == text::TimesShown::arrival) != (times == text::TimesShown::arrival))
        emit arrivalTimesShown(times == text::TimesShown::arrival);
    emit timesChanged(times);
}

bool LogView::showsLineEnds() const
{
    return d_->layouts.showsEnds();
}

// A logged line's text stays where it was, its end shown after it: only a
// place past the line's new end moves, to that end.
void LogView::setShowLineEnds(bool show)
{
    if (show == showsLineEnds())
        return;
    const QString typedText = d_->readOnly ? QString() : d_->q->textBetween(d_->editStart(), d_->endOfLog());
    d_->catchUpCaret();
    d_->layouts.setShowEnds(show);
    const auto moved = [&](Position p) {
        return p.line < d_->logged ? Position{p.line, std::min(p.column, d_->shownLength(p.line))} : p;
    };
    d_->selectionAnchor = moved(d_->selectionAnchor);
    d_->caret = moved(d_->caret);
    d_->shownAgain(typedText);
    emit lineEndsShown(show);
}

void LogViewPrivate::showAfresh(const std::function<void()> &change)
{
    const QString typedText = readOnly ? QString() : q->textBetween(editStart(), endOfLog());
    catchUpCaret();
    change();
    const auto moved = [&](Position p) {
        return p.line < logged ? Position{p.line, std::min(p.column, shownLength(p.line))} : p;
    };
    selectionAnchor = moved(selectionAnchor);
    caret = moved(caret);
    loggedLength = -1;
    charStarts.assign(1, 0);
    if (!readOnly)
        setTyped(typedText);
    syncBar();
    requestFrame();
    q->viewport()->update();
    emit q->caretMoved();
}

bool LogView::showsHexRows() const
{
    return d_->layouts.showsHexRows();
}

void LogView::setShowHexRows(bool show)
{
    if (show == showsHexRows())
        return;
    d_->showAfresh([&] { d_->layouts.setShowHexRows(show); });
    emit hexRowsShown(show);
}

void LogView::redecode()
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    d_->showAfresh([&] { d_->layouts.clear(); });
    emit redecoded();
}

void LogView::redecodeAll()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *view = qobject_cast<LogView *>(widget))
            view->redecode();
}

QString LogView::lineText(qsizetype i) const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return d_->shownLine(i);
}

void LogView::clear()
{
    LINESERVER_ASSERT_WINDOW_THREAD();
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
    emit caretMoved();
    emit cleared();
}
