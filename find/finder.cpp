/*
 * Joins the find bar to the search, the match count and the narrowed view of the log. A change of
 * the text or its options goes through queryChanged(), which builds match_ anew and hands it to
 * the highlighter, the count and the search; a change of filter goes through applyFilter(), which
 * replaces filter_ and moves the marks and the count to the view then shown. Results come back as
 * signals and end in showCount() and showNote(), which write the bar and tell the news. shown() is
 * the view all of this works on, and current_ is a place in it, so it is reset when the query or
 * the view changes.
 */
#include "finder.h"

#include "englishnumber.h"
#include "findbar.h"
#include "logview.h"
#include "receivedline.h"



#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using text::EnglishNumber;

// The log's geometry is read here as its place with the bar closed, so the log must already stand
// where it belongs; later moves come through setLogPlace().
Finder::Finder(LogView *log, std::function<void(int)> chooseSocket, QObject *parent)
    : QObject(parent), log_(log), chooseSocket_(std::move(chooseSocket)), logPlace_(log->geometry()),
      bar_(new FindBar(log->parentWidget())), search_(this), count_(this), news_(new targetwidgets::RestingNews(this))
{
    bar_->hide();
    filterNote_.setSingleShot(true);
    connect(&filterNote_, &QTimer::timeout, this, &Finder::showFilterNote);
    connect(bar_->field(), &QLineEdit::textChanged, this, &Finder::queryChanged);
    connect(bar_->matchCase(), &QCheckBox::toggled, this, &Finder::queryChanged);
    connect(bar_->regularExpression(), &QCheckBox::toggled, this, &Finder::queryChanged);
    connect(bar_->onlyMatching(), &QCheckBox::toggled, this, &Finder::setOnlyMatching);
    connect(bar_->socketField(), &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const int socket = text.toInt(&ok);
        onlySocket(ok ? socket : -1);
    });
    connect(bar_->showAll(), &QPushButton::clicked, this, &Finder::showAll);
    connect(bar_, &FindBar::next, this, &Finder::findNext);
    connect(bar_, &FindBar::previous, this, &Finder::findPrevious);
    connect(bar_, &FindBar::closing, this, &Finder::close);
    connect(&search_, &LineSearch::found, this, &Finder::found);
    connect(&search_, &LineSearch::notFound, this, &Finder::notFound);
    connect(&count_, &MatchCount::changed, this, &Finder::showCount);
    // A text is looked for in the bytes of another character set now: the
    // lines narrowed to it are looked at again.
    connect(log_, &LogView::redecoded, this, [this] {
        if (!bar_->isVisible())
            return;
        // Without this reset applyFilter() would see the same query and socket as before and keep
        // the lines chosen under the old character set. A filter by socket alone does not depend
        // on the text and stays.
        if (filter_ && filter_->filter().match.usable())
            filter_.reset();
        queryChanged();
    });
    watch(log_);
}

Finder::~Finder() = default;

LogView *Finder::shown() const
{
    return filter_ ? filter_->view() : log_;
}

// A double click on a line's socket number makes it the operator's choice.
void Finder::watch(LogView *view)
{
    // The lambda keeps `view` itself, as the log and a narrowed view may each be watched; the
    // connection ends when the view is destroyed.
    connect(view, &LogView::doubleClicked, this, [this, view](LogView::Position at) {
        if (const int socket = socketAt(view, at); socket != -1)
            chooseSocket_(socket);
    });
}

// The number's columns run from the first character that is not a space up to the " : " after it.
// In "  12 : hi" the tag is at 4 and the start at 2, so columns 2 and 3 give the socket and others
// give -1. The text only decides whether the place is on the number; the number itself is read
// from the line as the view holds it.
int Finder::socketAt(const LogView *view, LogView::Position at)
{
    if (at.line < 0 || at.line >= view->lineCount())
        return -1;
    const QString shown = view->lineText(at.line);
    const qsizetype tag = shown.indexOf(QLatin1String(" : "));
    qsizetype start = 0;
    while (start < tag && shown.at(start) == QLatin1Char(' '))
        ++start;
    if (tag < 0 || at.column < start || at.column >= tag)
        return -1;
    return text::SocketOfLine(view->line(at.line));
}

void Finder::open()
{
    QWidget *focus = QApplication::focusWidget();
    if (!bar_->isVisible()) {
        // Kept only when the bar was hidden and the focus outside it, so that close() has
        // somewhere else to return to.
        if (focus && !bar_->isAncestorOf(focus))
            focusBefore_ = focus;
        bar_->show();
        // After show(), because place() makes room only for a visible bar. queryChanged() then
        // takes up the text and options still in the bar from last time.
        place();
        queryChanged();
    }
    // Not as a shortcut: a line edit given the focus by one selects its text
    // before the focus is told, and a screen reader takes that selection in
    // an empty field for the move of the focus, and says nothing.
    bar_->field()->setFocus(Qt::OtherFocusReason);
    bar_->field()->selectAll();
}

void Finder::close()
{
    if (!bar_->isVisible())
        return;
    // Stopped first, so that no result arrives while the bar is being taken down. showAll() starts
    // the count again on the full log, which is why the count is detached only after it.
    search_.stop();
    showAll();
    shown()->setHighlighter({});
    count_.start(nullptr, {});
    // Asked before hide(), which takes the focus away from the bar's controls.
    const bool focusInBar = bar_->isAncestorOf(QApplication::focusWidget());
    bar_->hide();
    place();
    // A focus the operator has already moved elsewhere is left alone. If the widget that had it
    // before is gone or hidden, the shown log gets it.
    if (focusInBar || !QApplication::focusWidget()) {
        QWidget *back = focusBefore_ && focusBefore_->isVisible() ? focusBefore_.data() : shown();
        back->setFocus(Qt::OtherFocusReason);
    }
}

void Finder::setLogPlace(const QRect &place)
{
    logPlace_ = place;
    // The parameter hides the method of the same name, hence `this->`.
    this->place();
}

// The log gives up the bar's height at its bottom; nothing else moves.
void Finder::place()
{
    QRect logRect = logPlace_;
    if (bar_->isVisible()) {
        const int height = bar_->sizeHint().height();
        // QRect's bottom() is the last row inside it, hence the + 1 below. A log from row 100 to
        // 399 with a bar 40 high ends at 359, and the bar takes rows 360 to 399.
        logRect.setBottom(logPlace_.bottom() - height);
        bar_->setGeometry(logPlace_.left(), logRect.bottom() + 1, logPlace_.width(), height);
    }
    log_->setGeometry(logRect);
    if (filter_)
        filter_->view()->setGeometry(logRect);
}

void Finder::queryChanged()
{
    const text::Query query{bar_->field()->text(), bar_->matchCase()->isChecked(),
                            bar_->regularExpression()->isChecked()};
    match_ = text::LineMatch(query);
    bar_->setError(match_.error());
    // Told only when the reason changes, not at each letter typed into a pattern that stays
    // invalid. A valid pattern empties toldError_, so the same reason is told again if it comes
    // back.
    if (match_.error() != toldError_) {
        toldError_ = match_.error();
        if (!toldError_.isEmpty())
            tell(tr("Invalid pattern: %1").arg(toldError_));
    }
    searchNote_.clear();
    showNote();
    current_ = {-1, 0};
    placeUntold_ = false;
    // Before shown() is asked below: this may replace the view that the marks, the count and the
    // search are to work on.
    if (onlyMatching())
        applyFilter();
    LogView *view = shown();
    // The highlighter holds its own copy of the match, so it does not depend on match_, which the
    // next change replaces.
    if (match_.usable())
        view->setHighlighter([match = match_](qsizetype, const QString &text) { return match.in(text); });
    else
        view->setHighlighter({});
    count_.start(view, match_);
    search(true, true);
}

// Where a search starts: from the selection (a match found before, say);
// without one, upward from the end in a log that follows it, otherwise from
// the top of the view. While the text is typed, the match at the selection
// stays found as long as it still matches.
void Finder::search(bool forward, bool incremental)
{
    LogView *view = shown();
    search_.stop();
    if (!match_.usable() || !bar_->isVisible()) {
        showCount();
        return;
    }
    const auto [from, to] = view->selection();
    LogView::Position start;
    if (from != to) {
        // With columns 4 to 7 selected, typing searches from 4 and can find the same match again,
        // the next match is sought from 7, and the previous one among those that start before 4.
        start = incremental || !forward ? from : to;
    } else if (view->followsEnd() && view->lineCount() > 0) {
        start = {view->lineCount() - 1, int(view->lineText(view->lineCount() - 1).size())};
        forward = false;
    } else {
        start = {view->topRow().line, 0};
    }
    // Kept after the direction may have been turned round above: found() words its note about
    // wrapping by it. It is set before start(), which may report notFound() at once.
    forward_ = forward;
    search_.start(view, match_, start, forward);
}

void Finder::findNext()
{
    // open() searches by itself through queryChanged(), so a second search here would skip the
    // first match.
    if (!bar_->isVisible())
        open();
    else
        search(true, false);
}

void Finder::findPrevious()
{
    if (!bar_->isVisible())
        open();
    else
        search(false, false);
}

void Finder::found(LogView::Position from, LogView::Position to, bool wrapped)
{
    LogView *view = shown();
    current_ = from;
    // The selection is also where the next search starts from.
    view->setSelection(from, to);
    searchNote_ = !wrapped ? QString() : forward_ ? tr("wrapped to the top") : tr("wrapped to the bottom");
    // showCount() tells the place now if the count is done, otherwise on a later change of the
    // count.
    placeUntold_ = true;
    showCount();
}

void Finder::notFound()
{
    current_ = {-1, 0};
    placeUntold_ = false;
    if (match_.usable())
        searchNote_ = tr("not found");
    showCount();
    if (match_.usable())
        tell(tr("“%1” not found").arg(match_.query().text));
}


// What the search met, and on how many lines the pattern gave up: those
// count as not matching, which the operator is told once, here.
void Finder::showNote()
{
    if (!match_.error().isEmpty())
        return;  // the bar says why the pattern is not valid
    qint64 tooComplex = count_.tooComplex();
    if (filter_ && filter_->filter().match.usable())
        tooComplex += filter_->tooComplex();
    QStringList parts;
    if (!searchNote_.isEmpty())
        parts << searchNote_;
    if (tooComplex == 1)
        parts << tr("pattern too complex for 1 line");
    else if (tooComplex > 1)
        parts << tr("pattern too complex for %1 lines").arg(EnglishNumber(tooComplex));
    bar_->setNote(parts.join(QStringLiteral("; ")));
}

void Finder::showCount()
{
    showNote();
    if (!match_.usable()) {
        bar_->setCount({});
        return;
    }
    const bool done = count_.done();
    const qint64 total = count_.total();
    // The ordinal is 0 until the count has reached the match, so the bar may say "40 matches…"
    // first and "3 of 57" later.
    const qint64 at = current_.line >= 0 ? count_.ordinal(current_) : 0;
    QString text;
    if (at > 0)
        text = tr("%1 of %2").arg(EnglishNumber(at), EnglishNumber(total));
    else
        text = total == 1 ? tr("1 match") : tr("%1 matches").arg(EnglishNumber(total));
    if (!done)
        text += QStringLiteral("…");
    bar_->setCount(text);
    // The place is told with the line found once the count is known.
    if (placeUntold_ && done && at > 0) {
        // Cleared before telling, so that the count going on as lines come does not tell the same
        // match again.
        placeUntold_ = false;
        const QString place = text + QStringLiteral(": ") + shown()->lineText(current_.line);
        tell(searchNote_.isEmpty() ? place : searchNote_ + QStringLiteral("; ") + place);
    }
}

void Finder::onlySocket(int socket)
{
    const QString text = socket == -1 ? QString() : QString::number(socket);
    // The field holds the state and is brought to the plain number first. With "007" in it the
    // socket is 7, the field is set to "7", and the call that this causes finds the two equal and
    // applies the filter.
    if (bar_->socketField()->text() != text) {
        bar_->socketField()->setText(text);  // comes back here through the field's signal
        return;
    }
    if (socket != -1 && !bar_->isVisible())
        open();
    applyFilter();
}

void Finder::askSocket()
{
    // open() puts the focus in the text field, so it has to come before the socket field takes it.
    open();
    bar_->socketField()->setFocus(Qt::ShortcutFocusReason);
    bar_->socketField()->selectAll();
}

bool Finder::onlyMatching() const
{
    return bar_->onlyMatching()->isChecked();
}

void Finder::setOnlyMatching(bool only)
{
    if (bar_->onlyMatching()->isChecked() != only) {
        bar_->onlyMatching()->setChecked(only);  // comes back here through the box's signal
        return;
    }
    if (only && !bar_->isVisible())
        open();
    applyFilter();
    emit onlyMatchingChanged(only);
}

// Both controls are emptied with their signals blocked, so the filter is applied once, at the end,
// and not after each. The box's signal is what normally leads to onlyMatchingChanged, so it is
// emitted here by hand.
void Finder::showAll()
{
    {
        const QSignalBlocker quiet(bar_->socketField());
        bar_->socketField()->clear();
    }
    if (onlyMatching()) {
        const QSignalBlocker quiet(bar_->onlyMatching());
        bar_->onlyMatching()->setChecked(false);
        emit onlyMatchingChanged(false);
    }
    applyFilter();
}

void Finder::applyFilter()
{
    LineFilter wanted;
    bool ok = false;
    const int socket = bar_->socketField()->text().toInt(&ok);
    wanted.socket = ok ? socket : -1;
    if (onlyMatching())
        wanted.match = match_;
    // The same filter asked for again keeps its view, with the selection and the lines already
    // gathered.
    if (filter_ && filter_->filter().socket == wanted.socket &&
        filter_->filter().match.query() == wanted.match.query() && wanted.narrows())
        return;
    if (!filter_ && !wanted.narrows())
        return;
    LogView *before = shown();
    // The log outlives a filter, and marks left on it would show again when it comes back.
    // `before` may be the filter's own view, so it is not used after the reset.
    before->setHighlighter({});
    filter_.reset();  // the log shows again before another takes its place
    if (wanted.narrows()) {
        filter_ = std::make_unique<FilteredLog>(log_, wanted, this);
        connect(filter_.get(), &FilteredLog::changed, this, [this] {
            // The timer is not restarted while it runs: a steady stream of changes still updates
            // the note about every 50 ms instead of putting it off.
            if (!filterNote_.isActive())
                filterNote_.start(50);
        });
        watch(filter_->view());
    }
    current_ = {-1, 0};
    // Gives the new view its geometry.
    place();
    showFilterNote();
    LogView *view = shown();
    if (match_.usable())
        view->setHighlighter([match = match_](qsizetype, const QString &text) { return match.in(text); });
    count_.start(bar_->isVisible() ? view : nullptr, match_);
    emit shownChanged(view);
}

void Finder::showFilterNote()
{
    showNote();
    if (!filter_) {
        bar_->setFilterNote({});
        place();
        toldFilterNote_.clear();
        // Told only if a narrowing had been noted, and once: the exchange clears the flag.
        if (std::exchange(narrowed_, false))
            tell(tr("all %1 lines shown").arg(EnglishNumber(log_->lineCount())));
        return;
    }
    const LineFilter &f = filter_->filter();
    QString what;
    if (f.socket != -1 && f.match.usable())
        what = tr("only socket %1, matching “%2”").arg(f.socket).arg(f.match.query().text);
    else if (f.socket != -1)
        what = tr("only socket %1").arg(f.socket);
    else
        what = tr("only lines matching “%1”").arg(f.match.query().text);
    QString note = tr("%1: %2 of %3 lines")
                       .arg(what, EnglishNumber(filter_->view()->lineCount()), EnglishNumber(filter_->sourceLines()));
    if (filter_->building())
        note += QStringLiteral("…");
    bar_->setFilterNote(note);
    narrowed_ = true;
    // The bar's size hint is asked again now that the note has changed.
    place();
    // Told once the filter has gone through the lines, and not again while the note stays the
    // same.
    if (!filter_->building() && note != toldFilterNote_) {
        toldFilterNote_ = note;
        tell(note);
    }
}

void Finder::clearLog()
{
    // The search and current_ refer to lines that are about to go.
    search_.stop();
    current_ = {-1, 0};
    log_->clear();
    searchNote_.clear();
    showFilterNote();
}
