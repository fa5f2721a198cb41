#pragma once
// A log of lines that only ever grow in number: the received-text log, and
// the status log. Each line is kept once, as the bytes it came with; it is
// converted for display (text::ShownText) and laid out only while it is on
// screen. Read-only unless told otherwise: then the operator may type after
// the last line logged, and what was typed stays, lines logged later coming
// after it. Everything here runs on the window's thread.

#include "receivedline.h"
#include "sentline.h"

#include <QAbstractScrollArea>

#include <climits>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class LogViewPrivate;
class QMenu;

class LogView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

public:
    // A place in the text: a line, and a character (UTF-16) offset in the
    // line as shown.
    struct Position {
        qsizetype line = 0;
        int column = 0;
        auto operator<=>(const Position &) const = default;
    };
    // A row on screen: a line, and one of the rows it wraps to.
    struct Row {
        qsizetype line = 0;
        int row = 0;
        auto operator<=>(const Row &) const = default;
    };

    explicit LogView(QWidget *parent = nullptr);
    ~LogView() override;

    // Adds a line with exactly these bytes, which came at `arrivalMs`
    // (milliseconds since the epoch, CLOCK_REALTIME; without it, now) and
    // ended with `end`. Costs their length; the view is drawn with it at the
    // next frame. Text the operator typed stays where it is, as lines of its
    // own: the new line comes after it.
    void appendLine(std::string_view bytes);
    void appendLine(std::string_view bytes, qint64 arrivalMs, LineEnd end = LineEnd::none,
                    std::int32_t sinceSentMs = INT32_MIN);
    // Adds the lines in order, drawn with them at the next frame. A line it
    // has no memory for (std::bad_alloc) is left out and the rest go on:
    // returns how many were left out. Anything else a line throws is thrown,
    // the lines before it kept. Each keeps its arrival time and its end.
    qsizetype appendLines(std::span<const ReceivedLine> lines);
    // Lines kept: every line of the session, unless the disk had no room for
    // the oldest (the log then says so in a line of its own, and numbers
    // what it keeps from 0).
    qsizetype lineCount() const;
    // The bytes of line i as logged, 0 <= i < lineCount(); a line the
    // operator typed has none of its own, nor shows what was typed onto it.
    // Valid until the view is next used: older lines are read back from a
    // file, and reading another may let this one go.
    std::string_view line(qsizetype i) const;
    // When line i came, in milliseconds since the epoch.
    qint64 arrivalMs(qsizetype i) const;
    // How line i ended.
    LineEnd lineEnd(qsizetype i) const;
    // Its ReceivedLine::sinceSentMs.
    std::int32_t sinceSentMs(qsizetype i) const;
    // Line i as shown: the text typed into it, if any.
    QString lineText(qsizetype i) const;
    // Empties the log: its lines, what was typed, the selection; the view
    // follows the end again. Lines appended later start afresh at line 0.
    void clear();

    // Whether each logged line shows the local time it came, HH:MM:SS.mmm,
    // and a space before its text: on screen, in a selection, a copy and to
    // a screen reader alike. Off at first.
    bool showsArrivalTimes() const;
    void setShowArrivalTimes(bool show);
    // Which time each logged line shows in that place (text::TimesShown):
    // arrival is showsArrivalTimes(); the others show how long since the
    // line before, or since the last line sent to its connection, as wide.
    text::TimesShown timesShown() const;
    void setTimesShown(text::TimesShown times);
    // The time line i shows in the mode in force (its arrival time when
    // none is shown), as the line shows it.
    QString timeText(qsizetype i) const;
    // Whether each logged line that came with an end (not LineEnd::none)
    // shows it, as a faint mark after its text (text::LineEndMark), its
    // trailing blanks made visible: on screen, in a selection, a copy and
    // to a screen reader alike. The text keeps its places. Off at first.
    bool showsLineEnds() const;
    void setShowLineEnds(bool show);
    // Whether each logged line shows its bytes as `hexdump -C` rows
    // (text::HexLine: its tag, then a row for each 16 bytes) in place of
    // its text; its time and its end shown as they are. A selection, a copy
    // and a screen reader take the rows; the copy's bytes are those the
    // selected part of them shows. Off at first.
    bool showsHexRows() const;
    void setShowHexRows(bool show);
    // The character set in force changed (text::SetCharset): every line is
    // decoded afresh, those on file too, the places kept moved to the
    // nearest their lines still have. redecodeAll() does it for every view.
    void redecode();
    static void redecodeAll();

    // Whether the operator may type; if so, only after the last line
    // logged: typing elsewhere goes there.
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    void selectAll();
    // The selection to the clipboard: as text, as shown; and as the bytes
    // of its lines as they came ("application/octet-stream": no time, no
    // mark, lines joined by LF), for whoever takes bytes.
    void copy() const;
    // What the operator may do to the text typed after the last line
    // logged; nothing while read-only.
    void paste();
    void cut();
    void deleteSelection();
    // The selected lines as shown, joined by '\n'.
    QString selectedText() const;
    // The text between two places, as shown, lines joined by '\n'.
    QString textBetween(Position from, Position to) const;
    // The bytes the text between two places shows, lines joined by LF: a
    // logged line's as they came (what shows of its time or its end has
    // none), a typed line's in the character set in force.
    QByteArray bytesBetween(Position from, Position to) const;
    bool hasSelection() const;
    // The selection's ends in order (both the caret when nothing is selected).
    std::pair<Position, Position> selection() const;
    // Selects from `from` to `to`, the caret at `to`, and scrolls the view
    // the least that shows `to` (and `from`, when they fit on one screen).
    void setSelection(Position from, Position to);

    // Ranges of a line as shown, (start, length) in UTF-16 units, that are
    // drawn marked. Asked only of the lines on screen, each time they are
    // drawn, so it must be quick for any line (a pattern's budget for a
    // line bounds the find bar's); an empty function marks nothing.
    using Highlighter = std::function<std::vector<std::pair<int, int>>(qsizetype line, const QString &shown)>;
    void setHighlighter(Highlighter highlighter);

    // The first row whose top is on screen (the row at the top of a view
    // scrolled there).
    Row topRow() const;
    // Whether the view shows the end of the log and keeps showing it as lines come.
    bool followsEnd() const;

    QMenu *createContextMenu();

signals:
    // A line was logged (not typed) as line `index`.
    void lineAppended(qsizetype index);
    // clear() emptied the log.
    void cleared();
    // The disk had no room for the oldest lines: `count` lines were given
    // up, and every line kept is numbered that much lower.
    void linesGivenUp(qsizetype count);
    // setShowArrivalTimes() changed what the lines show.
    void arrivalTimesShown(bool shown);
    // setTimesShown() (or setShowArrivalTimes()) changed the time shown.
    void timesChanged(text::TimesShown times);
    // setShowLineEnds() changed what the lines show.
    void lineEndsShown(bool shown);
    // setShowHexRows() changed what the lines show.
    void hexRowsShown(bool shown);
    // redecode() showed every line afresh.
    void redecoded();
    // The caret or the selection moved, by the operator or with the end of
    // the log as lines come (then at most once a frame), or the lines they
    // were on went.
    void caretMoved();
    // The context menu is about to open over `line` (-1: below the last):
    // what the program adds to it goes in now.
    void contextMenuOpening(QMenu *menu, qsizetype line);
    // A double click selected the word at `at`.
    void doubleClicked(LogView::Position at);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    // The state and the steps, for the view's own files (logview_p.h).
    friend class LogViewPrivate;
    std::unique_ptr<LogViewPrivate> d_;
};
