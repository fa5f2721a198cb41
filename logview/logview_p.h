#pragma once
// A log view's state and the steps its files share. For the
// view's own .cpp files, its accessibility and its test hooks: not part of
// what the rest of the program sees of the view (logview.h).

#include "autoscroll.h"
#include "linelayouts.h"
#include "linestore.h"
#include "logview.h"

#include <QElapsedTimer>
#include <QRect>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LogScrollBar;
class QAccessibleEvent;
class QKeyEvent;
class QPainter;

class LogViewPrivate final {
public:
    using Position = LogView::Position;
    using Row = LogView::Row;

    // A line on screen, its top at y in the viewport.
    struct Placed {
        qsizetype line;
        qreal y;
    };

    // Room around the text, as a text document leaves it.
    static constexpr int margin = 4;

    explicit LogViewPrivate(LogView *view);
    Q_DISABLE_COPY_MOVE(LogViewPrivate)

    static LogViewPrivate *get(LogView *view) { return view->d_.get(); }
    static const LogViewPrivate *get(const LogView *view) { return view->d_.get(); }

    LogView *const q;

    qsizetype lineCount() const { return store.size(); }

    // ---- layout and placement (logviewlayout.cpp) ----
    const QTextLayout &layoutOf(qsizetype i) const;
    // The same for a line that may be off screen, kept only if it already
    // was: `scratch` holds it otherwise, for as long as the caller needs it.
    const QTextLayout &layoutOf(qsizetype i, std::unique_ptr<QTextLayout> &scratch) const;
    QString shownLine(qsizetype i) const { return layouts.shownLine(i); }
    int shownLength(qsizetype i) const { return layouts.shownLength(i); }
    qreal wrapWidth() const;
    qreal heightOf(qsizetype i) const;
    int rowsOf(qsizetype i) const;
    qreal rowTop(qsizetype i, int row) const;
    // The lines on screen, top to bottom, where the view is now. Lays out
    // the lines it places but moves nothing.
    std::vector<Placed> placement() const;
    void placeDown(Row from, std::vector<Placed> &out) const;
    // After the end was placed: keeps how many whole lines fit there, which
    // sizes the scroll bar.
    void rememberEnd(const std::vector<Placed> &placed);
    // Lets go of the layouts of lines no longer on screen.
    void keepLayoutsOf(const std::vector<Placed> &placed);
    Row topRow() const;
    std::optional<Row> rowBefore(Row r) const;
    std::optional<Row> rowAfter(Row r) const;
    Position positionAt(QPointF point, bool onCharacter = false) const;
    Position endOfLog() const;

    // ---- what the lines show (logviewcore.cpp) ----
    // `change` changes what every logged line shows: the places kept stay
    // on their lines, as near as the lines still have, the operator's text
    // is shown afresh after them, and everything is drawn again.
    void showAfresh(const std::function<void()> &change);

    // ---- what the store gives up (logviewcore.cpp) ----
    // After the store took lines: moves everything that counts lines down
    // by those it gave up.
    void takeGivenUp();
    // Says so in the log, once each time the store begins to give up lines.
    void tellGivenUp();
    // Lines 0..count-1 are gone: the rest are numbered from 0.
    void forgetFirst(qsizetype count);

    // ---- frames and scrolling (logviewframes.cpp) ----
    void requestFrame();
    void startFrame();
    void endFrame();
    bool canPaint() const;
    void syncBar();
    void paint();
    // The bytes of line i that do not decode, drawn apart, then its
    // highlighted ranges, then its selected part, which shows over them.
    QList<QTextLayout::FormatRange> formatsOf(qsizetype i, const QTextLayout &laid) const;
    QList<QTextLayout::FormatRange> selectionFormats(qsizetype i, qsizetype length) const;
    void setAnchor(Row row);
    void follow();
    void followIfEndShown();
    void scrollRows(int delta);
    int pageRows() const;
    void ensureVisible(Position p);

    // ---- selection and input (logviewinput.cpp) ----
    // The selection from `from` to the caret `to`; nothing is selected when
    // they are the same place. Tells a screen reader what moved.
    void select(Position from, Position to);
    void offerSelection();
    // A drag's selection, to the row under the pointer.
    void dragTo(QPointF point);

    // ---- the caret: keys, drawing, blinking (logviewcaret.cpp) ----
    // Whether the key was one that moves the caret or the view.
    bool caretKey(int key, Qt::KeyboardModifiers modifiers);
    Position moved(Position p, int key, bool control, qreal aim) const;
    Position movedByRow(Position p, int step, qreal aim) const;
    void pageBy(int step, qreal aim);
    // Where the caret is across, from the text's left edge.
    qreal xOf(Position p) const;
    // The caret at the end of the log moves on as lines come: brings it there.
    void catchUpCaret();
    Position caretNow() const { return caretAtEnd ? endOfLog() : caret; }
    void showCaret();
    void blinkCaret();
    // Draws the caret if line `placed` holds it, and notes where.
    void paintCaret(QPainter &painter, const Placed &placed);
    // The caret of an empty log the operator may type into, at its start.
    void paintCaretAlone(QPainter &painter);
    void paintFocus(QPainter &painter) const;

    // ---- what the operator types (logviewedit.cpp) ----
    // Where the operator's text begins: the end of the last line logged.
    // Only what lies at or after it can be edited; the lines logged stay.
    Position editStart() const;
    bool editable(Position p) const { return !readOnly && p >= editStart(); }
    // Whether there is a selection and it lies where the operator may edit.
    bool selectionEditable() const;
    // Whether the key typed or erased something (or tried to, where
    // nothing may be edited).
    bool editKey(const QKeyEvent *event);
    // Over the selection if it may be edited, else at the caret if it may
    // be, else at the end of the log: as a terminal's log takes typing.
    void type(const QString &text);
    // Backspace (step -1) and Delete (step 1).
    void erase(int step);
    // The operator's text from `from` to `to`, both editable, becomes
    // `text`; the caret goes after it. Tells a screen reader.
    void replaceTyped(Position from, Position to, const QString &text);
    // Offsets in the operator's text, lines joined by '\n', and back.
    qsizetype typedOffset(Position p) const;
    Position typedPosition(qsizetype offset) const;
    // The lines from the last logged one on, rewritten to show `text` after it.
    void setTyped(const QString &text);
    // After a change in how every logged line shows (logviewcore.cpp).
    void shownAgain(const QString &typedText);

    // ---- accessibility (logviewaccessible.cpp) ----
    // Character offsets count across the whole log, lines joined by '\n'.
    void indexLines(qsizetype count);
    qint64 offsetOf(Position p);
    Position positionOf(qint64 offset);
    void announceLines();
    // Tells a screen reader that the caret or the selection moved from these places.
    void announceCaret(Position oldAnchor, Position oldCaret);
    // Whether anyone listens, and telling them.
    static bool heard();
    static void tell(QAccessibleEvent *event);
    using Listener = void (*)(QAccessibleEvent *event);
    static Listener listener;  // a test's (logviewtesting.h)

    LineStore store;
    // What the operator typed: lines of their own, or typed onto the last
    // line logged (as it was when they typed).
    TypedLines typed;
    // Layouts of the lines on screen, dropped once they leave it.
    LineLayouts layouts{store, typed};
    bool readOnly = true;
    // The lines appended: those after them hold what the operator typed.
    qsizetype logged = 0;
    mutable int loggedLength = -1;  // the last logged line's length as shown, once asked

    // Where the view is: following the end, or with the given row at its top.
    bool following = true;
    Row anchor;
    // Whole lines that fit at the end, from the last time the end was shown:
    // sizes the scroll bar without laying out anything.
    qsizetype endLines = 1;
    bool adjustingBar = false;
    LogScrollBar *bar = nullptr;  // the view's vertical one, which the view owns
    int wheelRest = 0;

    // Frame pacing: a frame starts at most frameMs after the last one began,
    // and never before the last paint has ended.
    QTimer frameTimer;
    QElapsedTimer frameClock;
    bool framePending = false;
    qsizetype linesAtFrame = 0;
    bool shownToEnd = true;  // the last paint reached the last line

    // Where each line begins in the character offsets accessibility counts,
    // built only as far as it has asked.
    std::vector<qint64> charStarts{0};
    qsizetype announced = 0;  // lines told to accessibility as inserted

    // The caret, and the selection from selectionAnchor to it. The caret
    // stays at the end of the log as lines come, as a text box's does, while
    // it is there with nothing selected: caretAtEnd, brought up to date by
    // catchUpCaret() at each frame and each use, never per line.
    Position selectionAnchor;
    Position caret;
    bool caretAtEnd = true;
    // Where Up and Down aim across, kept from one to the next as a text
    // box keeps it over shorter rows; any other move forgets it.
    std::optional<qreal> caretAim;
    QTimer caretBlink;
    bool caretOn = true;  // in the blink's shown half
    QRect caretRect;      // where it was drawn last, in the viewport
    bool dragging = false;
    QPointF dragPoint;  // where the drag last had the pointer, in the viewport
    AutoScroll autoScroll;
    LogView::Highlighter highlighter;
    // Set by tests alone (logviewtesting.h): runs after each line is stored.
    std::function<void()> afterAppend;
};

// Lets a screen reader reach every view (logviewaccessible.cpp).
void installLogViewAccessibility();
