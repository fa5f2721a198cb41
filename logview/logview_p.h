#pragma once
// The received-text log's state and the steps its files share. For the
// view's own .cpp files, its accessibility and its test hooks: not part of
// what the rest of the program sees of the view (logview.h).

#include "autoscroll.h"
#include "linelayouts.h"
#include "linestore.h"
#include "logview.h"

#include <QElapsedTimer>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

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

    // ---- frames and scrolling (logviewframes.cpp) ----
    void requestFrame();
    void startFrame();
    void endFrame();
    bool canPaint() const;
    void syncBar();
    void paint();
    QList<QTextLayout::FormatRange> selectionFormats(qsizetype i, qsizetype length) const;
    void setAnchor(Row row);
    void follow();
    void followIfEndShown();
    void scrollRows(int delta);
    int pageRows() const;
    void ensureVisible(Position p);

    // ---- selection and input (logviewinput.cpp) ----
    Position moved(Position p, int key, bool control) const;
    Position movedByRow(Position p, int step) const;
    void select(Position anchor, Position cursor);
    void offerSelection();
    // A drag's selection, to the row under the pointer.
    void dragTo(QPointF point);

    // ---- accessibility (logviewaccessible.cpp) ----
    // Character offsets count across the whole log, lines joined by '\n'.
    void indexLines(qsizetype count);
    qint64 offsetOf(Position p);
    Position positionOf(qint64 offset);
    void announceLines();

    LineStore store;
    // Layouts of the lines on screen, dropped once they leave it.
    LineLayouts layouts{store};

    // Where the view is: following the end, or with the given row at its top.
    bool following = true;
    Row anchor;
    // Whole lines that fit at the end, from the last time the end was shown:
    // sizes the scroll bar without laying out anything.
    qsizetype endLines = 1;
    bool adjustingBar = false;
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

    Position selectionStart;  // where the selection was begun
    Position selectionEnd;    // where it was extended to (the caret)
    bool dragging = false;
    QPointF dragPoint;  // where the drag last had the pointer, in the viewport
    AutoScroll autoScroll;
    // Set by tests alone (logviewtesting.h): runs after each line is stored.
    std::function<void()> afterAppend;
};

// Lets a screen reader reach every view (logviewaccessible.cpp).
void installLogViewAccessibility();
