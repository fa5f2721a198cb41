// The received-text log's view on its own, driven as a person would: real
// mouse, key and wheel events on a shown view, and what a screen reader gets.

#include "accessibility.h"
#include "fixtures.h"
#include "logview.h"
#include "logviewtesting.h"
#include "showntext.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <vector>

using namespace support;

namespace {

// The click positions in Shown::at(), the page sizes and the wrap width worked out below all count
// on this number, so it has to change together with the view's own margin or those tests aim at
// the wrong pixels.
constexpr int margin = 4;  // the view's room around the text, as a text box's

// Counts paints and the lines the view held at the last one.
class PaintWatch : public QObject {
public:
    // The filter sits on the viewport because a scroll area's paint events go there, not to the
    // view itself.
    explicit PaintWatch(LogView &view) : view_(view) { view.viewport()->installEventFilter(this); }
    // -1 equals no line count, so waiting for an empty view to be drawn still needs a real paint:
    // 0 matches once the first one has come.
    qsizetype linesAtLastPaint = -1;

protected:
    // Runs before the viewport handles the event, and notes how many lines the view holds at that
    // moment. Returning false lets the paint go on; true would swallow it and nothing would be
    // drawn.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            linesAtLastPaint = view_.lineCount();
        return false;
    }

private:
    LogView &view_;
};

// Counts the paints a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget &widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A shown view in the log's font, `lines` appended and drawn.
struct Shown {
    // Font and size are set before the view is shown, and lines are appended after it is exposed,
    // so they arrive as they would in a running window. The constructor returns with every line
    // painted, the view focused and, when the lines overflow it, scrolled to the end.
    explicit Shown(const QStringList &lines = {}, QSize size = QSize(300, 200))
    {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(15);
        view.setFont(font);
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.setFocus();
        for (const QString &line : lines)
            append(line);
        drawn();
    }
    void append(const QString &line)
    {
        // The named array keeps the UTF-8 bytes alive while the string_view points into them; a
        // view of a temporary would dangle by the time of the call.
        const QByteArray bytes = line.toUtf8();
        view.appendLine(std::string_view(bytes.constData(), size_t(bytes.size())));
    }
    // Waits until the view has drawn every line it holds.
    void drawn() { QVERIFY(waitFor([&] { return watch.linesAtLastPaint == view.lineCount(); }, 5000)); }
    // The height of a row of plain text, as a text layout gives it.
    qreal rowHeight() const
    {
        // Lays out one word in the view's font. The leading is switched on so that height() counts
        // the gap between rows; without it, positions many rows down would drift from where the
        // rows are drawn.
        QTextLayout layout(QStringLiteral("line"), view.font());
        layout.beginLayout();
        QTextLine row = layout.createLine();
        row.setLeadingIncluded(true);
        layout.endLayout();
        return row.height();
    }
    // The middle of a character in a view scrolled to the top whose lines
    // each take one row.
    QPoint at(int line, int column) const
    {
        const QString text = text::ShownText(view.line(line));
        const QFontMetricsF metrics(view.font());
        const qreal x = margin + metrics.horizontalAdvance(text.left(column)) + 1;
        return QPointF(x, margin + (line + 0.5) * rowHeight()).toPoint();
    }
    QWidget *surface() { return view.viewport(); }
    void wheel(int notches)
    {
        // A wheel notch is 120 units of angle delta, positive away from the user, so wheel(3)
        // sends 360 and scrolls up. sendEvent delivers it before returning, so the view's new
        // position can be checked at once.
        const QPointF where(50, 50);
        QWheelEvent event(where, view.viewport()->mapToGlobal(where), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
    // Declared before the watch, which takes a reference to it and hooks its viewport while the
    // members are being built. That way the first paint is already counted, and the watch is
    // destroyed before the view.
    LogView view;
    PaintWatch watch{view};
};

QStringList numbered(int count, const QString &pattern = QStringLiteral("line %1"))
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << pattern.arg(i);
    return out;
}

// Words "w000 w001 ..." to `bytes` bytes: where a row begins shows which row it is.
QString words(int bytes)
{
    // Each word takes five characters with its space, and the last is cut to fit. words(300) is
    // w000 to w059 with a space at the end; words(999) builds 200 words, 1,000 characters, and
    // drops the final space, so it ends in a whole w199.
    QString out;
    for (int i = 0; out.size() < bytes; ++i)
        out += QString("w%1 ").arg(i, 3, 10, QLatin1Char('0'));
    return out.left(bytes);
}

using Keys = QList<QKeyCombination>;

void press(QWidget *widget, const Keys &keys)
{
    for (const QKeyCombination k : keys)
        QTest::keyClick(widget, k.key(), k.keyboardModifiers());
}

// The interface belongs to Qt's accessibility cache and must not be deleted by the caller. The
// result is null when the view has no interface, which is why tests check it before use.
QAccessibleTextInterface *textOf(LogView &view)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    return accessible ? accessible->textInterface() : nullptr;
}

// The character offset of a place, counted as a screen reader counts them:
// across the whole log, lines joined by '\n'.
int offsetIn(const LogView &view, qsizetype line, int column)
{
    int offset = column;
    for (qsizetype i = 0; i < line; ++i)
        offset += int(text::ShownText(view.line(i)).size()) + 1;
    return offset;
}

// The read-only text box the log replaces, made readable with the keys, in
// the same font and size as `view`, holding the same lines.
struct TextBox {
    // Takes font, size and lines from the view as they are at this moment, so the view must be
    // filled first; lines appended to it later do not show up here.
    explicit TextBox(const LogView &view)
    {
        box.setFont(view.font());
        box.setReadOnly(true);
        // Has to follow setReadOnly(true), which sets the interaction flags itself and would leave
        // the box without a caret that keys can move.
        box.setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        // A bar that came and went would change the width left for text, and the box would wrap
        // its rows at other places than the log.
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box.resize(view.size());
        for (qsizetype i = 0; i < view.lineCount(); ++i)
            box.appendPlainText(text::ShownText(view.line(i)));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
    }
    void setCaret(int offset)
    {
        // A fresh cursor has its anchor and position together, so this also drops a selection left
        // from before. Offsets fit those of offsetIn(), as a document counts one position for each
        // paragraph break.
        QTextCursor cursor(box.document());
        cursor.setPosition(offset);
        box.setTextCursor(cursor);
    }
    QPlainTextEdit box;
};

}  // namespace

class TestLogView : public QObject {
    Q_OBJECT

private slots:
    void looksLikeTheTextBoxItReplaces_data();
    void looksLikeTheTextBoxItReplaces();
    void keepsTheBytesOfEveryLine_data();
    void keepsTheBytesOfEveryLine();
    void followsTheEndAsLinesArrive();
    void barIsDrawnAgainOnlyWhenItsHandleMoves();
    void staysWhereItIsWhileScrolledUp();
    void lineTallerThanTheViewShowsItsLastRowsAtTheEnd();
    void longLinesWrap_data();
    void longLinesWrap();
    void scrolling_data();
    void scrolling();
    void caretStaysInViewWhileSelecting();
    void emptyLogTakesEveryGesture();
    void mouseSelectionAndCopy_data();
    void mouseSelectionAndCopy();
    void dragPastAnEdgeScrollsOnWhileHeld_data();
    void dragPastAnEdgeScrollsOnWhileHeld();
    void keyboardSelectionAndCopy_data();
    void keyboardSelectionAndCopy();
    void contextMenuCopiesAndSelectsAll();
    void tabMovesTheFocusOn();
    void accessibleRoleNameAndValue();
    void accessibleTextByUnits_data();
    void accessibleTextByUnits();
    void accessibleSelection();
    void keysMoveTheCaret_data();
    void keysMoveTheCaret();
    void pagingKeepsTheCaretsPlaceOnScreen_data();
    void pagingKeepsTheCaretsPlaceOnScreen();
    void caretAtTheEndStaysThereAsLinesCome();
    void attributeRunsCoverTheText();
    void linesForAScreenReaderAreTheRowsShown();
    void caretAndSelectionSetByAScreenReaderComeIntoView();
    void focusAndCaretShow();
};

void TestLogView::looksLikeTheTextBoxItReplaces_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("as in the screenshot")
        << QStringList{"  11 : hello from client one", QString::fromUtf16(u"  12 : こんにちは、二番目のクライアントです"),
                       "  12 : second line", "  13 : status=OK temp=21.5"};
    // The wrapped line comes with a short one after it, so a row break at another place, or a
    // different number of rows, moves everything below and shows in the picture.
    QTest::newRow("a line of many rows") << QStringList{"  11 : " + words(300), "  11 : after"};
    // The first line goes through ShownText here because the text box draws the characters it is
    // given, while the log turns bytes into pictures itself. Both get the same ready string, so
    // what is compared is the drawing, the empty line's height and the tab's width.
    QTest::newRow("control pictures and an empty line")
        << QStringList{text::ShownText("a\rb\x1b[0m"), "", "\tTAB"};
}

void TestLogView::looksLikeTheTextBoxItReplaces()
{
    // The read-only text box the log used to be, set up as the form had it,
    // holding the same lines, draws the same pixels (both without the focus,
    // which the log shows and the box did not).
    QFETCH(QStringList, lines);
    Shown s(lines, QSize(305, 513));
    // Shown gives the view the focus; the frame and caret that come with it would differ from the
    // box in every row of the table.
    s.view.clearFocus();
    QPlainTextEdit box;
    box.setFont(s.view.font());
    box.setReadOnly(true);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.resize(s.view.size());
    for (const QString &line : lines)
        box.appendPlainText(line);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // grab() renders the whole widget, so the frame and the scroll bar with its range and position
    // are compared as well as the text. A single differing pixel fails the test.
    QCOMPARE(s.view.grab().toImage(), box.grab().toImage());
}

void TestLogView::keepsTheBytesOfEveryLine_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("empty lines") << QList<QByteArray>{"", "a", "", ""};
    QTest::newRow("bytes shown otherwise") << QList<QByteArray>{"a\rb", "\xFF\xFE", "\x1b[0m", "\t"};
    QList<QByteArray> many;
    // 30,000 lines of 97 bytes are 2,910,000 bytes. The number at the end of each makes a line
    // read from the wrong place differ from the one expected.
    for (int i = 0; i < 30000; ++i)  // some 3 MiB: lines on both sides of where storage blocks end
        many << QByteArray::number(i).rightJustified(97, '.');
    QTest::newRow("many lines across storage blocks") << many;
    // This line is 3 MiB by itself. The short lines around it show that storing it disturbs
    // neither what was there nor what follows.
    QTest::newRow("a line longer than a storage block between short ones")
        << QList<QByteArray>{"before", QByteArray(3 << 20, 'L'), "after", QByteArray(5, 'x')};
}

void TestLogView::keepsTheBytesOfEveryLine()
{
    QFETCH(QList<QByteArray>, lines);
    // This view is never shown: keeping the bytes must not depend on a layout or a paint.
    LogView view;
    for (const QByteArray &line : lines)
        view.appendLine(std::string_view(line.constData(), size_t(line.size())));
    QCOMPARE(view.lineCount(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::string_view bytes = view.line(i);  // valid until the view is next used
        // The bytes are copied with their length at once, before the view is used again, so the
        // comparison does not depend on how long the pointer stays good or on a terminating zero.
        QCOMPARE(QByteArray(bytes.data(), qsizetype(bytes.size())), lines[i]);
    }
}

void TestLogView::followsTheEndAsLinesArrive()
{
    Shown s(numbered(100));
    QVERIFY(s.view.followsEnd());
    QScrollBar *bar = s.view.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    const LogView::Row before = s.view.topRow();
    // Makes sure that the log already overflows the view; otherwise new lines could fit in below
    // and the top would have no reason to move.
    QVERIFY(before.line > 0);
    for (const QString &line : numbered(20, "more %1"))
        s.append(line);
    s.drawn();
    // Each new line takes one row, so 20 lines push the top down by exactly 20.
    QCOMPARE(s.view.topRow().line, before.line + 20);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->maximum(), s.view.topRow().line);  // the end is the first line shown whole
}

// A growing log changes its bar's range at every frame; with its handle at
// its smallest, at the end, the bar looks the same and is not drawn again.
void TestLogView::barIsDrawnAgainOnlyWhenItsHandleMoves()
{
    Shown s(numbered(20000));
    QScrollBar *bar = s.view.verticalScrollBar();
    PaintCount count(*bar);
    const int endBefore = bar->maximum();
    for (int frame = 0; frame < 10; ++frame) {
        for (const QString &line : numbered(10, QString("frame %1 line %2").arg(frame).arg("%1")))
            s.append(line);
        s.drawn();
    }
    QCOMPARE(bar->maximum(), endBefore + 100);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(count.paints, 0);
    bar->setValue(0);  // the handle moves: drawn again
    QVERIFY(waitFor([&] { return count.paints > 0; }, 5000));
}

void TestLogView::staysWhereItIsWhileScrolledUp()
{
    // A line of many rows near the top of the view: the view keeps its row.
    Shown s(numbered(60) << words(999) << numbered(10));
    s.wheel(3);
    QVERIFY(!s.view.followsEnd());
    const LogView::Row before = s.view.topRow();
    QVERIFY(before.line == 60 && before.row > 0);
    QScrollBar *bar = s.view.verticalScrollBar();
    const int value = bar->value();
    const int maximum = bar->maximum();
    for (const QString &line : numbered(50, "more %1"))
        s.append(line);
    // The new lines land below the rows in view, so the wait is for the bar's range and not for a
    // repaint. The bar counts lines, not rows: 50 lines raise its maximum by 50 while its value,
    // like the top row, stays put.
    QVERIFY(waitFor([&] { return bar->maximum() == maximum + 50; }, 5000));
    QCOMPARE(s.view.topRow(), before);
    QCOMPARE(bar->value(), value);
    QVERIFY(!s.view.followsEnd());
}

void TestLogView::lineTallerThanTheViewShowsItsLastRowsAtTheEnd()
{
    Shown s(QStringList{"first"} << words(999));
    const LogView::Row top = s.view.topRow();
    // The long line is the last, and the top is some row inside it: the view is lined up by the
    // end of the line, not by its beginning.
    QCOMPARE(top.line, 1);
    QVERIFY(top.row > 0);
    // The row at the bottom of the view is the line's last: its first word
    // is among the last words of the line.
    const int bottomRowY = s.surface()->height() - margin - int(s.rowHeight() / 2);
    // Aims half a row above the bottom margin, at the middle of the last row, and lets a
    // double-click select the word there to learn which row is drawn.
    QTest::mouseDClick(s.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(margin + 2, bottomRowY));
    const QString word = s.view.selectedText();
    QVERIFY2(word.startsWith('w'), qPrintable(word));
    const QStringList all = words(999).split(' ', Qt::SkipEmptyParts);
    // The line has 200 words, so the word found must have index 190 or more. The slack of ten is
    // there because the first word of the last row depends on the font.
    QVERIFY2(all.indexOf(word) >= all.size() - 10, qPrintable(word));
}

void TestLogView::longLinesWrap_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("999 bytes") << QString(999, 'x');
    QTest::newRow("Japanese") << QString::fromUtf16(u"受信文字列、こんにちは。").repeated(12);
}

void TestLogView::longLinesWrap()
{
    // Ctrl+Down scrolls a row at a time: the presses it takes to reach the
    // next line are the rows the first one wraps to.
    QFETCH(QString, text);
    // The 40 lines after the long one give the view room to scroll. Without them it would reach
    // its end before the next line got to the top, and the presses would not count the rows.
    Shown s(QStringList{text} << numbered(40));
    QTest::keyClick(&s.view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(s.view.topRow(), (LogView::Row{0, 0}));
    int rows = 0;
    // The cap of 1,000 presses ends the loop if scrolling gets stuck; the check on the row count
    // below then fails instead of the test hanging.
    while (s.view.topRow().line == 0 && rows < 1000) {
        QTest::keyClick(&s.view, Qt::Key_Down, Qt::ControlModifier);
        ++rows;
    }
    const qreal width = s.surface()->width() - 2 * margin;
    const qreal wide = QFontMetricsF(s.view.font()).horizontalAdvance(text);
    // The row count must be the text's width divided by the room for it, rounded down, or up to
    // two more, since rows break before a character that does not fit. For instance 1,000 px of
    // text in 300 px gives int(3.33) = 3, so 3 to 5 rows pass.
    QVERIFY2(rows > 1 && rows >= int(wide / width) && rows <= int(wide / width) + 2,
             qPrintable(QString("%1 rows for %2 px in %3 px").arg(rows).arg(wide).arg(width)));
    QCOMPARE(s.view.horizontalScrollBar()->isVisible(), false);
    QCOMPARE(s.view.verticalScrollBar()->isVisible(), true);
}

void TestLogView::scrolling_data()
{
    // From the end of 200 one-row lines: what each way of scrolling does to
    // the top line, counted from where the end put it.
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("wheel");  // notches, up positive
    QTest::addColumn<QList<int>>("bar");  // what the scroll bar is made to do
    QTest::addColumn<int>("moved");  // rows the top moves by; INT_MIN: to the first line
    QTest::addColumn<bool>("follows");
    const QList<int> none;
    const auto control = Qt::ControlModifier;
    QTest::newRow("Ctrl+Up") << Keys{control | Qt::Key_Up} << 0 << none << -1 << false;
    QTest::newRow("Ctrl+Up, Ctrl+Down") << Keys{control | Qt::Key_Up, control | Qt::Key_Down} << 0 << none << 0 << true;
    QTest::newRow("Ctrl+Down at the end") << Keys{control | Qt::Key_Down} << 0 << none << 0 << true;
    QTest::newRow("Down at the end") << Keys{Qt::Key_Down} << 0 << none << 0 << true;
    // The caret starts at the end of the log, on the last row, so one row up is still in view and
    // the log goes on following its end.
    QTest::newRow("Up moves the caret, not the view") << Keys{Qt::Key_Up} << 0 << none << 0 << true;
    // A notch is worth three rows, and as each line here takes one row, the top goes up three
    // lines.
    QTest::newRow("wheel up a notch") << Keys{} << 1 << none << -3 << false;
    QTest::newRow("wheel down at the end") << Keys{} << -1 << none << 0 << true;
    // -1000 is a mark and not a distance: how many rows make a page depends on the font, so
    // scrolling() works it out from the view's height.
    QTest::newRow("PageUp") << Keys{Qt::Key_PageUp} << 0 << none << -1000 << false;
    QTest::newRow("Ctrl+Home") << Keys{Qt::ControlModifier | Qt::Key_Home} << 0 << none << INT_MIN << false;
    QTest::newRow("Ctrl+Home, Ctrl+End") << Keys{Qt::ControlModifier | Qt::Key_Home, Qt::ControlModifier | Qt::Key_End}
                                        << 0 << none << 0 << true;
    QTest::newRow("bar a line up") << Keys{} << 0 << QList<int>{QAbstractSlider::SliderSingleStepSub} << -1 << false;
    QTest::newRow("bar to the top") << Keys{} << 0 << QList<int>{QAbstractSlider::SliderToMinimum} << INT_MIN << false;
    // Reaching the bar's maximum must do more than move the view: following the end is switched on
    // again, as after Ctrl+End.
    QTest::newRow("bar to the top and back")
        << Keys{} << 0 << QList<int>{QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderToMaximum} << 0 << true;
}

void TestLogView::scrolling()
{
    QFETCH(Keys, keys);
    QFETCH(int, wheel);
    QFETCH(int, moved);
    QFETCH(QList<int>, bar);
    QFETCH(bool, follows);
    Shown s(numbered(200));
    const LogView::Row start = s.view.topRow();
    // Keys, wheel and bar are applied in this order, but each row of the table uses just one of
    // the three, so a failure points at one way of scrolling.
    press(&s.view, keys);
    if (wheel != 0)
        s.wheel(wheel);
    for (const int action : bar)
        s.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderAction(action));
    QCOMPARE(s.view.followsEnd(), follows);
    QScrollBar *scrollBar = s.view.verticalScrollBar();
    if (moved == INT_MIN) {
        QCOMPARE(s.view.topRow(), (LogView::Row{0, 0}));
        QCOMPARE(scrollBar->value(), 0);
    } else if (moved == -1000) {
        // A page: all the rows the view shows whole but one; at the end
        // they stand above the bottom margin.
        const int page = int((s.surface()->height() - margin) / s.rowHeight()) - 1;
        // With a surface 196 px high and rows of 15 px, int(192 / 15) is 12, so a page is 11 rows
        // and one row of the old page stays in view.
        QCOMPARE(s.view.topRow().line, start.line - page);
        QCOMPARE(scrollBar->value(), start.line - page);
    } else {
        QCOMPARE(s.view.topRow().line, start.line + moved);
    }
    if (follows)
        QCOMPARE(scrollBar->value(), scrollBar->maximum());
}

void TestLogView::caretStaysInViewWhileSelecting()
{
    Shown s(numbered(200));
    // The click below is aimed with at(), which is right only while the view is scrolled to the
    // top.
    QTest::keyClick(&s.view, Qt::Key_Home, Qt::ControlModifier);
    QTest::mouseClick(s.surface(), Qt::LeftButton, Qt::NoModifier, s.at(0, 0));
    const Keys down{Qt::ShiftModifier | Qt::Key_PageDown};
    press(&s.view, down + down + down);
    // The caret went three pages down, and its row is the last the view shows.
    const QString selected = s.view.selectedText();
    const qsizetype caretLine = selected.count('\n');
    QVERIFY(caretLine > 20);
    const LogView::Row top = s.view.topRow();
    const int rowsShown = int((s.surface()->height() - margin) / s.rowHeight());
    QCOMPARE(top.line, caretLine - rowsShown + 1);
    press(&s.view, {Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Home});
    QCOMPARE(s.view.topRow(), (LogView::Row{0, 0}));
    // Ctrl+Shift+Home takes the caret back to the place of the first click. Anchor and caret then
    // meet, and an empty range does not count as a selection.
    QVERIFY(!s.view.hasSelection());
}

void TestLogView::emptyLogTakesEveryGesture()
{
    Shown s;
    // Known text is put on the clipboard first, because Ctrl+C with nothing selected must leave it
    // alone rather than replace it with an empty string.
    QApplication::clipboard()->setText("before");
    const auto shift = Qt::ShiftModifier;
    const auto control = Qt::ControlModifier;
    // Each of these looks for a line, a row or a character that an empty log does not have. The
    // selecting keys come before Ctrl+C, so the copy also shows that they selected nothing.
    press(&s.view, {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, control | Qt::Key_Home,
                    control | Qt::Key_End, shift | Qt::Key_Right, shift | Qt::Key_Down, shift | control | Qt::Key_End,
                    control | Qt::Key_A, control | Qt::Key_C});
    s.wheel(1);
    s.wheel(-1);
    QTest::mouseClick(s.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseDClick(s.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    s.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QAccessibleTextInterface *t = textOf(s.view);
    QVERIFY(t);
    QCOMPARE(t->characterCount(), 0);
    int from = 0, to = 0;
    QCOMPARE(t->textAtOffset(0, QAccessible::LineBoundary, &from, &to), QString());
    QCOMPARE(t->text(0, 5), QString());
    t->scrollToSubstring(0, 1);
    // With no character to hit, a point inside the view has no offset and the answer is -1, not 0.
    QCOMPARE(t->offsetAtPoint(s.surface()->mapToGlobal(QPoint(20, 20))), -1);
    QVERIFY(!s.view.hasSelection());
    QVERIFY(s.view.followsEnd());
    QCOMPARE(QApplication::clipboard()->text(), "before");
    // And it takes lines afterwards as ever.
    s.append("first");
    s.drawn();
    QCOMPARE(s.view.topRow(), (LogView::Row{0, 0}));
}

void TestLogView::mouseSelectionAndCopy_data()
{
    // Clicks on (line, column) places of lines "line 0" to "line 9"
    // and "alpha beta gamma".
    QTest::addColumn<QString>("gesture");
    // A QPoint serves as a pair here: x is the line and y the column, not pixels. at() turns them
    // into a position on the view.
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("selected");
    QTest::newRow("drag within a line") << "drag" << QPoint(1, 2) << QPoint(1, 5) << "ne ";
    QTest::newRow("drag across lines") << "drag" << QPoint(1, 2) << QPoint(3, 4) << "ne 1\nline 2\nline";
    QTest::newRow("drag upward") << "drag" << QPoint(3, 4) << QPoint(1, 2) << "ne 1\nline 2\nline";
    QTest::newRow("Shift+click extends") << "shift-click" << QPoint(2, 0) << QPoint(4, 6) << "line 2\nline 3\nline 4";
    // Column 7 of "alpha beta gamma" is the "e" of "beta", so the click falls inside the word and
    // not on its edge. The second place is not used by this gesture.
    QTest::newRow("double-click a word") << "double-click" << QPoint(10, 7) << QPoint() << "beta";
}

void TestLogView::mouseSelectionAndCopy()
{
    QFETCH(QString, gesture);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QString, selected);
    Shown s(numbered(10) << "alpha beta gamma", QSize(300, 400));
    QTest::keyClick(&s.view, Qt::Key_Home, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    const QPoint a = s.at(from.x(), from.y());
    if (gesture == "drag") {
        const QPoint b = s.at(to.x(), to.y());
        QTest::mousePress(s.surface(), Qt::LeftButton, Qt::NoModifier, a);
        // A stop half way makes the drag pass through a place before its end, so the selection
        // must follow the pointer and be redrawn, not just be set once on release.
        QTest::mouseMove(s.surface(), (a + b) / 2);
        QTest::mouseMove(s.surface(), b);
        QTest::mouseRelease(s.surface(), Qt::LeftButton, Qt::NoModifier, b);
    } else if (gesture == "shift-click") {
        QTest::mouseClick(s.surface(), Qt::LeftButton, Qt::NoModifier, a);
        QTest::mouseClick(s.surface(), Qt::LeftButton, Qt::ShiftModifier, s.at(to.x(), to.y()));
    } else {
        QTest::mouseDClick(s.surface(), Qt::LeftButton, Qt::NoModifier, a);
    }
    QCOMPARE(s.view.selectedText(), selected);
    QClipboard *clipboard = QApplication::clipboard();
    // Just some platforms, such as X11, have a clipboard of its own for selected text. Where there
    // is one, selecting with the mouse fills it without a copy.
    if (clipboard->supportsSelection())
        QCOMPARE(clipboard->text(QClipboard::Selection), selected);
    QCOMPARE(clipboard->text(), QString());  // only Copy fills the clipboard
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), selected);
}

void TestLogView::dragPastAnEdgeScrollsOnWhileHeld_data()
{
    QTest::addColumn<int>("direction");  // -1: the pointer leaves above the top, 1: below the bottom
    QTest::addColumn<bool>("backInside");  // how the drag ends: back inside the view, or released outside
    QTest::newRow("below the bottom, released there") << 1 << false;
    QTest::newRow("above the top, released there") << -1 << false;
    QTest::newRow("below the bottom, then back inside") << 1 << true;
    QTest::newRow("above the top, then back inside") << -1 << true;
}

void TestLogView::dragPastAnEdgeScrollsOnWhileHeld()
{
    // From line 50 at the top, a drag from its third row leaves the view and
    // the mouse then stands still: the view keeps scrolling and the
    // selection keeps reaching the row at the edge, until the drag ends.
    QFETCH(int, direction);
    QFETCH(bool, backInside);
    Shown s(numbered(200));
    s.view.verticalScrollBar()->setValue(50);
    QCOMPARE(s.view.topRow(), (LogView::Row{50, 0}));
    const qreal row = s.rowHeight();
    const int rowsShown = int(s.surface()->height() / row);
    const qsizetype pressed = 52;
    QTest::mousePress(s.surface(), Qt::LeftButton, Qt::NoModifier, QPointF(0, 2.5 * row).toPoint());
    const auto moveTo = [&](QPoint where) {
        // The event is made by hand to carry the left button as held and a place outside the
        // viewport, and is delivered before sendEvent returns.
        QMouseEvent move(QEvent::MouseMove, where, s.surface()->mapToGlobal(where), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(s.surface(), &move);
    };
    // The line the selection reaches from the pressed one.
    const auto reached = [&] { return pressed + direction * s.view.selectedText().count('\n'); };
    const QPoint outside(0, direction < 0 ? -5 : s.surface()->height() + 5);
    moveTo(outside);
    QVERIFY(logview::testing::autoScrolling(s.view));
    if (direction < 0) {
        QTRY_VERIFY_WITH_TIMEOUT(s.view.topRow().line <= 50 - 3 && reached() == s.view.topRow().line, 5000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(s.view.topRow().line >= 50 + 3 && reached() >= s.view.topRow().line + rowsShown - 1,
                                 5000);
    }
    // Downward the selection begins at the pressed line, all of it. Upward it begins at whichever
    // line the scrolling has reached, so just the common start of the lines can be checked.
    QVERIFY(s.view.selectedText().startsWith(direction < 0 ? "line " : "line 52\n"));
    if (backInside) {
        // No events are processed between reading the top and sending the move, so the scrolling
        // cannot take another step in between and the comparison is exact.
        const LogView::Row top = s.view.topRow();
        moveTo(QPointF(0, 1.5 * row).toPoint());
        QVERIFY(!logview::testing::autoScrolling(s.view));
        QCOMPARE(s.view.topRow(), top);
        // 1.5 rows down is the middle of the second row shown, so the selection shrinks back to
        // the line after the top, wherever the scrolling had come to.
        QCOMPARE(reached(), top.line + 1);
        QTest::mouseRelease(s.surface(), Qt::LeftButton, Qt::NoModifier, QPointF(0, 1.5 * row).toPoint());
    } else {
        QTest::mouseRelease(s.surface(), Qt::LeftButton, Qt::NoModifier, outside);
    }
    QVERIFY(!logview::testing::autoScrolling(s.view));
    QVERIFY(s.view.hasSelection());
}

void TestLogView::keyboardSelectionAndCopy_data()
{
    // After a click before "line 1"'s "1" in lines "line 0" to "line 4".
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("selected");
    const auto shift = Qt::ShiftModifier;
    QTest::newRow("Shift+Right") << Keys{shift | Qt::Key_Right} << "1";
    // The first step takes the "1", the second the line break and the third the "l" of the next
    // line: a line break counts as one character to step over.
    QTest::newRow("Shift+Right past the line's end")
        << Keys{shift | Qt::Key_Right, shift | Qt::Key_Right, shift | Qt::Key_Right} << "1\nl";
    QTest::newRow("Shift+Left") << Keys{shift | Qt::Key_Left, shift | Qt::Key_Left} << "e ";
    QTest::newRow("Shift+Down") << Keys{shift | Qt::Key_Down} << "1\nline ";
    QTest::newRow("Shift+Up") << Keys{shift | Qt::Key_Up} << "0\nline ";
    QTest::newRow("Shift+Home") << Keys{shift | Qt::Key_Home} << "line ";
    QTest::newRow("Shift+End") << Keys{shift | Qt::Key_End} << "1";
    QTest::newRow("Ctrl+Shift+End") << Keys{shift | Qt::ControlModifier | Qt::Key_End} << "1\nline 2\nline 3\nline 4";
    QTest::newRow("Ctrl+Shift+Home") << Keys{shift | Qt::ControlModifier | Qt::Key_Home} << "line 0\nline ";
    // The keys for Select All are asked of the platform and not written out, so the row holds
    // where they are not Ctrl+A.
    QTest::newRow("Ctrl+A") << Keys{QKeySequence(QKeySequence::SelectAll)[0]} << "line 0\nline 1\nline 2\nline 3\nline 4";
}

void TestLogView::keyboardSelectionAndCopy()
{
    QFETCH(Keys, keys);
    QFETCH(QString, selected);
    // Five lines fit in the view without scrolling, so at() can be used without going to the top
    // first.
    Shown s(numbered(5));
    QTest::mouseClick(s.surface(), Qt::LeftButton, Qt::NoModifier, s.at(1, 5));
    QVERIFY(!s.view.hasSelection());
    QCOMPARE(logview::testing::caret(s.view), (LogView::Position{1, 5}));  // the click placed the caret
    press(&s.view, keys);
    QCOMPARE(s.view.selectedText(), selected);
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), selected);
}

void TestLogView::contextMenuCopiesAndSelectsAll()
{
    Shown s(numbered(3));
    QApplication::clipboard()->clear();
    // Returns the menu that is open once the event has been handled, or null if none is. The test
    // goes on while the menu is up, so a view that opened it with a blocking exec() would stop
    // here.
    const auto menuAt = [&](QPoint where) -> QMenu * {
        QContextMenuEvent event(QContextMenuEvent::Mouse, where, s.surface()->mapToGlobal(where));
        QCoreApplication::sendEvent(s.surface(), &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };
    // The text of a menu entry may carry its shortcut after a tab, as in "&Copy\tCtrl+C". The
    // lookup compares the part before the tab, and returns null if no entry has that name.
    const auto action = [](QMenu *menu, const QString &text) -> QAction * {
        for (QAction *a : menu->actions())
            if (a->text().section('\t', 0, 0) == text)
                return a;
        return nullptr;
    };
    QMenu *menu = menuAt(s.at(0, 1));
    QVERIFY(menu);
    QAction *copy = action(menu, "&Copy");
    QAction *all = action(menu, "Select All");
    QVERIFY(copy && all);
    QCOMPARE(copy->text().section('\t', 1), QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    QVERIFY(!copy->isEnabled());  // nothing selected yet
    QVERIFY(all->isEnabled());
    all->trigger();
    menu->close();
    QCOMPARE(s.view.selectedText(), "line 0\nline 1\nline 2");

    // The menu is asked for again after the selection has changed, and the entries are looked up
    // afresh; neither the first menu nor its actions are used after it was closed.
    menu = menuAt(s.at(0, 1));
    QVERIFY(menu);
    copy = action(menu, "&Copy");
    QVERIFY(copy && copy->isEnabled());
    copy->trigger();
    menu->close();
    QCOMPARE(QApplication::clipboard()->text(), "line 0\nline 1\nline 2");
}

void TestLogView::tabMovesTheFocusOn()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new LogView;
    auto *next = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(next);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // The focus checks need an active window: until then QApplication::focusWidget() may be null
    // even though setFocus() was called.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QCOMPARE(QApplication::focusWidget(), view);
    // The log must let Tab through to the window instead of taking it as input; otherwise someone
    // using the keyboard alone could not get out of it.
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), view);
}

void TestLogView::accessibleRoleNameAndValue()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("受信文字列"));
    auto *view = new LogView;
    layout->addWidget(label);
    layout->addWidget(view);
    // The log is given no name of its own. Its accessible name has to come from the label through
    // this buddy link.
    label->setBuddy(view);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString &line : numbered(1000)) {
        const QByteArray bytes = line.toUtf8();
        view->appendLine(std::string_view(bytes.constData(), size_t(bytes.size())));
    }
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("受信文字列"));
    // The value is what the view shows, not the whole log.
    const QStringList shown = accessible->text(QAccessible::Value).split('\n');
    // The exact number of rows depends on the font, so only a range is checked: more than three,
    // and far fewer than the 1,000 lines held. The last must be the newest, as the view follows
    // the end.
    QVERIFY(shown.size() > 3 && shown.size() < 100);
    QCOMPARE(shown.last(), QString("line 999"));
    QVERIFY(accessible->textInterface());
    // Ten lines have 6 characters, 90 have 7 and 900 have 8, each with one more for its line
    // break; the last line has none, hence the -1. That makes 70 + 720 + 8,100 - 1 = 8,889, the
    // whole log and not just the rows shown.
    QCOMPARE(accessible->textInterface()->characterCount(), 10 * 7 + 90 * 8 + 900 * 9 - 1);
}

void TestLogView::accessibleTextByUnits_data()
{
    // In "ab", "hello world", "end": offsets 0-1 "ab", 2 '\n', 3-13 "hello
    // world", 14 '\n', 15-17 "end".
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<int>("offset");
    // Holds the kind of unit to look up, except in the "range" row, where it is the offset at
    // which the range ends.
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const int line = QAccessible::LineBoundary;
    const int word = QAccessible::WordBoundary;
    const int character = QAccessible::CharBoundary;
    QTest::newRow("line at its start") << "at" << 3 << line << "hello world\n" << 3 << 15;
    // The line break belongs to the line before it: offset 14 is still in "hello world\n", which
    // runs from 3 up to but not including 15.
    QTest::newRow("line at its line break") << "at" << 14 << line << "hello world\n" << 3 << 15;
    QTest::newRow("last line, no line break") << "at" << 16 << line << "end" << 15 << 18;
    // 18 is the number of characters, one past the last of them, where the caret stands at the end
    // of the log. It must give the last line and not nothing.
    QTest::newRow("line at the very end") << "at" << 18 << line << "end" << 15 << 18;
    QTest::newRow("line before") << "before" << 5 << line << "ab\n" << 0 << 3;
    // Nothing to return is told by an empty string with both offsets at -1, which sets it apart
    // from an empty unit at a real place.
    QTest::newRow("no line before the first") << "before" << 1 << line << "" << -1 << -1;
    QTest::newRow("line after") << "after" << 0 << line << "hello world\n" << 3 << 15;
    QTest::newRow("no line after the last") << "after" << 16 << line << "" << -1 << -1;
    QTest::newRow("character") << "at" << 4 << character << "e" << 4 << 5;
    QTest::newRow("character: the line break") << "at" << 2 << character << "\n" << 2 << 3;
    QTest::newRow("character before, across lines") << "before" << 3 << character << "\n" << 2 << 3;
    QTest::newRow("character after") << "after" << 0 << character << "b" << 1 << 2;
    QTest::newRow("word") << "at" << 11 << word << "world" << 9 << 14;
    // The space between two words is a unit of its own, so the one before "world" is offsets 8 to
    // 9 and not "hello".
    QTest::newRow("word before") << "before" << 9 << word << " " << 8 << 9;
    QTest::newRow("word after") << "after" << 3 << word << " " << 8 << 9;
    // The end is not included: offsets 1 to 5 are "b", the line break, "h", "e" and "l".
    QTest::newRow("range across lines") << "range" << 1 << 6 << "b\nhel" << 1 << 6;
}

void TestLogView::accessibleTextByUnits()
{
    QFETCH(QString, lookup);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    Shown s({"ab", "hello world", "end"});
    QAccessibleTextInterface *t = textOf(s.view);
    QVERIFY(t);
    if (lookup == "range") {
        QCOMPARE(t->text(offset, boundary), text);
        return;
    }
    const auto type = QAccessible::TextBoundaryType(boundary);
    // Starts at -2, a value no row expects, so a lookup that leaves the offsets unset cannot pass
    // for one that answers -1.
    int from = -2, to = -2;
    const QString got = lookup == "at"       ? t->textAtOffset(offset, type, &from, &to)
                        : lookup == "before" ? t->textBeforeOffset(offset, type, &from, &to)
                                             : t->textAfterOffset(offset, type, &from, &to);
    QCOMPARE(got, text);
    QCOMPARE(from, start);
    QCOMPARE(to, end);
}

void TestLogView::accessibleSelection()
{
    Shown s({"ab", "hello world", "end"});
    QAccessibleTextInterface *t = textOf(s.view);
    QVERIFY(t);
    QCOMPARE(t->selectionCount(), 0);
    t->setSelection(0, 1, 6);
    QCOMPARE(s.view.selectedText(), "b\nhel");
    QCOMPARE(t->selectionCount(), 1);
    int from = -1, to = -1;
    t->selection(0, &from, &to);
    QCOMPARE(from, 1);
    QCOMPARE(to, 6);
    // The caret goes to the end of the selection that was set, not to its start.
    QCOMPARE(t->cursorPosition(), 6);
    // A selection the mouse makes reads the same.
    QTest::mouseClick(s.surface(), Qt::LeftButton, Qt::NoModifier, s.at(0, 0));
    QTest::mouseClick(s.surface(), Qt::LeftButton, Qt::ShiftModifier, s.at(2, 1));
    t->selection(0, &from, &to);
    QCOMPARE(from, 0);
    QCOMPARE(to, 16);
    t->removeSelection(0);
    QCOMPARE(t->selectionCount(), 0);
}

// Lines for the caret: a short one, an accented letter and a character of
// two UTF-16 units, a line that wraps to several rows, a last one.
QStringList caretLines()
{
    // The fifth line has five UTF-16 units for three characters: units 0 and 1 are the letter with
    // its accent, 2 and 3 the surrogate pair, 4 the "z". The caret may stop at 0, 2, 4 and 5 but
    // not between the halves. The line of 200 wraps in the view's default width.
    return {"line 0", "line 1", "ab", "line 3", QString::fromUtf16(u"e\u0301\U0001F600z"), words(200), "end"};
}

void TestLogView::keysMoveTheCaret_data()
{
    // From (line, column), keys move the caret to (line, column), or where
    // the text box the log replaces puts its caret (-1: in rows whose ends
    // depend on the font). Lines as caretLines(): 4 is "e", accent, a
    // two-unit character, "z"; 5 wraps.
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("toLine");
    QTest::addColumn<int>("toColumn");
    const auto shift = Qt::ShiftModifier;
    const auto control = Qt::ControlModifier;
    QTest::newRow("Right") << 1 << 1 << Keys{Qt::Key_Right} << 1 << 2;
    QTest::newRow("Left") << 1 << 1 << Keys{Qt::Key_Left} << 1 << 0;
    QTest::newRow("Right at a line's end") << 1 << 6 << Keys{Qt::Key_Right} << 2 << 0;
    QTest::newRow("Left at a line's start") << 2 << 0 << Keys{Qt::Key_Left} << 1 << 6;
    QTest::newRow("Right over a letter and its accent") << 4 << 0 << Keys{Qt::Key_Right} << 4 << 2;
    QTest::newRow("Right over two UTF-16 units") << 4 << 2 << Keys{Qt::Key_Right} << 4 << 4;
    QTest::newRow("Left back over both") << 4 << 4 << Keys{Qt::Key_Left, Qt::Key_Left} << 4 << 0;
    QTest::newRow("Down") << 0 << 4 << Keys{Qt::Key_Down} << 1 << 4;
    QTest::newRow("Down to a shorter line") << 1 << 4 << Keys{Qt::Key_Down} << 2 << 2;
    QTest::newRow("Down past a shorter line keeps the column") << 1 << 4 << Keys{Qt::Key_Down, Qt::Key_Down} << 3 << 4;
    QTest::newRow("Up") << 1 << 4 << Keys{Qt::Key_Up} << 0 << 4;
    QTest::newRow("Up on the first row") << 0 << 4 << Keys{Qt::Key_Up} << 0 << 4;
    QTest::newRow("Down on the last row") << 6 << 1 << Keys{Qt::Key_Down} << 6 << 1;
    QTest::newRow("Home") << 1 << 4 << Keys{Qt::Key_Home} << 1 << 0;
    QTest::newRow("End") << 1 << 2 << Keys{Qt::Key_End} << 1 << 6;
    QTest::newRow("Ctrl+Home") << 3 << 2 << Keys{control | Qt::Key_Home} << 0 << 0;
    QTest::newRow("Ctrl+End") << 1 << 2 << Keys{control | Qt::Key_End} << 6 << 3;
    QTest::newRow("Down into a wrapped line") << 3 << 2 << Keys{Qt::Key_Down, Qt::Key_Down} << 5 << 2;
    QTest::newRow("Down a row of a wrapped line") << 5 << 2 << Keys{Qt::Key_Down} << 5 << -1;
    QTest::newRow("Down its rows and off it") << 5 << 2 << Keys(8, Qt::Key_Down) << 6 << -1;
    QTest::newRow("Up a row of a wrapped line") << 5 << 40 << Keys{Qt::Key_Up} << 5 << -1;
    QTest::newRow("End of a wrapped row") << 5 << 2 << Keys{Qt::Key_End} << 5 << -1;
    QTest::newRow("Home of a wrapped row") << 5 << 40 << Keys{Qt::Key_Home} << 5 << -1;
    QTest::newRow("End of the last row of a wrapped line") << 5 << 190 << Keys{Qt::Key_End} << 5 << 200;
    // Two extending steps select columns 1 to 3. A plain Right then drops the selection and puts
    // the caret at its end, 3, without a further step to 4.
    QTest::newRow("Shift+Right, Right: off the selection at its end")
        << 1 << 1 << Keys{shift | Qt::Key_Right, shift | Qt::Key_Right, Qt::Key_Right} << 1 << 3;
    QTest::newRow("Shift+Right, Left: off the selection at its start")
        << 1 << 1 << Keys{shift | Qt::Key_Right, shift | Qt::Key_Right, Qt::Key_Left} << 1 << 1;
    QTest::newRow("Shift+Down") << 1 << 4 << Keys{shift | Qt::Key_Down} << 2 << 2;
    QTest::newRow("Shift+Down, Down: the selection goes") << 1 << 4 << Keys{shift | Qt::Key_Down, Qt::Key_Down} << 3
                                                          << 4;
    QTest::newRow("Shift+End on a wrapped row") << 5 << 2 << Keys{shift | Qt::Key_End} << 5 << -1;
    QTest::newRow("Shift+Up from a wrapped row") << 5 << 40 << Keys{shift | Qt::Key_Up, shift | Qt::Key_Up} << 4
                                                 << -1;
}

void TestLogView::keysMoveTheCaret()
{
    // Keys on the log and on the text box it replaces move both carets
    // alike; a screen reader is told each move and reads the caret where it
    // is; the caret's row is in view.
    QFETCH(int, fromLine);
    QFETCH(int, fromColumn);
    QFETCH(Keys, keys);
    QFETCH(int, toLine);
    QFETCH(int, toColumn);
    Shown s(caretLines());
    // Made after the view has its lines, which it copies, and before Heard, so what its own set-up
    // sends is not recorded.
    TextBox box(s.view);
    Heard heard;
    QAccessibleTextInterface *t = textOf(s.view);
    QVERIFY(t);
    const int from = offsetIn(s.view, fromLine, fromColumn);
    t->setCursorPosition(from);
    box.setCaret(from);
    QCOMPARE(t->cursorPosition(), from);
    // Placing the caret was itself told to a screen reader; those events go, so that what is found
    // from here on comes from the keys.
    Heard::events().clear();

    // Each key that moves the caret tells a screen reader once, where to.
    int before = from;
    // The keys go in one at a time and the event count is compared around each. A key that leaves
    // the caret where it is, such as Up on the first row, must send nothing, and one that moves it
    // exactly one event.
    for (const QKeyCombination k : keys) {
        const size_t told = Heard::count(QAccessible::TextCaretMoved);
        QTest::keyClick(&s.view, k.key(), k.keyboardModifiers());
        const int now = t->cursorPosition();
        QCOMPARE(Heard::count(QAccessible::TextCaretMoved), told + (now != before ? 1 : 0));
        if (now != before)
            QCOMPARE(Heard::last(QAccessible::TextCaretMoved)->caret, now);
        before = now;
    }
    press(&box.box, keys);
    const QTextCursor boxCaret = box.box.textCursor();
    // This comparison covers the rows whose column is given as -1: where a wrapped row ends is
    // left to the text box, which has the same font and width.
    QCOMPARE(t->cursorPosition(), boxCaret.position());
    const LogView::Position caret = logview::testing::caret(s.view);
    QCOMPARE(caret.line, toLine);
    if (toColumn >= 0)
        QCOMPARE(caret.column, toColumn);
    // QTextCursor puts U+2029 between paragraphs in its selected text, where the log has '\n'.
    QCOMPARE(s.view.selectedText(), boxCaret.selectedText().replace(QChar::ParagraphSeparator, '\n'));

    if (s.view.hasSelection()) {
        const std::optional<Heard::Event> selected = Heard::last(QAccessible::TextSelectionChanged);
        QVERIFY(selected);
        int start = -1, end = -1;
        t->selection(0, &start, &end);
        QCOMPARE(selected->start, start);
        QCOMPARE(selected->end, end);
        QCOMPARE(selected->caret, t->cursorPosition());
    }
    // The rectangle is in screen coordinates, so the viewport is mapped to the screen as well. It
    // must have a size even at the end of the text, where there is no character under the caret.
    const QRect shown = t->characterRect(t->cursorPosition());
    QVERIFY(!shown.isEmpty());
    QVERIFY(QRect(s.surface()->mapToGlobal(QPoint()), s.surface()->size()).contains(shown));
}

void TestLogView::pagingKeepsTheCaretsPlaceOnScreen_data()
{
    QTest::addColumn<Keys>("before");
    QTest::addColumn<int>("key");
    const auto control = Qt::ControlModifier;
    QTest::newRow("PageDown from the top") << Keys{control | Qt::Key_Home} << int(Qt::Key_PageDown);
    // No keys are needed first: a newly filled view stands at its end with the caret on the last
    // line.
    QTest::newRow("PageUp from the end") << Keys{} << int(Qt::Key_PageUp);
    QTest::newRow("PageUp from the middle")
        << Keys{control | Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Down} << int(Qt::Key_PageUp);
}

void TestLogView::pagingKeepsTheCaretsPlaceOnScreen()
{
    // As in a text box: the view moves a page, the caret as many rows.
    QFETCH(Keys, before);
    QFETCH(int, key);
    Shown s(numbered(200));
    press(&s.view, before);
    const LogView::Row top = s.view.topRow();
    const LogView::Position caret = logview::testing::caret(s.view);
    QTest::keyClick(&s.view, Qt::Key(key));
    // Lines and rows are the same here, as none of the lines wraps, so a difference in top lines
    // is the number of rows the view moved.
    const qsizetype moved = s.view.topRow().line - top.line;
    QVERIFY(std::abs(moved) > 3);
    QCOMPARE(moved > 0, key == Qt::Key_PageDown);
    // View and caret have moved by the same number of lines, so the caret is on the same row of
    // the screen as before, in the same column.
    QCOMPARE(logview::testing::caret(s.view), (LogView::Position{caret.line + moved, caret.column}));
    QVERIFY(!s.view.hasSelection());
    QVERIFY(!s.view.followsEnd());
}

void TestLogView::caretAtTheEndStaysThereAsLinesCome()
{
    // As in a text box fed at its end: a caret there moves on with the lines,
    // a caret elsewhere stays on its line. A screen reader hears of the text
    // that came, not of a caret move: it would take that for the operator's
    // and read the empty end of the log ("blank") for every line.
    Shown s(numbered(3));
    Heard heard;
    QAccessibleTextInterface *t = textOf(s.view);
    QVERIFY(t);
    QCOMPARE(t->cursorPosition(), t->characterCount());
    for (const QString &line : numbered(5, "more %1"))
        s.append(line);
    s.drawn();
    QCOMPARE(t->cursorPosition(), t->characterCount());
    QCOMPARE(logview::testing::caret(s.view), (LogView::Position{7, 6}));
    QTRY_VERIFY(Heard::count(QAccessible::TextInserted) > 0);
    QVERIFY(!Heard::last(QAccessible::TextCaretMoved));

    QTest::keyClick(&s.view, Qt::Key_Up);
    const int placed = t->cursorPosition();
    QCOMPARE(logview::testing::caret(s.view), (LogView::Position{6, 6}));
    Heard::events().clear();
    for (const QString &line : numbered(5, "last %1"))
        s.append(line);
    s.drawn();
    QCOMPARE(t->cursorPosition(), placed);
    QCOMPARE(logview::testing::caret(s.view), (LogView::Position{6, 6}));
    QVERIFY(!Heard::last(QAccessible::TextCaretMoved));
}

void TestLogView::attributeRunsCoverTheText()
{
    // A screen reader reads run by run: the runs, walked from the start,
    // give the whole text, each line with its last character; none is empty.
    const QStringList lines{"ab", "hello world", "", words(300), "end"};
    Shown s(lines);
    QAccessibleTextInterface *t = textOf(s.view);
    QVERIFY(t);
    const int count = t->characterCount();
    QCOMPARE(count, lines.join('\n').size());
    QString read;
    for (int at = 0; at < count;) {
        int start = -1, end = -1;
        t->attributes(at, &start, &end);
        // end > at is also what makes the walk go on: a run that ended where it began would repeat
        // this step for ever. The empty line still gives a run of one character, its line break.
        QVERIFY2(start <= at && end > at, qPrintable(QString("%1: %2..%3").arg(at).arg(start).arg(end)));
        read += t->text(at, end);
        at = end;
    }
    QCOMPARE(read, lines.join('\n'));
    // From inside a line, its run is the whole line.
    const int hello = offsetIn(s.view, 1, 0);
    int start = -1, end = -1;
    // Asked from the middle of "hello world", at offset 3 + 7 = 10, the run still goes back to the
    // start of the line and takes in its line break.
    t->attributes(hello + 7, &start, &end);
    QCOMPARE(t->text(start, end), "hello world\n");
    // At the very end, the last line's run, as Qt's text boxes answer.
    t->attributes(count, &start, &end);
    QCOMPARE(t->text(start, end), "end");
}

void TestLogView::linesForAScreenReaderAreTheRowsShown()
{
    // A wrapped line: each "line" a screen reader reads is a row on screen,
    // starting where the text box's rows start; one after another they give
    // the whole line. A paragraph is the whole line.
    const QString wrapped = words(300);
    Shown s({"first", wrapped, "last"}, QSize(300, 400));
    TextBox box(s.view);
    QAccessibleTextInterface *t = textOf(s.view);
    QAccessibleInterface *boxAccessible = QAccessible::queryAccessibleInterface(&box.box);
    QVERIFY(t && boxAccessible && boxAccessible->textInterface());
    QAccessibleTextInterface *boxText = boxAccessible->textInterface();
    const int lineStart = offsetIn(s.view, 1, 0);
    // The line break counts as part of the line's last row, hence the 1 added to its length.
    const int lineEnd = lineStart + int(wrapped.size()) + 1;
    QStringList rows;
    int previousTop = INT_MIN;
    for (int at = lineStart; at < lineEnd;) {
        int start = -1, end = -1;
        rows << t->textAtOffset(at, QAccessible::LineBoundary, &start, &end);
        // Each row must begin exactly where the one before it ended, so the walk can neither skip
        // a character nor read one twice.
        QCOMPARE(start, at);
        QVERIFY(end > start);
        int boxStart = -1, boxEnd = -1;
        boxText->textAtOffset(at, QAccessible::LineBoundary, &boxStart, &boxEnd);
        QCOMPARE(start, boxStart);
        // Every character of the row is drawn on one row, below the last.
        const int top = t->characterRect(start).top();
        // The character before the row's last one is used, since the last unit of the line's last
        // row is the line break, which has nothing drawn.
        QCOMPARE(t->characterRect(end - 2).top(), top);
        QVERIFY(top > previousTop);
        previousTop = top;
        // On the first pass the row before belongs to the line "first", which is not in the list.
        // From the second on, going back from this row must give the previous one, and going
        // forward from there must give this one again.
        if (at > lineStart) {
            int beforeStart = -1, beforeEnd = -1;
            QCOMPARE(t->textBeforeOffset(at, QAccessible::LineBoundary, &beforeStart, &beforeEnd), rows.value(rows.size() - 2));
            int afterStart = -1, afterEnd = -1;
            QCOMPARE(t->textAfterOffset(beforeStart, QAccessible::LineBoundary, &afterStart, &afterEnd), rows.last());
        }
        at = end;
    }
    QVERIFY(rows.size() > 3);
    // Joined without anything between them the rows give the line back, so wrapping adds no
    // characters of its own and loses none, not even the spaces at row ends.
    QCOMPARE(rows.join(QString()), wrapped + '\n');
    int start = -1, end = -1;
    QCOMPARE(t->textAtOffset(lineStart + 100, QAccessible::ParagraphBoundary, &start, &end), wrapped + '\n');
    QCOMPARE(start, lineStart);
    QCOMPARE(end, lineEnd);
}

void TestLogView::caretAndSelectionSetByAScreenReaderComeIntoView()
{
    Shown s(numbered(200));
    Heard heard;
    QAccessibleTextInterface *t = textOf(s.view);
    QVERIFY(t);
    const QRect viewport(s.surface()->mapToGlobal(QPoint()), s.surface()->size());
    // Both rectangles are in screen coordinates. The viewport's is taken once, which holds as long
    // as the window is neither moved nor resized during the test.
    const auto inView = [&](int offset) {
        const QRect r = t->characterRect(offset);
        return !r.isEmpty() && viewport.contains(r);
    };
    const int early = offsetIn(s.view, 10, 2);
    QVERIFY(!inView(early));
    t->setCursorPosition(early);
    QCOMPARE(t->cursorPosition(), early);
    QVERIFY(inView(early));
    QVERIFY(!s.view.followsEnd());
    QCOMPARE(Heard::last(QAccessible::TextCaretMoved)->caret, early);

    const int from = offsetIn(s.view, 150, 0);
    const int to = offsetIn(s.view, 150, 4);
    t->setSelection(0, from, to);
    QCOMPARE(s.view.selectedText(), "line");
    QVERIFY(inView(to));
    QCOMPARE(t->cursorPosition(), to);
    const std::optional<Heard::Event> selected = Heard::last(QAccessible::TextSelectionChanged);
    QVERIFY(selected);
    QCOMPARE(selected->start, from);
    QCOMPARE(selected->end, to);

    t->addSelection(offsetIn(s.view, 20, 0), offsetIn(s.view, 20, 7));
    QCOMPARE(s.view.selectedText(), "line 20");
    QVERIFY(inView(offsetIn(s.view, 20, 7)));
    QCOMPARE(t->selectionCount(), 1);

    // A caret put at the very end drops the selection and makes the view follow new lines again,
    // as Ctrl+End does.
    t->setCursorPosition(t->characterCount());
    QVERIFY(!s.view.hasSelection());
    QVERIFY(s.view.followsEnd());
}

void TestLogView::focusAndCaretShow()
{
    // Tabbing into the log shows the focus at once, and the caret as a line
    // where a screen reader is told it is; tabbing out takes both away.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);  // a caret that stays drawn
    // The flash time belongs to the whole application. The guard puts it back on every way out,
    // including a failed check that returns early, so later tests are not run with a changed one.
    const auto restore = qScopeGuard([&] { QGuiApplication::styleHints()->setCursorFlashTime(flash); });
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *view = new LogView;
    layout->addWidget(before);
    layout->addWidget(view);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const QString &line : numbered(5)) {
        const QByteArray bytes = line.toUtf8();
        view->appendLine(std::string_view(bytes.constData(), size_t(bytes.size())));
    }
    before->setFocus();
    QCOMPARE(QApplication::focusWidget(), before);
    QWidget *surface = view->viewport();
    // grab() draws the viewport there and then, so the three pictures need no waiting for a paint
    // event. This one is taken with the lines in place and the focus elsewhere, as the state to
    // return to.
    const QImage unfocused = surface->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view);
    const QImage focused = surface->grab().toImage();
    QVERIFY(focused != unfocused);
    const QColor highlight = view->palette().color(QPalette::Highlight);
    // The corners and a point one pixel in from the first stand for a frame two pixels wide. They
    // must have the highlight colour with the focus and another one without it.
    for (const QPoint corner : {QPoint(0, 0), QPoint(1, 1), QPoint(surface->width() - 1, surface->height() - 1)}) {
        QCOMPARE(focused.pixelColor(corner), highlight);
        QVERIFY(unfocused.pixelColor(corner) != highlight);
    }
    // Inside the frame, only the caret's place changed.
    QAccessibleTextInterface *t = textOf(*view);
    QVERIFY(t);
    // characterRect() answers in screen coordinates while the picture counts from the viewport's
    // corner, so the point is mapped back. Of the result only x is compared.
    const QRect caret(surface->mapFromGlobal(t->characterRect(t->cursorPosition()).topLeft()), QSize(1, 1));
    int changed = 0;
    // Starts and ends two pixels in, to leave the frame out. What else differs between the
    // pictures has to lie within one pixel of the caret's x.
    for (int y = 2; y < surface->height() - 2; ++y)
        for (int x = 2; x < surface->width() - 2; ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y)) {
                QVERIFY2(std::abs(x - caret.x()) <= 1, qPrintable(QString("%1,%2 vs %3").arg(x).arg(y).arg(caret.x())));
                ++changed;
            }
    // A few pixels must have changed: with none at all the loop above would pass although no caret
    // was drawn.
    QVERIFY(changed > 5);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
    // The whole picture has to be as before, so neither the frame nor a piece of the caret may be
    // left behind when the focus goes.
    QCOMPARE(surface->grab().toImage(), unfocused);
}

// Provides main() with the application object that widgets need. The test class is defined in a
// .cpp file, so the code moc generates for it has to be included here, after the class.
QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
