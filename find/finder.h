#pragma once
// Find in the received-text log: the find bar under it, the search for the
// next and the previous match, every match on screen marked, their count,
// and the log narrowed to one socket's lines or to those that match. What
// the operator chooses in the bar or through the window's commands
// (logcommands.h) comes here. Window's thread.

#include "filteredlog.h"
#include "linematch.h"
#include "linesearch.h"
#include "matchcount.h"
#include "restingnews.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>

class FindBar;
class LogView;
class QWidget;

class Finder final : public QObject {
    Q_OBJECT

public:
    // Finds in `log`, whose place the bar shares; `chooseSocket` makes a
    // socket number the operator's choice in the socket list.
    Finder(LogView *log, std::function<void(int)> chooseSocket, QObject *parent);
    ~Finder() override;

    FindBar *bar() const { return bar_; }
    // The log as the operator sees it: narrowed, or the log itself.
    LogView *shown() const;

    // Shows the bar (Ctrl+F), the focus in its field, the text selected.
    void open();
    // Closes it: the log shows all its lines again, the focus goes back.
    void close();
    void findNext();
    void findPrevious();
    // Whether a search for the next or the previous match is under way.
    bool searching() const { return search_.running(); }
    // Narrows the log to socket `socket`'s lines (-1: any socket).
    void onlySocket(int socket);
    // Opens the bar with the focus in its socket field.
    void askSocket();
    void setOnlyMatching(bool only);
    bool onlyMatching() const;
    void showAll();
    // The log's place with the bar closed moves to `place` (the window
    // was fitted anew): the bar and a narrowed log go with it.
    void setLogPlace(const QRect &place);
    // Empties the received-text log (and what shows of it).
    void clearLog();
    // The socket number at `at` in a line of `view`, if `at` is on it; -1 if not.
    static int socketAt(const LogView *view, LogView::Position at);

signals:
    // The log shown in the log's place changed (narrowed or not).
    void shownChanged(LogView *view);
    void onlyMatchingChanged(bool only);

private:
    void queryChanged();
    void search(bool forward, bool incremental);
    void found(LogView::Position from, LogView::Position to, bool wrapped);
    void notFound();
    void showCount();
    void showNote();
    void applyFilter();
    void showFilterNote();
    void place();
    void watch(LogView *view);
    // What the bar's notes now say, told to a screen reader once the
    // typing rests: each letter typed finds anew.
    void tell(const QString &news) { news_->tell(news); }

    LogView *log_;
    std::function<void(int)> chooseSocket_;
    QRect logPlace_;  // the log's place with the bar closed
    FindBar *bar_;    // the window's child
    text::LineMatch match_;
    LineSearch search_;
    MatchCount count_;
    bool forward_ = true;               // the way the search under way goes
    LogView::Position current_{-1, 0};  // the match found last, in the shown log
    QString searchNote_;                // what the search met ("not found")
    std::unique_ptr<FilteredLog> filter_;
    QTimer filterNote_;
    bool placeUntold_ = false;  // a match found, its place not yet told
    QString toldError_;       // the invalid pattern's reason last told
    QString toldFilterNote_;  // the filter note last told
    bool narrowed_ = false;   // the bar says what the log is narrowed to
    targetwidgets::RestingNews *news_;  // ours
    QPointer<QWidget> focusBefore_;
};
