#pragma once
// A log of lines that only ever grow in number: the received-text log, and
// the status log. Each line is kept once, as the bytes it came with; it is
// converted for display (text::ShownText) and laid out only while it is on
// screen. Read-only unless told otherwise: then the operator may type after
// the last line logged, and what was typed stays, lines logged later coming
// after it. Everything here runs on the window's thread.

#include <QAbstractScrollArea>

#include <compare>
#include <memory>
#include <string_view>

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
    // (milliseconds since the epoch, CLOCK_REALTIME); without it, now. Costs
    // their length; the view is drawn with it at the next frame. Text the
    // operator typed stays where it is, as lines of its own: the new line
    // comes after it.
    void appendLine(std::string_view bytes);
    void appendLine(std::string_view bytes, qint64 arrivalMs);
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
    // Line i as shown: the text typed into it, if any.
    QString lineText(qsizetype i) const;

    // Whether each logged line shows the local time it came, HH:MM:SS.mmm,
    // and a space before its text: on screen, in a selection, a copy and to
    // a screen reader alike. Off at first.
    bool showsArrivalTimes() const;
    void setShowArrivalTimes(bool show);

    // Whether the operator may type; if so, only after the last line
    // logged: typing elsewhere goes there.
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    void selectAll();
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
    bool hasSelection() const;

    // The first row whose top is on screen (the row at the top of a view
    // scrolled there).
    Row topRow() const;
    // Whether the view shows the end of the log and keeps showing it as lines come.
    bool followsEnd() const;

    QMenu *createContextMenu();

signals:
    // A line was logged (not typed) as line `index`.
    void lineAppended(qsizetype index);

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
