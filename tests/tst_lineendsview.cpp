// How the received-text log shows each line's end when asked: the marks,
// the trailing blanks made visible, in a copy, with the arrival times, from
// the store's file and in the narrowed log; and the bytes a copy carries,
// exactly, whatever part of a line is selected.

#include "filteredlog.h"
#include "fixtures.h"
#include "logview.h"
#include "logviewtesting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <QtTest>

using namespace support;

namespace {

// The explicit size carries NUL bytes through, which the rows with "a\0b\0c" need. The fixed
// default time keeps tests that are not about time independent of the clock.
void append(LogView &view, const QByteArray &bytes, LineEnd end, qint64 ms = 1'765'000'000'000)
{
    view.appendLine(std::string_view(bytes.constData(), size_t(bytes.size())), ms, end);
}

// Reads the raw bytes that a copy puts beside its text. The result is also empty when the
// clipboard holds nothing or lacks this format, so an expected empty array matches those cases
// too.
QByteArray copiedBytes()
{
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    return copied ? copied->data("application/octet-stream") : QByteArray();
}

// Indexed with n % 7 below, so a value added here needs that divisor changed with it.
constexpr LineEnd everyEnd[] = {LineEnd::none, LineEnd::lf,  LineEnd::crlf,   LineEnd::cr,
                                LineEnd::delimiter, LineEnd::cut, LineEnd::unended};

}  // namespace

// Qt Test runs the private slots as tests and takes a test's rows from the slot of the same name
// with _data added, so the two must be renamed together. Each test makes its own view, but the
// clipboard is shared between them.
class TestLineEndsView : public QObject {
    Q_OBJECT

private slots:
    void marks_data();
    void marks();
    void turnedOnAndOffWithASelection();
    void withArrivalTimes();
    void endsComeBackFromTheFile();
    void theNarrowedLogShowsThemToo();
    void copiedBytesOfPartOfALine_data();
    void copiedBytesOfPartOfALine();
};

void TestLineEndsView::marks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("end");  // LineEnd
    QTest::addColumn<QString>("shown");
    QTest::newRow("LF") << QByteArray("a line") << int(LineEnd::lf) << QString::fromUtf16(u"a line\u240A");
    QTest::newRow("CR LF") << QByteArray("a line") << int(LineEnd::crlf) << QString::fromUtf16(u"a line\u240D\u240A");
    QTest::newRow("CR") << QByteArray("a line") << int(LineEnd::cr) << QString::fromUtf16(u"a line\u240D");
    QTest::newRow("a delimiter") << QByteArray("v=1") << int(LineEnd::delimiter) << QString::fromUtf16(u"v=1\u00A4");
    // The mark is a character of its own after the 999, in column 999.
    QTest::newRow("cut at 999 bytes") << QByteArray(999, 'x') << int(LineEnd::cut)
                                      << QString(999, 'x') + QString::fromUtf16(u"\u2702");
    QTest::newRow("not ended") << QByteArray("login:") << int(LineEnd::unended)
                               << QString::fromUtf16(u"login:\u2205");
    QTest::newRow("empty") << QByteArray() << int(LineEnd::lf) << QString::fromUtf16(u"\u240A");
    // Only blanks after the last other character are replaced, one for one: the space between a
    // and b stays, while space, tab, space become three signs before the end's mark.
    QTest::newRow("trailing blanks") << QByteArray("a b \t ") << int(LineEnd::unended)
                                     << QString::fromUtf16(u"a b\u2423\u21E5\u2423\u2205");
    QTest::newRow("blanks only") << QByteArray("  ") << int(LineEnd::lf) << QString::fromUtf16(u"\u2423\u2423\u240A");
    // The byte's own picture is the one that marks a CR, so this reads like a line ended by CR LF;
    // the end is still LF, and the copied bytes keep the \r.
    QTest::newRow("a control byte last") << QByteArray("a\r") << int(LineEnd::lf) << QString::fromUtf16(u"a\u240D\u240A");
    // With no end to show, the trailing space stays a plain one too.
    QTest::newRow("no end: a status line") << QByteArray("status ") << int(LineEnd::none) << QString("status ");
}

void TestLineEndsView::marks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, end);
    QFETCH(QString, shown);
    LogView view;
    append(view, bytes, LineEnd(end));
    QCOMPARE(view.lineEnd(0), LineEnd(end));
    QVERIFY(!view.showsLineEnds());  // off at first
    const QString plain = view.lineText(0);
    QSignalSpy told(&view, &LogView::lineEndsShown);
    view.setShowLineEnds(true);
    QCOMPARE(told.size(), 1);
    QCOMPARE(view.lineText(0), shown);
    // Cleared so that a copy that does nothing cannot pass on what an earlier one left.
    QGuiApplication::clipboard()->clear();
    view.selectAll();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QCOMPARE(copiedBytes(), bytes);  // the bytes have no mark
    view.setShowLineEnds(false);
    QCOMPARE(view.lineText(0), plain);
    // Needed most in the status line's row: shown and plain are equal there, so the first copy's
    // text would match again.
    QGuiApplication::clipboard()->clear();
    view.selectAll();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), plain);
}

// The text keeps its places: a selection in it stays on the same
// characters, and one that took the mark gives it back.
void TestLineEndsView::turnedOnAndOffWithASelection()
{
    LogView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    append(view, "first ", LineEnd::lf);
    append(view, "a line", LineEnd::cr);
    // Positions are line and column, the end column not included: "rst " from column 2, then
    // columns 0 to 3 of the next line.
    view.setSelection({0, 2}, {1, 4});
    QCOMPARE(view.selectedText(), QString("rst \na li"));
    view.setShowLineEnds(true);
    QCOMPARE(view.selectedText(), QString::fromUtf16(u"rst\u2423\u240A\na li"));
    // "a line" fills columns 0 to 5 and its mark is column 6, so an end at 7 takes the mark. With
    // the marks off, that end falls back to 6.
    view.setSelection({1, 2}, {1, 7});
    QCOMPARE(view.selectedText(), QString::fromUtf16(u"line\u240D"));
    view.setShowLineEnds(false);
    QCOMPARE(view.selectedText(), QString("line"));
    // Laid out as shown: the end of the log is after the mark.
    view.setShowLineEnds(true);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), QString::fromUtf16(u"a line\u240D"));
}

void TestLineEndsView::withArrivalTimes()
{
    LogView view;
    // Built from local time, so the expected clock text does not depend on the machine's time
    // zone.
    const qint64 ms = QDateTime(QDate(2026, 3, 14), QTime(12, 34, 56, 789)).toMSecsSinceEpoch();
    append(view, "x ", LineEnd::crlf, ms);
    view.setShowArrivalTimes(true);
    view.setShowLineEnds(true);
    QCOMPARE(view.lineText(0), QString::fromUtf16(u"12:34:56.789 x\u2423\u240D\u240A"));
    view.selectAll();
    view.copy();
    QCOMPARE(copiedBytes(), QByteArray("x "));
}

// A line's end goes to the store's file with it and comes back from there.
void TestLineEndsView::endsComeBackFromTheFile()
{
    LogView view;
    logview::testing::setMemoryBudget(view, size_t(32) << 10);
    const int count = 3000;
    // 3,000 lines of 40 bytes are 120,000 bytes, well over the 32 KiB budget. Neighbouring lines
    // have different ends, so an end read back for the wrong neighbour shows.
    for (int n = 0; n < count; ++n)
        append(view, QByteArray::number(n).rightJustified(40, '.'), everyEnd[n % 7], 1'765'000'000'000 + n);
    QVERIFY(logview::testing::linesOnFile(view) > count / 2);
    view.setShowLineEnds(true);
    // Leaps through the log before the pass in order: the first cycle's edges, the middle and the
    // last line.
    for (int n : {0, 1, 6, 7, 1500, count - 1})
        QCOMPARE(view.lineEnd(n), everyEnd[n % 7]);
    for (int n = 0; n < count; ++n)
        QCOMPARE(view.lineEnd(n), everyEnd[n % 7]);
    QCOMPARE(view.arrivalMs(count - 1), 1'765'000'000'000 + count - 1);
}

void TestLineEndsView::theNarrowedLogShowsThemToo()
{
    QWidget window;
    auto *log = new LogView(&window);  // the window's
    append(*log, "  11 : one", LineEnd::cr);
    append(*log, "  12 : two", LineEnd::unended);
    append(*log, "  11 : three", LineEnd::crlf);
    // Destroyed before the window, and so before the log that the window owns, being declared
    // after it.
    FilteredLog narrowed(log, LineFilter{11, {}}, &window);
    // Waits with the event loop running, as the lines need not be there when the constructor
    // returns.
    QTRY_COMPARE(narrowed.view()->lineCount(), qsizetype(2));
    QCOMPARE(narrowed.view()->lineEnd(0), LineEnd::cr);
    QCOMPARE(narrowed.view()->lineEnd(1), LineEnd::crlf);
    log->setShowLineEnds(true);
    QVERIFY(narrowed.view()->showsLineEnds());
    QCOMPARE(narrowed.view()->lineText(1), QString::fromUtf16(u"  11 : three\u240D\u240A"));
    // Compared without a wait: a line added later must reach the narrowed log within the append
    // itself.
    append(*log, "  11 : four", LineEnd::delimiter);
    QCOMPARE(narrowed.view()->lineText(2), QString::fromUtf16(u"  11 : four\u00A4"));
}

void TestLineEndsView::copiedBytesOfPartOfALine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("from");  // columns of the line as shown
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("copied");
    const QByteArray japanese("\xE5\x8F\x97\xE4\xBF\xA1");  // 受信
    QTest::newRow("ASCII") << QByteArray("abcdef") << 1 << 4 << QByteArray("bcd");
    QTest::newRow("after a NUL") << QByteArray("a\0b\0c", 5) << 1 << 4 << QByteArray("\0b\0", 3);
    QTest::newRow("characters of three bytes") << "x" + japanese + "y" << 1 << 3 << japanese;
    QTest::newRow("one of them") << "x" + japanese + "y" << 2 << 4 << QByteArray("\xE4\xBF\xA1y");
    // Two columns, as QString holds it as two UTF-16 units. The literal is split before b, which
    // would otherwise be read as another hex digit.
    QTest::newRow("a character of four bytes") << QByteArray("a\xF0\x9F\x98\x80" "b") << 1 << 3
                                               << QByteArray("\xF0\x9F\x98\x80");
    // Each shows as its \xHH, four columns.
    QTest::newRow("bytes that are no character") << QByteArray("a\xFF\xFE" "b\x80") << 1 << 10
                                                 << QByteArray("\xFF\xFE" "b");
    // \xFF shows in columns 1 to 4 and \xFE in 5 to 8. A byte is copied when its first column is
    // selected, so 2 to 7 takes only \xFE.
    QTest::newRow("inside their \\xHH") << QByteArray("a\xFF\xFE" "b\x80") << 2 << 7 << QByteArray("\xFE");
    QTest::newRow("a character cut short") << QByteArray("a\xE5\x8F" "b") << 1 << 9 << QByteArray("\xE5\x8F");
    // \x8F starts at column 5 and b is column 9, so both are taken; \xE5 starts at 1 and is not.
    QTest::newRow("a byte of it") << QByteArray("a\xE5\x8F" "b") << 5 << 10 << QByteArray("\x8F" "b");
    QTest::newRow("the mark takes no bytes") << QByteArray("ab") << 1 << 3 << QByteArray("b");
}

void TestLineEndsView::copiedBytesOfPartOfALine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, copied);
    LogView view;
    append(view, "before", LineEnd::lf);
    append(view, bytes, LineEnd::lf);
    view.setShowLineEnds(true);
    QCOMPARE(view.bytesBetween({1, from}, {1, to}), copied);
    // Across lines, joined by LF; whole lines, mark and all.
    QCOMPARE(view.bytesBetween({0, 2}, {1, 0}), QByteArray("fore\n"));
    // The end column counts the mark, which adds no byte, and no LF follows the last line.
    QCOMPARE(view.bytesBetween({0, 0}, {1, int(view.lineText(1).size())}), "before\n" + bytes);
    view.setSelection({1, from}, {1, to});
    view.copy();
    QCOMPARE(copiedBytes(), copied);
}

QTEST_MAIN(TestLineEndsView)
#include "tst_lineendsview.moc"
