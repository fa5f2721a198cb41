// The view as the rest of the program sees it: made, fed lines, asked for them.

#include "logview.h"

#include "logview_p.h"

#include "clocktime.h"

#include <QDateTime>
#include <QScrollBar>

#include <algorithm>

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
    appendLine(bytes, QDateTime::currentMSecsSinceEpoch());
}

void LogView::appendLine(std::string_view bytes, qint64 arrivalMs)
{
    d_->store.append(bytes, arrivalMs);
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
}

qsizetype LogView::lineCount() const
{
    return d_->store.size();
}

std::string_view LogView::line(qsizetype i) const
{
    return d_->store[i];
}

qint64 LogView::arrivalMs(qsizetype i) const
{
    return d_->store.arrivalMs(i);
}

bool LogView::showsArrivalTimes() const
{
    return d_->layouts.showsTimes();
}

// Every logged line's text moves by the time's width: the places in it that
// the view keeps move with it, and the operator's text is shown afresh after it.
void LogView::setShowArrivalTimes(bool show)
{
    if (show == showsArrivalTimes())
        return;
    const QString typedText = d_->readOnly ? QString() : d_->q->textBetween(d_->editStart(), d_->endOfLog());
    const int shift = (text::clockTimeLength + 1) * (show ? 1 : -1);
    const auto moved = [&](Position p) {
        return p.line < d_->logged ? Position{p.line, std::max(0, p.column + shift)} : p;
    };
    d_->catchUpCaret();
    d_->selectionAnchor = moved(d_->selectionAnchor);
    d_->caret = moved(d_->caret);
    d_->layouts.setShowTimes(show);
    d_->loggedLength = -1;
    d_->charStarts.assign(1, 0);
    if (!d_->readOnly)
        d_->setTyped(typedText);
    d_->syncBar();
    d_->requestFrame();
    viewport()->update();
}

QString LogView::lineText(qsizetype i) const
{
    return d_->shownLine(i);
}
