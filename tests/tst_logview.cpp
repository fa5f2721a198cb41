// The received-text log's view on its own, driven as a person would: real
// mouse, key and wheel events on a shown view, and what a screen reader gets.

#include "fixtures.h"
#include "logview.h"
#include "logviewtesting.h"
#include "showntext.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest>

using namespace support;

namespace {

constexpr int margin = 4;  // the view's room around the text, as a text box's

// Counts paints and the lines the view held at the last one.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(LogView &view) : view_(view) { view.viewport()->installEventFilter(this); }
    qsizetype linesAtLastPaint = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            linesAtLastPaint = view_.lineCount();
        return false;
    }

private:
    LogView &view_;
};

// A shown view in the log's font, `lines` appended and drawn.
struct Shown {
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
        const QByteArray bytes = line.toUtf8();
        view.appendLine(std::string_view(bytes.constData(), size_t(bytes.size())));
    }
    // Waits until the view has drawn every line it holds.
    void drawn() { QVERIFY(waitFor([&] { return watch.linesAtLastPaint == view.lineCount(); }, 5000)); }
    // The height of a row of plain text, as a text layout gives it.
    qreal rowHeight() const
    {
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
        const QPointF where(50, 50);
        QWheelEvent event(where, view.viewport()->mapToGlobal(where), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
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

QAccessibleTextInterface *textOf(LogView &view)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    return accessible ? accessible->textInterface() : nullptr;
}

}  // namespace

class TestLogView : public QObject {
    Q_OBJECT

private slots:
    void looksLikeTheTextBoxItReplaces_data();
    void looksLikeTheTextBoxItReplaces();
    void keepsTheBytesOfEveryLine_data();
    void keepsTheBytesOfEveryLine();
    void followsTheEndAsLinesArrive();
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
};

void TestLogView::looksLikeTheTextBoxItReplaces_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("as in the screenshot")
        << QStringList{"  11 : hello from client one", QString::fromUtf16(u"  12 : こんにちは、二番目のクライアントです"),
                       "  12 : second line", "  13 : status=OK temp=21.5"};
    QTest::newRow("a line of many rows") << QStringList{"  11 : " + words(300), "  11 : after"};
    QTest::newRow("control pictures and an empty line")
        << QStringList{text::ShownText("a\rb\x1b[0m"), "", "\tTAB"};
}

void TestLogView::looksLikeTheTextBoxItReplaces()
{
    // The read-only text box the log used to be, set up as the form had it,
    // holding the same lines, draws the same pixels.
    QFETCH(QStringList, lines);
    Shown s(lines, QSize(305, 513));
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
    QCOMPARE(s.view.grab().toImage(), box.grab().toImage());
}

void TestLogView::keepsTheBytesOfEveryLine_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("empty lines") << QList<QByteArray>{"", "a", "", ""};
    QTest::newRow("bytes shown otherwise") << QList<QByteArray>{"a\rb", "\xFF\xFE", "\x1b[0m", "\t"};
    QList<QByteArray> many;
    for (int i = 0; i < 30000; ++i)  // some 3 MiB: lines on both sides of where storage blocks end
        many << QByteArray::number(i).rightJustified(97, '.');
    QTest::newRow("many lines across storage blocks") << many;
    QTest::newRow("a line longer than a storage block between short ones")
        << QList<QByteArray>{"before", QByteArray(3 << 20, 'L'), "after", QByteArray(5, 'x')};
}

void TestLogView::keepsTheBytesOfEveryLine()
{
    QFETCH(QList<QByteArray>, lines);
    LogView view;
    for (const QByteArray &line : lines)
        view.appendLine(std::string_view(line.constData(), size_t(line.size())));
    QCOMPARE(view.lineCount(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(QByteArray(view.line(i).data(), qsizetype(view.line(i).size())), lines[i]);
}

void TestLogView::followsTheEndAsLinesArrive()
{
    Shown s(numbered(100));
    QVERIFY(s.view.followsEnd());
    QScrollBar *bar = s.view.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    const LogView::Row before = s.view.topRow();
    QVERIFY(before.line > 0);
    for (const QString &line : numbered(20, "more %1"))
        s.append(line);
    s.drawn();
    QCOMPARE(s.view.topRow().line, before.line + 20);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->maximum(), s.view.topRow().line);  // the end is the first line shown whole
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
    QVERIFY(waitFor([&] { return bar->maximum() == maximum + 50; }, 5000));
    QCOMPARE(s.view.topRow(), before);
    QCOMPARE(bar->value(), value);
    QVERIFY(!s.view.followsEnd());
}

void TestLogView::lineTallerThanTheViewShowsItsLastRowsAtTheEnd()
{
    Shown s(QStringList{"first"} << words(999));
    const LogView::Row top = s.view.topRow();
    QCOMPARE(top.line, 1);
    QVERIFY(top.row > 0);
    // The row at the bottom of the view is the line's last: its first word
    // is among the last words of the line.
    const int bottomRowY = s.surface()->height() - margin - int(s.rowHeight() / 2);
    QTest::mouseDClick(s.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(margin + 2, bottomRowY));
    const QString word = s.view.selectedText();
    QVERIFY2(word.startsWith('w'), qPrintable(word));
    const QStringList all = words(999).split(' ', Qt::SkipEmptyParts);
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
    // Down scrolls a row at a time: the presses it takes to reach the next
    // line are the rows the first one wraps to.
    QFETCH(QString, text);
    Shown s(QStringList{text} << numbered(40));
    QTest::keyClick(&s.view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(s.view.topRow(), (LogView::Row{0, 0}));
    int rows = 0;
    while (s.view.topRow().line == 0 && rows < 1000) {
        QTest::keyClick(&s.view, Qt::Key_Down);
        ++rows;
    }
    const qreal width = s.surface()->width() - 2 * margin;
    const qreal wide = QFontMetricsF(s.view.font()).horizontalAdvance(text);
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
    QTest::newRow("Up") << Keys{Qt::Key_Up} << 0 << none << -1 << false;
    QTest::newRow("Up, Down") << Keys{Qt::Key_Up, Qt::Key_Down} << 0 << none << 0 << true;
    QTest::newRow("Down at the end") << Keys{Qt::Key_Down} << 0 << none << 0 << true;
    QTest::newRow("wheel up a notch") << Keys{} << 1 << none << -3 << false;
    QTest::newRow("wheel down at the end") << Keys{} << -1 << none << 0 << true;
    QTest::newRow("PageUp") << Keys{Qt::Key_PageUp} << 0 << none << -1000 << false;
    QTest::newRow("Ctrl+Home") << Keys{Qt::ControlModifier | Qt::Key_Home} << 0 << none << INT_MIN << false;
    QTest::newRow("Ctrl+Home, Ctrl+End") << Keys{Qt::ControlModifier | Qt::Key_Home, Qt::ControlModifier | Qt::Key_End}
                                        << 0 << none << 0 << true;
    QTest::newRow("bar a line up") << Keys{} << 0 << QList<int>{QAbstractSlider::SliderSingleStepSub} << -1 << false;
    QTest::newRow("bar to the top") << Keys{} << 0 << QList<int>{QAbstractSlider::SliderToMinimum} << INT_MIN << false;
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
    QVERIFY(!s.view.hasSelection());
}

void TestLogView::emptyLogTakesEveryGesture()
{
    Shown s;
    QApplication::clipboard()->setText("before");
    const auto shift = Qt::ShiftModifier;
    const auto control = Qt::ControlModifier;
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
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("selected");
    QTest::newRow("drag within a line") << "drag" << QPoint(1, 2) << QPoint(1, 5) << "ne ";
    QTest::newRow("drag across lines") << "drag" << QPoint(1, 2) << QPoint(3, 4) << "ne 1\nline 2\nline";
    QTest::newRow("drag upward") << "drag" << QPoint(3, 4) << QPoint(1, 2) << "ne 1\nline 2\nline";
    QTest::newRow("Shift+click extends") << "shift-click" << QPoint(2, 0) << QPoint(4, 6) << "line 2\nline 3\nline 4";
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
    QVERIFY(s.view.selectedText().startsWith(direction < 0 ? "line " : "line 52\n"));
    if (backInside) {
        const LogView::Row top = s.view.topRow();
        moveTo(QPointF(0, 1.5 * row).toPoint());
        QVERIFY(!logview::testing::autoScrolling(s.view));
        QCOMPARE(s.view.topRow(), top);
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
    QTest::newRow("Shift+Right past the line's end")
        << Keys{shift | Qt::Key_Right, shift | Qt::Key_Right, shift | Qt::Key_Right} << "1\nl";
    QTest::newRow("Shift+Left") << Keys{shift | Qt::Key_Left, shift | Qt::Key_Left} << "e ";
    QTest::newRow("Shift+Down") << Keys{shift | Qt::Key_Down} << "1\nline ";
    QTest::newRow("Shift+Up") << Keys{shift | Qt::Key_Up} << "0\nline ";
    QTest::newRow("Shift+Home") << Keys{shift | Qt::Key_Home} << "line ";
    QTest::newRow("Shift+End") << Keys{shift | Qt::Key_End} << "1";
    QTest::newRow("Ctrl+Shift+End") << Keys{shift | Qt::ControlModifier | Qt::Key_End} << "1\nline 2\nline 3\nline 4";
    QTest::newRow("Ctrl+Shift+Home") << Keys{shift | Qt::ControlModifier | Qt::Key_Home} << "line 0\nline ";
    QTest::newRow("Ctrl+A") << Keys{QKeySequence(QKeySequence::SelectAll)[0]} << "line 0\nline 1\nline 2\nline 3\nline 4";
}

void TestLogView::keyboardSelectionAndCopy()
{
    QFETCH(Keys, keys);
    QFETCH(QString, selected);
    Shown s(numbered(5));
    QTest::mouseClick(s.surface(), Qt::LeftButton, Qt::NoModifier, s.at(1, 5));
    QVERIFY(!s.view.hasSelection());
    press(&s.view, keys);
    QCOMPARE(s.view.selectedText(), selected);
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), selected);
}

void TestLogView::contextMenuCopiesAndSelectsAll()
{
    Shown s(numbered(3));
    QApplication::clipboard()->clear();
    const auto menuAt = [&](QPoint where) -> QMenu * {
        QContextMenuEvent event(QContextMenuEvent::Mouse, where, s.surface()->mapToGlobal(where));
        QCoreApplication::sendEvent(s.surface(), &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };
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
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QCOMPARE(QApplication::focusWidget(), view);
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
    QVERIFY(shown.size() > 3 && shown.size() < 100);
    QCOMPARE(shown.last(), QString("line 999"));
    QVERIFY(accessible->textInterface());
    QCOMPARE(accessible->textInterface()->characterCount(), 10 * 7 + 90 * 8 + 900 * 9 - 1);
}

void TestLogView::accessibleTextByUnits_data()
{
    // In "ab", "hello world", "end": offsets 0-1 "ab", 2 '\n', 3-13 "hello
    // world", 14 '\n', 15-17 "end".
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const int line = QAccessible::LineBoundary;
    const int word = QAccessible::WordBoundary;
    const int character = QAccessible::CharBoundary;
    QTest::newRow("line at its start") << "at" << 3 << line << "hello world\n" << 3 << 15;
    QTest::newRow("line at its line break") << "at" << 14 << line << "hello world\n" << 3 << 15;
    QTest::newRow("last line, no line break") << "at" << 16 << line << "end" << 15 << 18;
    QTest::newRow("line at the very end") << "at" << 18 << line << "end" << 15 << 18;
    QTest::newRow("line before") << "before" << 5 << line << "ab\n" << 0 << 3;
    QTest::newRow("no line before the first") << "before" << 1 << line << "" << -1 << -1;
    QTest::newRow("line after") << "after" << 0 << line << "hello world\n" << 3 << 15;
    QTest::newRow("no line after the last") << "after" << 16 << line << "" << -1 << -1;
    QTest::newRow("character") << "at" << 4 << character << "e" << 4 << 5;
    QTest::newRow("character: the line break") << "at" << 2 << character << "\n" << 2 << 3;
    QTest::newRow("character before, across lines") << "before" << 3 << character << "\n" << 2 << 3;
    QTest::newRow("character after") << "after" << 0 << character << "b" << 1 << 2;
    QTest::newRow("word") << "at" << 11 << word << "world" << 9 << 14;
    QTest::newRow("word before") << "before" << 9 << word << " " << 8 << 9;
    QTest::newRow("word after") << "after" << 3 << word << " " << 8 << 9;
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

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
