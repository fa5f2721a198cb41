// The character set the logs decode with and typed text is encoded in: a
// byte that does not decode shown as \xHH, on screen and in a copy, and
// drawn apart; every byte in every common set, sent by a real client;
// lines shown afresh, from the store's file too, when the set changes;
// Shift_JIS and EUC-JP both ways through the window; the rules' replies
// and the find in the set in force.

#include "charset.h"
#include "charsetmenu.h"
#include "filteredlog.h"
#include "fixtures.h"
#include "formwindow.h"
#include "linematch.h"
#include "localtext.h"
#include "logview.h"
#include "logviewtesting.h"
#include "replies.h"
#include "server.h"
#include "showntext.h"
#include "startup.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <thread>

using namespace support;

namespace {

// The raw bytes travel beside the decoded text under a type of their own, so a test can check
// both. A clipboard without data gives an empty array.
QByteArray copiedBytes()
{
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    return copied ? copied->data("application/octet-stream") : QByteArray();
}

void append(LogView &view, const QByteArray &bytes)
{
    view.appendLine(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Borrows the array's memory, so the array must outlive the view unchanged. The length goes along,
// so NUL bytes count.
std::string_view viewOf(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

// Copies the bytes, so the result does not depend on the view's memory.
QByteArray bytesOf(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Always two upper-case digits after a lower-case x: 5 gives \x05 and 233 gives \xE9. Only the
// digits go through toUpper.
QString hexMark(int byte)
{
    return QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Windows-1252's 0x80 to 0x9F as its published table gives them; 0 where
// it has no character.
constexpr char16_t windows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// How byte `b` (128 to 255), alone between spaces, shows in `set`, by the
// set's own table: a character, or its \xHH (no character there, only the
// start of one, or a C1 control, which has no glyph).
QString shownAlone(const QString &set, int b)
{
    // From 0xA0 on, the byte is the code point itself: 0xE9 is é. Below that lie the C1 controls,
    // so 0x80 gives \x80 here, but the euro sign in Windows-1252, from the table.
    if (set == "ISO-8859-1")
        return b >= 0xA0 ? QString(QChar(char16_t(b))) : hexMark(b);
    if (set == "Windows-1252") {
        const char16_t c = b >= 0xA0 ? char16_t(b) : windows1252[b - 0x80];
        return c != 0 ? QString(QChar(c)) : hexMark(b);
    }
    // One byte, one character, at a fixed distance: 0xB1 is 0x10 past 0xA1 and so gives U+FF71, ｱ.
    if (set == "Shift_JIS" && b >= 0xA1 && b <= 0xDF)  // JIS X 0201 half-width katakana
        return QString(QChar(char16_t(0xFF61 + b - 0xA1)));
    return hexMark(b);  // UTF-8 and EUC-JP: every such byte alone
}

// The data functions build their rows from this list. A set added here needs a branch in
// shownAlone, which otherwise expects \xHH for each high byte, and in japaneseIn, which otherwise
// gives UTF-8.
const QStringList commonSets = {"UTF-8", "Shift_JIS", "EUC-JP", "ISO-8859-1", "Windows-1252"};

// 日本語 and 受信 in each set, from their tables.
QByteArray japaneseIn(const QString &set)
{
    // Each character takes two bytes in both of these sets. Other tests count on it: right(4) is
    // 受信 and left(2) is 日.
    if (set == "Shift_JIS")
        return QByteArray("\x93\xFA\x96\x7B\x8C\xEA\x8E\xF3\x90\x4D");
    if (set == "EUC-JP")
        return QByteArray("\xC6\xFC\xCB\xDC\xB8\xEC\xBC\xF5\xBF\xAE");
    return QString::fromUtf8("日本語受信").toUtf8();
}

}  // namespace

// The set in force, the reply rules and the settings belong to the whole process, not to a view or
// a form, so the tests share them and cleanup puts them back. A slot ending in _data fills the
// rows for the test of the same name, which then runs once for each row.
class TestCharset : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void undecodedBytesShowAsHex_data();
    void undecodedBytesShowAsHex();
    void decodedInTheSetInForce_data();
    void decodedInTheSetInForce();
    void placesInAnyBytes_data();
    void placesInAnyBytes();
    void everyByteInEverySet_data();
    void everyByteInEverySet();
    void bytesShownByValueAreDrawnApart_data();
    void bytesShownByValueAreDrawnApart();
    void typedTextIsEncodedInTheSet_data();
    void typedTextIsEncodedInTheSet();
    void unusableSetsAreRefused_data();
    void unusableSetsAreRefused();
    void theWholeHistoryIsShownAfresh();
    void theNarrowedLogIsShownAfreshToo();
    void findLooksInTheSetInForce();
    void japaneseClientsBothWays_data();
    void japaneseClientsBothWays();
    void repliesGoInTheSetInForce();
};

// What a test put in force is no other test's.
void TestCharset::cleanup()
{
    // Qt Test calls this after each row, a failed one too. The empty name goes back to the
    // locale's set; the settings key is written by the menu in japaneseClientsBothWays, and the
    // rules come from repliesGoInTheSetInForce.
    QVERIFY(text::SetCharset({}));
    QSettings().remove("view/charset");
    replies::Apply({});
}

// UTF-8, the locale's here: whatever is no character shows byte by byte.
void TestCharset::undecodedBytesShowAsHex_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // The literal is split because \x takes every hex digit after it: "\xFFb" would be one escape,
    // too large for a char.
    QTest::newRow("a byte that begins nothing") << QByteArray("a\xFF" "b") << QString("a\\xFFb");
    QTest::newRow("two alike, told apart") << QByteArray("\xFE\xFF") << QString("\\xFE\\xFF");
    QTest::newRow("a character cut short") << QByteArray("a\xE5\x8F" "b") << QString("a\\xE5\\x8Fb");
    // 受 is E5 8F 97, so the whole character is decoded and only the two bytes of the unfinished
    // one are shown by value.
    QTest::newRow("cut short at the end") << QByteArray("\xE5\x8F\x97\xE5\x8F") << QString::fromUtf8("受\\xE5\\x8F");
    QTest::newRow("a continuation byte alone") << QByteArray("\x80") << QString("\\x80");
    QTest::newRow("an overlong slash") << QByteArray("\xC0\xAF") << QString("\\xC0\\xAF");
    QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80") << QString("\\xED\\xA0\\x80");
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString("\\xF4\\x90\\x80\\x80");
    // These three bytes are valid UTF-8 for U+FFFD, so the character is shown. This is the one row
    // where it may appear.
    QTest::newRow("the replacement character itself") << QByteArray("\xEF\xBF\xBD") << QString(QChar(0xFFFD));
    QTest::newRow("beside control pictures") << QByteArray("\x01\xFF\x7F", 3)
                                             << QString::fromUtf16(u"\u2401\\xFF\u2421");
    // Four plain characters that look just like a marked byte: the copied bytes tell the two
    // apart, the text does not.
    QTest::newRow("a backslash as it came") << QByteArray("\\xFF") << QString("\\xFF");
    // C2 85 is well-formed UTF-8 for U+0085, but a control without a glyph, so both of its bytes
    // are shown by value.
    QTest::newRow("a C1 control, NEL") << QByteArray("a\xC2\x85" "b") << QString("a\\xC2\\x85b");
}

void TestCharset::undecodedBytesShowAsHex()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    LogView view;
    append(view, bytes);
    QCOMPARE(view.lineText(0), shown);
    QVERIFY(!view.lineText(0).contains(QChar(0xFFFD)) || bytes == "\xEF\xBF\xBD");
    // Emptied first, so that what an earlier row copied cannot pass for this row's copy.
    QGuiApplication::clipboard()->clear();
    view.selectAll();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QCOMPARE(copiedBytes(), bytes);
}

void TestCharset::decodedInTheSetInForce_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // The two sets left out have no Japanese characters, so japaneseIn has no bytes for them.
    for (const QString &set : commonSets)
        if (set != "ISO-8859-1" && set != "Windows-1252")
            QTest::addRow("%s: Japanese", qPrintable(set)) << set << japaneseIn(set) << QString::fromUtf8("日本語受信");
    // 93 FA is 日; 96 waits for a second byte that never comes, so it alone is shown by value.
    QTest::newRow("Shift_JIS: a lead byte cut short") << "Shift_JIS" << QByteArray("\x93\xFA\x96") << QString::fromUtf8("日\\x96");
    // The digit 1 (0x31) cannot be the second byte of a pair, so only the lead byte is marked and
    // both digits survive.
    QTest::newRow("Shift_JIS: a lead byte before digits") << "Shift_JIS" << QByteArray("\x93" "12", 3)
                                                          << QString("\\x9312");
    QTest::newRow("Shift_JIS: half-width katakana") << "Shift_JIS" << QByteArray("\xB1\xB2") << QString::fromUtf8("ｱｲ");
    // In EUC-JP, 0x8E announces one half-width katakana, so the two bytes make a single character.
    QTest::newRow("EUC-JP: half-width katakana") << "EUC-JP" << QByteArray("\x8E\xB1") << QString::fromUtf8("ｱ");
    QTest::newRow("EUC-JP: a C1 control") << "EUC-JP" << QByteArray("a\x85" "b") << QString("a\\x85b");
    QTest::newRow("ISO-8859-1: accents") << "ISO-8859-1" << QByteArray("caf\xE9 \xFC") << QString::fromUtf8("café ü");
    QTest::newRow("Windows-1252: the euro") << "Windows-1252" << QByteArray("5\x80") << QString::fromUtf8("5€");
    QTest::newRow("Windows-1252: a hole in its table") << "Windows-1252" << QByteArray("\x81") << QString("\\x81");
    QTest::newRow("CP932, by another name") << "CP932" << japaneseIn("Shift_JIS") << QString::fromUtf8("日本語受信");
    QTest::newRow("KOI8-R") << "KOI8-R" << QByteArray("\xF0\xD2\xC9") << QString::fromUtf8("При");
    QTest::newRow("UTF-8 by its other name") << "utf8" << QByteArray("\xC3\xA9\xFF") << QString::fromUtf8("é\\xFF");
}

void TestCharset::decodedInTheSetInForce()
{
    QFETCH(QString, set);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QVERIFY(text::SetCharset(set.toStdString()));
    QCOMPARE(text::CharsetChosen(), set.toStdString());
    QCOMPARE(text::ShownText(viewOf(bytes)), shown);
    // Each part of the bytes shows as its part of the text.
    for (int column = 0; column <= shown.size(); ++column) {
        // A byte count that fell inside a character would fail here: 日 in Shift_JIS cut to its
        // first byte shows as \x93, which does not begin the decoded text.
        const size_t before = text::BytesShownBefore(viewOf(bytes), column);
        QVERIFY(shown.startsWith(text::ShownText(viewOf(bytes).substr(0, before))) || column == shown.size());
    }
}

void TestCharset::placesInAnyBytes_data()
{
    QTest::addColumn<QString>("set");
    for (const QString &set : commonSets)
        QTest::newRow(qPrintable(set)) << set;
}

// Bytes of any kind, half of them above 127 (seeded, so a failure comes
// again): a place in what they show falls on their bytes in order, and
// the bytes up to it show as the text up to it.
void TestCharset::placesInAnyBytes()
{
    QFETCH(QString, set);
    QVERIFY(text::SetCharset(set.toStdString()));
    QRandomGenerator random(28);
    for (int line = 0; line < 200; ++line) {
        QByteArray bytes;
        // The upper bounds are exclusive: 1 to 39 bytes a line, each from 0x20 to 0x7E or from
        // 0x80 to 0xFF. Line ends and other controls below 0x20 do not occur.
        for (int k = int(random.bounded(1, 40)); k > 0; --k)
            bytes += char(random.bounded(2) ? random.bounded(0x20, 0x7F) : random.bounded(0x80, 0x100));
        const QString shown = text::ShownText(viewOf(bytes));
        size_t last = 0;
        for (int column = 0; column <= shown.size(); ++column) {
            const size_t before = text::BytesShownBefore(viewOf(bytes), column);
            // Equal counts are allowed, since one byte can take several columns, as the four of a
            // \xHH do; going backwards is not. On failure the hex of the line is printed, enough
            // to repeat it alone.
            QVERIFY2(before >= last, bytes.toHex().constData());
            QVERIFY2(shown.startsWith(text::ShownText(viewOf(bytes).substr(0, before))), bytes.toHex().constData());
            last = before;
        }
        // The place after the last column must lie behind the last byte, so no byte is left
        // without a place in the text.
        QCOMPARE(last, size_t(bytes.size()));
    }
}

void TestCharset::everyByteInEverySet_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QByteArray>("text");  // sent with LF after it
    QTest::addColumn<QString>("shown");
    for (const QString &set : commonSets) {
        QByteArray controls;
        QString pictures;
        for (int b = 0; b < 32; ++b) {
            // LF ends the line on the wire, so it cannot be part of one.
            if (b == '\n')
                continue;
            controls += char(b);
            // The control pictures follow the codes, NUL at U+2400 and ESC (27) at U+241B. A tab
            // is expected to stay a tab.
            pictures += b == '\t' ? QChar(u'\t') : QChar(char16_t(0x2400 + b));
        }
        // Split again, since the e of "end" is a hex digit. DEL has its picture at U+2421, outside
        // the run of the first 32.
        controls += "\x7F" "end";
        pictures += QChar(0x2421) + QString("end");
        QTest::addRow("%s: NUL, 1 to 31, DEL", qPrintable(set)) << set << controls << pictures;
        QByteArray high;
        QString shown;
        for (int b = 128; b < 256; ++b) {
            high += char(b);
            // The space keeps the high bytes from pairing up: side by side, two of them could make
            // one character in Shift_JIS or EUC-JP.
            high += ' ';
            shown += shownAlone(set, b) + ' ';
        }
        QTest::addRow("%s: each of 128 to 255", qPrintable(set)) << set << high << shown;
    }
}

// Through a real client: what the log shows, and what a copy carries.
void TestCharset::everyByteInEverySet()
{
    QFETCH(QString, set);
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    QVERIFY(text::SetCharset(set.toStdString()));
    Server server;
    Fd client = connectClient(server.port);
    // The number the server gave this client stands at the head of its lines, right-aligned in
    // four columns, so it is needed to build the expected tag.
    const int n = acceptedSocket(server.status, localPort(client.get()));
    QVERIFY(n != -1);
    QVERIFY(sendAll(client.get(), text.toStdString() + "\n"));
    WAIT_COMPARE(server.recv.lineCount(), qsizetype(1), 20000);
    const QString tag = QString("%1 : ").arg(n, 4);
    QCOMPARE(bytesOf(server.recv.line(0)), tag.toLatin1() + text);
    QCOMPARE(server.recv.lineText(0), tag + shown);
    QGuiApplication::clipboard()->clear();
    server.recv.selectAll();
    server.recv.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), tag + shown);
    QCOMPARE(copiedBytes(), tag.toLatin1() + text);
    // Any part of it: the bytes of the part.
    const int from = int(tag.size()) + 3, to = int(server.recv.lineText(0).size()) - 5;
    // from and to are columns of the whole line. The tag is ASCII, one byte a column, so taking
    // off its size gives columns of the text, which BytesShownBefore turns into byte offsets. The
    // part runs from 3 columns into the text to 5 before its end.
    QCOMPARE(server.recv.bytesBetween({0, from}, {0, to}),
             text.mid(text::BytesShownBefore(viewOf(text), from - tag.size()),
                      qsizetype(text::BytesShownBefore(viewOf(text), to - tag.size()) -
                                text::BytesShownBefore(viewOf(text), from - tag.size()))));
}

void TestCharset::bytesShownByValueAreDrawnApart_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("times");
    QTest::addColumn<QList<int>>("starts");  // of each \xHH drawn apart, four long
    // Shown as a\xFFb\xC2\x85: a at 0, the first mark at 1 to 4, b at 5, then marks at 6 and 10.
    // The two bytes of the control are marked one by one.
    QTest::newRow("UTF-8") << "UTF-8" << QByteArray("a\xFF" "b\xC2\x85") << false << QList<int>{1, 6, 10};
    // The same characters sent as plain text must not be drawn apart, so no start is expected.
    QTest::newRow("none") << "UTF-8" << QByteArray("plain \\xFF as it came") << false << QList<int>{};
    // The byte comes first in its line, so 13 is the column where the text begins once the arrival
    // time stands before it.
    QTest::newRow("after the time") << "UTF-8" << QByteArray("\xFE") << true << QList<int>{13};
    // 93 FA decodes to one character at column 0, so the marks for FF and for the unfinished 93
    // begin at 1 and 5.
    QTest::newRow("Shift_JIS") << "Shift_JIS" << QByteArray("\x93\xFA\xFF\x93") << false << QList<int>{1, 5};
}

void TestCharset::bytesShownByValueAreDrawnApart()
{
    QFETCH(QString, set);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, times);
    QFETCH(QList<int>, starts);
    QVERIFY(text::SetCharset(set.toStdString()));
    LogView view;
    view.resize(400, 200);
    view.show();
    // What is drawn can only be looked at once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setShowArrivalTimes(times);
    // The mark for the line end is drawn too, but is not among the expected places: it must not be
    // taken for a byte.
    view.setShowLineEnds(true);
    view.appendLine(viewOf(bytes), 0, LineEnd::crlf);
    std::vector<std::pair<int, int>> expected;
    for (int start : starts)
        expected.emplace_back(start, 4);
    bool coloured = false;
    QCOMPARE(logview::testing::drawnAsBytes(view, 0, &coloured), expected);
    QVERIFY(coloured);
    for (const auto &[start, length] : expected)
        QCOMPARE(view.lineText(0).mid(start, 2), QString("\\x"));
}

void TestCharset::typedTextIsEncodedInTheSet_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");
    for (const QString &set : {QString("UTF-8"), QString("Shift_JIS"), QString("EUC-JP")})
        QTest::addRow("%s: Japanese", qPrintable(set)) << set << QString::fromUtf8("日本語受信") << japaneseIn(set);
    // Some Shift_JIS tables put a yen sign and an overline at 0x5C and 0x7E. A typed backslash and
    // tilde must still go out as those bytes.
    QTest::newRow("Shift_JIS: ASCII as it is") << "Shift_JIS" << "PING 1\\2~3" << QByteArray("PING 1\\2~3");
    QTest::newRow("ISO-8859-1: an accent") << "ISO-8859-1" << QString::fromUtf8("café") << QByteArray("caf\xE9");
    // A character the set lacks becomes one question mark, and the text around it is kept.
    QTest::newRow("ISO-8859-1: no kanji there") << "ISO-8859-1" << QString::fromUtf8("a日b") << QByteArray("a?b");
    QTest::newRow("Windows-1252: the euro") << "Windows-1252" << QString::fromUtf8("€5") << QByteArray("\x80" "5");
}

void TestCharset::typedTextIsEncodedInTheSet()
{
    QFETCH(QString, set);
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    QVERIFY(text::SetCharset(set.toStdString()));
    QCOMPARE(bytesOf(text::LocalText(typed)), bytes);
    // On another thread, which has converters of its own.
    std::string there;
    // Joined at once, so there is complete before it is compared, and the captured references stay
    // valid while the thread runs.
    std::thread([&] { there = text::LocalText(typed); }).join();
    QCOMPARE(bytesOf(there), bytes);
}

void TestCharset::unusableSetsAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    QTest::newRow("none") << "" << "no character set named";
    QTest::newRow("unknown") << "NO-SUCH-SET" << "'NO-SUCH-SET' is no character set that iconv knows";
    // These write an ASCII letter as two or four bytes, so digits and line ends could not be found
    // byte by byte.
    for (const char *wide : {"UTF-16", "UTF-32", "UCS-2"})
        QTest::newRow(wide) << wide
                            << QString("'%1' does not keep ASCII's digits, letters and line ends as they are").arg(wide);
}

void TestCharset::unusableSetsAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    // A working set goes in first, so the last check can show that a refused name leaves it in
    // force.
    QVERIFY(text::SetCharset("EUC-JP"));
    std::string said;
    QVERIFY(!text::CharsetUsable(name.toStdString(), &said));
    QCOMPARE(QString::fromStdString(said), why);
    // The empty name is left out because SetCharset accepts it, as the way back to the locale's
    // set, although CharsetUsable refuses it.
    if (!name.isEmpty())
        QVERIFY(!text::SetCharset(name.toStdString()));
    QCOMPARE(text::CharsetInForce(), std::string("EUC-JP"));
}

// Lines in memory and on the store's file alike, the places kept on their
// lines, the status log too.
void TestCharset::theWholeHistoryIsShownAfresh()
{
    LogView received, status;
    // 32768 bytes, while the 3000 lines of 6 + 3 + 10 = 19 bytes come to 57000, so a good part
    // must go to the file. The check of linesOnFile makes sure that both kinds are tested.
    logview::testing::setMemoryBudget(received, size_t(32) << 10);
    const QByteArray japanese = japaneseIn("Shift_JIS");
    const int count = 3000;
    for (int n = 0; n < count; ++n)
        append(received, QByteArray::number(n).rightJustified(6) + " : " + japanese);
    append(status, "send to 5 : |" + japanese + "|");
    QVERIFY(logview::testing::linesOnFile(received) > count / 2);
    // Still read as UTF-8: the ten Japanese bytes take 34 columns, eight marks of four plus { and
    // M. Decoded, they take 5, so the line goes from 43 columns to 14 and an end of selection at
    // 43 has to move.
    QCOMPARE(received.lineText(0), "     0 : " + text::ShownText(viewOf(japanese)));
    // A selection to the end of a line that grows shorter when decoded.
    received.setSelection({0, 2}, {1, int(received.lineText(1).size())});
    QSignalSpy redecoded(&received, &LogView::redecoded);
    QSignalSpy moved(&received, &LogView::caretMoved);
    QVERIFY(text::SetCharset("Shift_JIS"));
    // A static call that reaches every view, status as well as received. It comes after
    // SetCharset, because the lines are to be decoded with the new set.
    LogView::redecodeAll();
    QCOMPARE(redecoded.size(), 1);
    QVERIFY(moved.size() >= 1);
    for (int n = 0; n < count; ++n)
        QCOMPARE(received.lineText(n), QByteArray::number(n).rightJustified(6) + " : " + QString::fromUtf8("日本語受信"));
    QCOMPARE(status.lineText(0), QString::fromUtf8("send to 5 : |日本語受信|"));
    // The selection began at column 2, so two of the first line's five leading spaces are missing.
    // Its end has followed the end of the shortened second line.
    QCOMPARE(received.selectedText(), QString::fromUtf8("   0 : 日本語受信\n     1 : 日本語受信"));
    // Column 9 is the first after the number and " : ". The one character there stands for two
    // bytes, and both must come back.
    QCOMPARE(received.bytesBetween({0, 9}, {0, 10}), japanese.left(2));
}

void TestCharset::theNarrowedLogIsShownAfreshToo()
{
    QWidget window;
    auto *log = new LogView(&window);  // the window's
    append(*log, "  11 : " + japaneseIn("EUC-JP"));
    append(*log, "  12 : other");
    // Declared after window and so destroyed before it, while log still exists. The filter lets
    // through the line of number 11 and not that of 12.
    FilteredLog narrowed(log, LineFilter{11, {}}, &window);
    QTRY_COMPARE(narrowed.view()->lineCount(), qsizetype(1));
    QVERIFY(text::SetCharset("EUC-JP"));
    LogView::redecodeAll();
    QCOMPARE(narrowed.view()->lineText(0), QString::fromUtf8("  11 : 日本語受信"));
}

void TestCharset::findLooksInTheSetInForce()
{
    const QByteArray line = "   4 : " + japaneseIn("Shift_JIS");
    for (const bool matchCase : {true, false}) {
        QVERIFY(text::SetCharset({}));
        // Read as UTF-8, the line shows marks instead of characters, so there is nothing for the
        // search to find.
        QVERIFY(!text::LineMatch({QString::fromUtf8("本語"), matchCase, false}).matches(viewOf(line)));
        QVERIFY(text::SetCharset("Shift_JIS"));
        const text::LineMatch match({QString::fromUtf8("本語"), matchCase, false});
        QVERIFY(match.matches(viewOf(line)));
        QCOMPARE(match.count(viewOf(line)), 1);
    }
    // A \xHH is found as it shows.
    QVERIFY(text::SetCharset({}));
    // The search goes over the shown text: the byte FF is found by the four characters of its
    // mark, and another byte's mark does not match.
    QVERIFY(text::LineMatch({"\\xFF", true, false}).matches("a\xFF"));
    QVERIFY(!text::LineMatch({"\\xFE", true, false}).matches("a\xFF"));
}

void TestCharset::japaneseClientsBothWays_data()
{
    QTest::addColumn<QString>("set");
    QTest::newRow("Shift_JIS") << "Shift_JIS";
    QTest::newRow("EUC-JP") << "EUC-JP";
}

// The set chosen in the menu; a real client sends its bytes, the operator
// types an answer in the send box.
void TestCharset::japaneseClientsBothWays()
{
    QFETCH(QString, set);
    ShownForm w(true);
    w.form.Edit1->setText(QString::number(freePort()));
    QAction *item = nullptr;
    // Found by the set's name in the item's data, not by its place or its label in the menu.
    for (QAction *named : w.form.menus.charset.named)
        if (named->data().toString() == set)
            item = named;
    QVERIFY(item);
    item->trigger();
    QVERIFY(item->isChecked());
    QCOMPARE(text::CharsetInForce(), set.toStdString());
    // The choice is also saved, which is why cleanup removes this key.
    QCOMPARE(QSettings().value("view/charset").toString(), set);
    w.form.Button1->click();
    ListedClient c(w, w.form.Edit1->text().toInt());
    QVERIFY(c.fd.get() != -1);
    QVERIFY(sendAll(c.fd.get(), japaneseIn(set).toStdString() + "\r\n"));
    const QString tag = QString("%1 : ").arg(c.number, 4);
    WAIT_COMPARE(w.form.Memo1->lineCount(), qsizetype(1), 20000);
    QCOMPARE(w.form.Memo1->lineText(0), tag + QString::fromUtf8("日本語受信"));

    w.form.ComboBox1->setCurrentIndex(0);
    w.form.Memo2->setFocus();
    // As an input method commits what was typed.
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8("日本語受信"));
    QApplication::sendEvent(w.form.Memo2, &typed);
    QCOMPARE(w.form.Memo2->toPlainText(), QString::fromUtf8("日本語受信"));
    // Return sends the line. The client should get the typed text in the chosen set, with CR LF
    // after it.
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    const QByteArray expected = japaneseIn(set) + "\r\n";
    QCOMPARE(bytesOf(receiveBytes(c.fd.get(), size_t(expected.size()))), expected);
    WAIT_COMPARE(count(*w.form.Memo3, QString::fromUtf8("send to %1 : |日本語受信|").arg(c.number)), 1, 5000);
    // Back to the locale's: the same bytes are no UTF-8.
    w.form.menus.charset.locale->trigger();
    // As UTF-8, 0x93 begins no character and 0xC6 is followed by 0xFC, which continues none, so in
    // both sets the first byte shows by value right behind the tag. Triggering the item is enough:
    // the log is decoded again without a call from the test.
    QVERIFY(w.form.Memo1->lineText(0).startsWith(tag + "\\x"));
    QVERIFY(!w.form.Memo1->lineText(0).contains(QChar(0xFFFD)));
}

// A rule's reply is encoded in the set in force when it goes, its hits kept
// across a change.
void TestCharset::repliesGoInTheSetInForce()
{
    Server server;
    replies::Rule rule;
    rule.pattern = QString::fromUtf8("受信");
    rule.reply = QString::fromUtf8("日本語受信");
    QVERIFY(text::SetCharset("Shift_JIS"));
    // Applied with Shift_JIS in force, so the first pass of the loop needs no Reencode.
    QCOMPARE(replies::Apply({rule}), 1);
    Fd client = connectClient(server.port);
    QVERIFY(acceptedSocket(server.status, localPort(client.get())) != -1);
    LineReader reader(client.get());
    for (const QString set : {"Shift_JIS", "EUC-JP"}) {
        if (set != "Shift_JIS") {
            QVERIFY(text::SetCharset(set.toStdString()));
            // Used instead of a second Apply, so that the count of hits goes on across the change.
            replies::Reencode();
        }
        // The last four bytes are 受信, the rule's pattern, in the set now in force.
        QVERIFY(sendAll(client.get(), japaneseIn(set).right(4).toStdString() + "\n"));
        // The reply goes once the line is shown: the display is served meanwhile.
        std::string got;
        // Remembers a success: if waitFor looks at its condition again, a second readLine would
        // find no line and turn the result to false. The 0 keeps readLine from blocking, and the
        // events run between the looks.
        bool read = false;
        QVERIFY(waitFor([&] { return read = read || reader.readLine(got, 0); }, 10000));
        // The reply ends in CR LF, and the reader leaves the CR on the line.
        QCOMPARE(bytesOf(got), japaneseIn(set) + "\r");
    }
    // One hit for each set: a count started afresh at the change would give 1.
    QCOMPARE(replies::Hits(), std::vector<std::uint64_t>{2});
}

int main(int argc, char **argv)
{
    // Its settings are the run's own (ownsettings.cpp), under the
    // program's names.
    NameApplication();
    QApplication app(argc, argv);
    TestCharset test;
    // qExec returns the number of failed tests, so the exit code is 0 only when all passed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_charset.moc"
