// Bytes in hex: the rows as `hexdump -C` writes them, and where a place in
// them falls in the bytes; the received-text log's hex rows (shown, copied,
// with the time and the end, in the narrowed log); the hex pane under the
// window's controls, following the caret, the selection and the narrowed
// log, and the window as it was once it is off.

#include "filteredlog.h"
#include "finder.h"
#include "fixtures.h"
#include "formwindow.h"
#include "hexpane.h"
#include "hexrows.h"
#include "logview.h"
#include "startup.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace support;

namespace {

// A row as hexdump -C writes it: the values padded to where the bar goes.
QString row(const QString &offsetAndValues, const QString &characters)
{
    // A value area of 60 columns puts the opening bar at column 60 even in a short row, so a row
    // of n bytes is 62 + n characters long: 63 for one byte, 78 for sixteen.
    return offsetAndValues.leftJustified(60, QLatin1Char(' ')) + '|' + characters + '|';
}

QByteArray everyByte()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    return all;
}

QByteArray copiedBytes()
{
    // The clipboard may have no data to give, which reads here as no bytes, so a failed copy shows
    // up as a mismatch in the comparison and not as a crash.
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    return copied ? copied->data("application/octet-stream") : QByteArray();
}

std::string_view viewOf(const QByteArray &bytes)
{
    // The view borrows the array's memory, so the array has to outlive it. A temporary passed in
    // the same expression lasts long enough.
    return {bytes.constData(), size_t(bytes.size())};
}

QString hexOf(const QByteArray &bytes)
{
    return text::HexRows(viewOf(bytes));
}

// U+2028 breaks a line for display without being a newline, so a tag and its rows stay one line of
// the log and keep one line number.
const QString ls = QString(QChar::LineSeparator);

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// for the one it is named after. As Q_OBJECT stands in a .cpp, the moc output has to be included
// at the end.
class TestHex : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void rowsAsHexdumpWritesThem_data();
    void rowsAsHexdumpWritesThem();
    void placesInTheRows_data();
    void placesInTheRows();
    void aReceivedLineInHex_data();
    void aReceivedLineInHex();
    void theLogShowsHexRows();
    void hexRowsCopiedInPart_data();
    void hexRowsCopiedInPart();
    void theNarrowedLogShowsHexRowsToo();
    void thePaneFollowsTheCaretAndTheSelection();
    void thePaneFollowsTheNarrowedLog();
    void theWindowIsAsItWasWithThePaneOff();
    void bothAreRemembered();
};

// Qt Test calls this after each test, and after each row of a table, so a choice stored by one
// does not switch the pane or the rows on in the next.
void TestHex::cleanup()
{
    QSettings().remove("view/hexPane");
    QSettings().remove("view/hexRows");
}

void TestHex::rowsAsHexdumpWritesThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    // No bytes make no row at all, not a row with an offset and an empty bar.
    QTest::newRow("none") << QByteArray() << QStringList{};
    QTest::newRow("one") << QByteArray("A") << QStringList{row("00000000  41", "A")};
    // The count and fill form is needed: built from a literal, the array would end at the NUL and
    // be empty.
    QTest::newRow("a NUL") << QByteArray(1, '\0') << QStringList{row("00000000  00", ".")};
    QTest::newRow("eight: the first group") << QByteArray("ABCDEFGH")
                                            << QStringList{row("00000000  41 42 43 44 45 46 47 48", "ABCDEFGH")};
    // The ninth value is set off by two spaces, which moves it and those after it one column
    // right.
    QTest::newRow("nine: the second group begins") << QByteArray("ABCDEFGHI")
                                                   << QStringList{row("00000000  41 42 43 44 45 46 47 48  49", "ABCDEFGHI")};
    QTest::newRow("sixteen: a whole row")
        << QByteArray("ABCDEFGHIJKLMNOP")
        << QStringList{"00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|"};
    // The offset is in hex and counts bytes: the second row begins at byte 16, written 00000010.
    QTest::newRow("seventeen: a row more")
        << QByteArray("ABCDEFGHIJKLMNOPQ")
        << QStringList{"00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|",
                       row("00000010  51", "Q")};
    // As hexdump -C writes 0 to 255, its rows 0, 1, 2, 7, 8 and 15.
    QStringList all;
    // A row left empty here is not compared with its text, but it still counts towards the sixteen
    // rows expected and its length is still checked.
    for (int r = 0; r < 16; ++r)
        all << QString();
    all[0] = "00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |................|";
    all[1] = "00000010  10 11 12 13 14 15 16 17  18 19 1a 1b 1c 1d 1e 1f  |................|";
    all[2] = "00000020  20 21 22 23 24 25 26 27  28 29 2a 2b 2c 2d 2e 2f  | !\"#$%&'()*+,-./|";
    // 7e is the last byte shown as itself; 7f, a control character, becomes a dot.
    all[7] = "00000070  70 71 72 73 74 75 76 77  78 79 7a 7b 7c 7d 7e 7f  |pqrstuvwxyz{|}~.|";
    all[8] = "00000080  80 81 82 83 84 85 86 87  88 89 8a 8b 8c 8d 8e 8f  |................|";
    all[15] = "000000f0  f0 f1 f2 f3 f4 f5 f6 f7  f8 f9 fa fb fc fd fe ff  |................|";
    QTest::newRow("every byte") << everyByte() << all;
}

void TestHex::rowsAsHexdumpWritesThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    // Skipping empty parts makes the empty text an empty list, where a plain split would give one
    // empty string.
    const QStringList made = text::HexRows(viewOf(bytes)).split('\n', Qt::SkipEmptyParts);
    // A failed QCOMPARE returns from the test, so the indexing below stays within the rows made.
    QCOMPARE(made.size(), rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r)
        if (!rows[r].isEmpty())
            QCOMPARE(made[r], rows[r]);
    // Every row as long as its bytes make it: the bars line up.
    for (qsizetype r = 0; r < made.size(); ++r)
        QCOMPARE(made[r].size(), 62 + std::min<qsizetype>(16, bytes.size() - 16 * r));
    // Compared with a plain join, this also shows that no separator follows the last row.
    QCOMPARE(text::HexRows(viewOf(bytes), QChar::LineSeparator), made.join(ls));
}

// A place is a column, and the result is how many bytes lie before it. Value i (from 0) starts at
// column 10 + 3i, one more from the ninth on; character i stands at 61 + i. Each later row starts
// 79 columns after the one before: 78 characters and the separator.
void TestHex::placesInTheRows_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("bytes");
    QTest::newRow("the start") << 3 << 0 << 0;
    QTest::newRow("in the offset") << 3 << 9 << 0;
    QTest::newRow("before the first value") << 3 << 10 << 0;
    // A value counts as passed once the place is beyond its first digit, so a place inside a byte
    // falls after it.
    QTest::newRow("between its digits") << 3 << 11 << 1;
    QTest::newRow("just after it") << 3 << 12 << 1;
    QTest::newRow("before the second") << 3 << 13 << 1;
    QTest::newRow("past the last value") << 3 << 20 << 3;
    QTest::newRow("before the bar") << 3 << 59 << 3;
    // The count starts over at the bar, because the characters stand for the same bytes again:
    // column 59 gives 3 and column 60 gives 0.
    QTest::newRow("at the bar: the row's first character") << 3 << 60 << 0;
    QTest::newRow("before the first character") << 3 << 61 << 0;
    QTest::newRow("before the second character") << 3 << 62 << 1;
    QTest::newRow("at the closing bar") << 3 << 64 << 3;
    // A place beyond the text is held to the number of bytes there are.
    QTest::newRow("past the end") << 3 << 500 << 3;
    QTest::newRow("before the eighth value") << 17 << 31 << 7;
    // The eighth value takes columns 31 and 32, and the ninth starts at 10 + 24 + 1 = 35, so both
    // columns of the gap have eight bytes before them.
    QTest::newRow("the space between the groups") << 17 << 34 << 8;
    QTest::newRow("before the ninth value") << 17 << 35 << 8;
    QTest::newRow("in the ninth") << 17 << 36 << 9;
    // The closing bar of a whole row is at 61 + 16 = 77, so 78 is the end of the row, where the
    // separator stands.
    QTest::newRow("after a whole row's characters") << 17 << 78 << 16;
    QTest::newRow("the second row's start") << 17 << 79 << 16;
    // Column 11 of the second row lies between its first value's digits: the 16 bytes of the row
    // above and this one make 17.
    QTest::newRow("its first value") << 17 << 79 + 11 << 17;
}

void TestHex::placesInTheRows()
{
    QFETCH(int, size);
    QFETCH(int, column);
    QFETCH(int, bytes);
    QCOMPARE(text::BytesInHexRowsBefore(size_t(size), column), size_t(bytes));
}

// The tag, a number padded to four places and " : ", stays as text. Offsets count from the byte
// after it, so the first row of a tagged line is still 00000000.
void TestHex::aReceivedLineInHex_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tagged") << QByteArray("  12 : abc") << "  12 : " + ls + row("00000000  61 62 63", "abc");
    // The length is given because the literal holds a NUL: seven bytes of tag and two of text.
    QTest::newRow("a NUL and a byte that is no character")
        << QByteArray("   3 : \0\xFF", 9) << "   3 : " + ls + row("00000000  00 ff", "..");
    QTest::newRow("two rows") << QByteArray("   3 : 0123456789abcdefg")
                              << "   3 : " + ls +
                                     "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|" +
                                     ls + row("00000010  67", "g");
    // With nothing after the tag there is no separator either, so the line does not end in an
    // empty row.
    QTest::newRow("an empty text: its tag") << QByteArray("   3 : ") << QString("   3 : ");
    QTest::newRow("no tag: rows alone") << QByteArray("note") << row("00000000  6e 6f 74 65", "note");
}

void TestHex::aReceivedLineInHex()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    QCOMPARE(text::HexLine(viewOf(line)), shown);
    // The line's start, the end of its tag (a place in it falls before its
    // byte there), and its end.
    const qsizetype tag = shown.indexOf(ls) == -1 ? (line.startsWith(' ') ? line.size() : 0) : shown.indexOf(ls);
    QCOMPARE(text::BytesInHexLineBefore(viewOf(line), 0), size_t(0));
    // The tag is shown character for character, so a column in it is also a byte count. With no
    // separator, a line that starts with a space is all tag (7 here), and one that doesn't has
    // none (0).
    QCOMPARE(text::BytesInHexLineBefore(viewOf(line), tag), size_t(tag));
    if (tag > 2)
        QCOMPARE(text::BytesInHexLineBefore(viewOf(line), 2), size_t(2));
    // The end of the shown text stands for the whole line, tag included: 10 bytes for "  12 :
    // abc".
    QCOMPARE(text::BytesInHexLineBefore(viewOf(line), shown.size()), size_t(line.size()));
}

void TestHex::theLogShowsHexRows()
{
    LogView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.appendLine("  12 : abc", 0, LineEnd::crlf);
    view.appendLine("  12 : second", 0, LineEnd::lf);
    // Columns 2 to 9 are kept as numbers when the rows come on, not moved to the same bytes. They
    // then cover "12 : ", the separator at column 7, which reads as a newline, and the first digit
    // of the offset.
    view.setSelection({1, 2}, {1, 9});
    // The spy must exist before the switch. It counts one signal for on and a second for off;
    // showing times and ends adds none.
    QSignalSpy told(&view, &LogView::hexRowsShown);
    QVERIFY(!view.showsHexRows());  // off at first
    view.setShowHexRows(true);
    QCOMPARE(told.size(), 1);
    const QString rows = "  12 : " + ls + row("00000000  61 62 63", "abc");
    QCOMPARE(view.lineText(0), rows);
    QCOMPARE(view.selectedText(), QString("12 : \n0"));  // the places stay on their lines
    // A copy's text has the rows on lines of their own; its bytes are the line's.
    view.selectAll();
    view.copy();
    // The first log line gives two lines of text, its tag and its single row, so the first two
    // sections are compared.
    QCOMPARE(QGuiApplication::clipboard()->text().section('\n', 0, 1), QString(rows).replace(ls, "\n"));
    // The lines are joined by a bare newline though the first ended in CR LF, and nothing follows
    // the last.
    QCOMPARE(copiedBytes(), QByteArray("  12 : abc\n  12 : second"));
    // With the time and the end shown.
    view.setShowArrivalTimes(true);
    view.setShowLineEnds(true);
    QVERIFY(view.lineText(0).endsWith(QString::fromUtf16(u"|abc|\u240D\u240A")));
    // The arrival time takes the first 13 characters, and the end's marks come after the last
    // row's closing bar.
    QCOMPARE(view.lineText(0).mid(13), rows + QString::fromUtf16(u"\u240D\u240A"));
    view.setShowArrivalTimes(false);
    view.setShowLineEnds(false);
    view.setShowHexRows(false);
    QCOMPARE(view.lineText(0), QString("  12 : abc"));
    QCOMPARE(told.size(), 2);
}

// Both ends of a selection are turned into places in the bytes, and the copy is what lies between
// them, whichever half of the row each end is in.
void TestHex::hexRowsCopiedInPart_data()
{
    QTest::addColumn<int>("from");  // columns of "  12 : abcdef" as hex rows
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("copied");
    const int rows = 8;  // the tag and the row separator
    QTest::newRow("the tag") << 0 << 7 << QByteArray("  12 : ");
    QTest::newRow("a value") << rows + 13 << rows + 15 << QByteArray("b");
    QTest::newRow("values") << rows + 10 << rows + 18 << QByteArray("abc");
    QTest::newRow("characters") << rows + 62 << rows + 65 << QByteArray("bcd");
    // The value of "c" starts at column 16, with two bytes before it; column 66 has the characters
    // "abcde" before it. Bytes 2 to 5 are "cde".
    QTest::newRow("from a value to the characters") << rows + 16 << rows + 66 << QByteArray("cde");
    // Both ends fall before the first byte of the text, so the copy is empty: offset digits stand
    // for no bytes.
    QTest::newRow("the offset alone") << rows << rows + 8 << QByteArray();
    // The "f" is at column 66 and the row ends at 68, so the far end lies past the line and is
    // held to its last byte.
    QTest::newRow("to past the last character") << rows + 66 << rows + 70 << QByteArray("f");
}

void TestHex::hexRowsCopiedInPart()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, copied);
    LogView view;
    view.appendLine("  12 : abcdef", 0, LineEnd::lf);
    view.setShowHexRows(true);
    QCOMPARE(view.bytesBetween({0, from}, {0, to}), copied);
}

void TestHex::theNarrowedLogShowsHexRowsToo()
{
    QWidget window;
    auto *log = new LogView(&window);  // the window's
    log->appendLine("  11 : one", 0, LineEnd::lf);
    log->appendLine("  12 : two", 0, LineEnd::lf);
    // The filter picks by the number in the tag, so the line tagged 12 is left. The rows are
    // switched on in the window's log alone, and the narrowed view has to take that over.
    FilteredLog narrowed(log, LineFilter{12, {}}, &window);
    QTRY_COMPARE(narrowed.view()->lineCount(), qsizetype(1));
    log->setShowHexRows(true);
    QVERIFY(narrowed.view()->showsHexRows());
    QCOMPARE(narrowed.view()->lineText(0), "  12 : " + ls + row("00000000  74 77 6f", "two"));
}

// The pane shows the last line while the caret follows the end, the line
// under it once the operator moves it, and what is selected.
void TestHex::thePaneFollowsTheCaretAndTheSelection()
{
    ShownForm w(true);
    w.form.Edit1->setText(QString::number(freePort()));
    w.form.Button1->click();
    HexPane *pane = w.form.menus.hex.view;
    QVERIFY(!pane->isVisible());
    QCOMPARE(pane->followed(), nullptr);  // nothing to look at while off
    w.form.menus.hex.pane->trigger();
    QVERIFY(pane->isVisible());
    QCOMPARE(pane->followed(), w.form.Memo1);
    QCOMPARE(pane->caption(), QString("No line"));

    ListedClient c(w, w.form.Edit1->text().toInt());
    // The length keeps the NUL in what is sent. Six bytes go out, but the caption says 5, as the
    // newline ends the line and is not part of it.
    QVERIFY(sendAll(c.fd.get(), std::string("abc\0\xFF\n", 6)));
    WAIT_COMPARE(w.form.Memo1->lineCount(), qsizetype(1), 20000);
    // The caption has its own wait: the line being in the log does not mean the pane has caught
    // up.
    WAIT_COMPARE(pane->caption(), QString("Line 1, from socket %1: 5 bytes").arg(c.number), 5000);
    QCOMPARE(pane->rows(), row("00000000  61 62 63 00 ff", "abc.."));
    const QByteArray second = "a second line, of 34 bytes in all";
    QVERIFY(sendAll(c.fd.get(), second.toStdString() + "\n"));
    WAIT_COMPARE(pane->caption(), QString("Line 2, from socket %1: %2 bytes").arg(c.number).arg(second.size()), 20000);
    // The pane shows the text without its tag, here 33 bytes in three rows.
    QCOMPARE(pane->rows(), hexOf(second));

    // The caret on the first line: it stays there as lines come.
    w.form.Memo1->setSelection({0, 3}, {0, 3});
    // A selection whose ends are equal is just a caret, so the caption names the line and not a
    // selection.
    QCOMPARE(pane->caption(), QString("Line 1, from socket %1: 5 bytes").arg(c.number));
    QVERIFY(sendAll(c.fd.get(), "third\n"));
    WAIT_COMPARE(w.form.Memo1->lineCount(), qsizetype(3), 20000);
    QCOMPARE(pane->caption(), QString("Line 1, from socket %1: 5 bytes").arg(c.number));
    // A selection: its bytes, as a copy carries them.
    const QByteArray tagged = QString("%1 : ").arg(c.number, 4).toLatin1();
    const int tag = int(tagged.size());
    w.form.Memo1->setSelection({0, tag + 1}, {1, tag + 3});
    // Unlike a line followed by the caret, a selection takes in the newline and the next line's
    // tag when it runs across them: 5 bytes, the tag's 7 and "a s" make 15 for a number of up to
    // four digits.
    const QByteArray selected = QByteArray("bc\0", 3) + "\xFF\n" + tagged + "a s";
    QCOMPARE(pane->caption(), QString("The selection: %1 bytes").arg(selected.size()));
    QCOMPARE(pane->rows(), hexOf(selected));
    w.form.Memo1->setSelection({2, tag + 1}, {2, tag + 2});
    QCOMPARE(pane->caption(), QString("The selection: 1 byte"));

    w.form.menus.hex.pane->trigger();
    QVERIFY(!pane->isVisible());
    QCOMPARE(pane->followed(), nullptr);
}

void TestHex::thePaneFollowsTheNarrowedLog()
{
    ShownForm w(true);
    w.form.Edit1->setText(QString::number(freePort()));
    w.form.Button1->click();
    w.form.menus.hex.pane->trigger();
    HexPane *pane = w.form.menus.hex.view;
    const int port = w.form.Edit1->text().toInt();
    ListedClient one(w, port);
    ListedClient two(w, port);
    QVERIFY(sendAll(one.fd.get(), "from one\n"));
    // Waiting for the first line before the second client sends fixes their order, which the check
    // of the last line at the end depends on.
    WAIT_COMPARE(w.form.Memo1->lineCount(), qsizetype(1), 20000);
    QVERIFY(sendAll(two.fd.get(), "from two\n"));
    WAIT_COMPARE(w.form.Memo1->lineCount(), qsizetype(2), 20000);
    Finder *finder = w.form.logCommands().finder;
    finder->onlySocket(one.number);
    QVERIFY(finder->shown() != w.form.Memo1);
    // The pane changes to the narrowed view at once, but its rows are waited for, since the
    // narrowed log may still be filling.
    QCOMPARE(pane->followed(), finder->shown());
    WAIT_COMPARE(pane->rows(), hexOf("from one"), 5000);
    finder->showAll();
    QCOMPARE(pane->followed(), w.form.Memo1);
    QCOMPARE(pane->rows(), hexOf("from two"));
}

// On, the pane takes no control's place: the window grows under them.
void TestHex::theWindowIsAsItWasWithThePaneOff()
{
    ShownForm w(true);
    // Places and size are taken before anything is switched on, as the measure for each step after
    // it.
    const QList<QRect> places = placesOf(w.form);
    const QSize size = w.form.size();
    HexPane *pane = w.form.menus.hex.view;
    w.form.menus.hex.pane->trigger();
    QCOMPARE(placesOf(w.form), places);
    QCOMPARE(w.form.width(), size.width());
    QVERIFY(w.form.height() > size.height());
    // The pane spans the two memos, from the left edge of one to the right edge of the other,
    // below them and inside the grown window.
    QCOMPARE(pane->x(), w.form.Memo1->x());
    QCOMPARE(pane->geometry().right(), w.form.Memo2->geometry().right());
    QVERIFY(pane->y() > w.form.Memo2->geometry().bottom());
    QVERIFY(pane->geometry().bottom() < w.form.height());
    w.form.menus.hex.rows->trigger();
    QVERIFY(w.form.Memo1->showsHexRows());
    QCOMPARE(placesOf(w.form), places);
    w.form.menus.hex.pane->trigger();
    w.form.menus.hex.rows->trigger();
    // Switching off has to give back exactly the height that was added, or the window would creep
    // with each use.
    QCOMPARE(w.form.size(), size);
    QCOMPARE(placesOf(w.form), places);
    QVERIFY(!pane->isVisible() && !w.form.Memo1->showsHexRows());
}

void TestHex::bothAreRemembered()
{
    // Each form lives in its own block, so it is gone before the next is built, and the next can
    // know the choices from the settings alone.
    int off = 0, on = 0;
    {
        ShownForm w(false);
        QVERIFY(!w.form.menus.hex.pane->isChecked() && !w.form.menus.hex.rows->isChecked());
        off = w.form.height();
        w.form.menus.hex.pane->trigger();
        w.form.menus.hex.rows->trigger();
        on = w.form.height();
    }
    QCOMPARE(QSettings().value("view/hexPane").toBool(), true);
    QCOMPARE(QSettings().value("view/hexRows").toBool(), true);
    {
        ShownForm w(false);
        QVERIFY(w.form.menus.hex.pane->isChecked() && w.form.menus.hex.rows->isChecked());
        QVERIFY(w.form.menus.hex.view->isVisible());
        QVERIFY(w.form.Memo1->showsHexRows());
        // The height with the pane restored at the start must equal the height after switching it
        // on by hand, so the growth is applied once.
        QCOMPARE(w.form.height(), on);
        // Switching both off again tests that off is remembered too, over the stored on; the third
        // form must come up at the first one's height.
        w.form.menus.hex.pane->trigger();
        w.form.menus.hex.rows->trigger();
    }
    ShownForm w(false);
    QVERIFY(!w.form.menus.hex.view->isVisible() && !w.form.Memo1->showsHexRows());
    QCOMPARE(w.form.height(), off);
}

// A main of its own, in place of Qt Test's macro, lets the names be set first: a QSettings made
// without arguments finds its store by them.
int main(int argc, char **argv)
{
    // Its settings are the run's own (ownsettings.cpp), under the
    // program's names.
    NameApplication();
    QApplication app(argc, argv);
    TestHex test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hex.moc"
