#pragma once
// The received-text log: a read-only view of lines that only ever grow in
// number. Each line is kept once, as the bytes it came with; it is converted
// for display (text::ShownText) and laid out only while it is on screen.
// Everything here runs on the window's thread.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTextLayout>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

class QMenu;

// Lines as bytes in a few large blocks, and one 8-byte start per line: no
// object of its own per line, and nothing copied when the log grows.
class LineStore final {
public:
    void append(std::string_view bytes);
    qsizetype size() const { return qsizetype(starts_.size()); }
    std::string_view operator[](qsizetype i) const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t capacity = 0;
        size_t used = 0;
    };
    // A start is its block's number above offsetBits, the offset in it below.
    static constexpr int offsetBits = 40;
    std::vector<Block> blocks_;
    std::vector<std::uint64_t> starts_;
};

class LogView final : public QAbstractScrollArea {
    Q_OBJECT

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

    // Adds a line with exactly these bytes. Costs their length; the view is
    // drawn with it at the next frame.
    void appendLine(std::string_view bytes);
    qsizetype lineCount() const { return store_.size(); }
    // The bytes of line i, 0 <= i < lineCount().
    std::string_view line(qsizetype i) const { return store_[i]; }

    void selectAll();
    void copy() const;
    // The selected lines as shown, joined by '\n'.
    QString selectedText() const;
    // The text between two places, as shown, lines joined by '\n'.
    QString textBetween(Position from, Position to) const;
    bool hasSelection() const { return selectionStart_ != selectionEnd_; }

    // The first row whose top is on screen (the row at the top of a view
    // scrolled there).
    Row topRow();
    // Whether the view shows the end of the log and keeps showing it as lines come.
    bool followsEnd() const { return following_; }

    QMenu *createContextMenu();

signals:
    // After every line added; the benchmark counts with it.
    void appended();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class LogViewAccessible;

    // Room around the text, as a text document leaves it.
    static constexpr int margin = 4;

    // Lets a screen reader reach every view (logviewaccessible.cpp).
    static void installAccessibility();

    // A line on screen, its top at y in the viewport.
    struct Placed {
        qsizetype line;
        qreal y;
    };

    QTextLayout &layoutOf(qsizetype i);
    QString shownLine(qsizetype i) const;
    int shownLength(qsizetype i) const;
    qreal wrapWidth() const;
    qreal heightOf(qsizetype i);
    int rowsOf(qsizetype i);
    qreal rowTop(qsizetype i, int row);
    void placeDown(Row from, std::vector<Placed> &out);
    std::vector<Placed> placement();
    void keepLayoutsOf(const std::vector<Placed> &placed);
    QList<QTextLayout::FormatRange> selectionFormats(qsizetype i, qsizetype length) const;

    void requestFrame();
    void startFrame();
    void endFrame();
    bool canPaint() const;
    void syncBar();

    void setAnchor(Row row);
    void follow();
    std::optional<Row> rowBefore(Row r);
    std::optional<Row> rowAfter(Row r);
    void scrollRows(int delta);
    int pageRows();
    void followIfEndShown();
    void ensureVisible(Position p);

    Position positionAt(QPointF point, bool onCharacter = false);
    Position moved(Position p, int key, bool control);
    Position movedByRow(Position p, int step);
    void select(Position anchor, Position cursor);
    void offerSelection();
    Position endOfLog() const;

    LineStore store_;

    // Layouts of the lines on screen, dropped once they leave it.
    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> layouts_;
    qreal layoutWidth_ = 0;  // the width they were laid out for

    // Where the view is: following the end, or with the given row at its top.
    bool following_ = true;
    Row anchor_;
    // Whole lines that fit at the end, from the last time the end was shown:
    // sizes the scroll bar without laying out anything.
    qsizetype endLines_ = 1;
    bool adjustingBar_ = false;
    int wheelRest_ = 0;

    // Frame pacing: a frame starts at most frameMs after the last one began,
    // and never before the last paint has ended.
    QTimer frameTimer_;
    QElapsedTimer frameClock_;
    bool framePending_ = false;
    qsizetype linesAtFrame_ = 0;
    bool shownToEnd_ = true;  // the last paint reached the last line

    // Accessibility counts characters across the whole log (lines joined by
    // '\n'): where each line begins, built only as far as it has asked.
    std::vector<qint64> charStarts_{0};
    qsizetype announced_ = 0;  // lines told to accessibility as inserted
    void indexLines(qsizetype count);
    qint64 offsetOf(Position p);
    Position positionOf(qint64 offset);
    void announceLines();

    Position selectionStart_;  // where the selection was begun
    Position selectionEnd_;    // where it was extended to (the caret)
    bool dragging_ = false;
};
