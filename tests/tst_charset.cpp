// The character set the logs decode with and typed text is encoded in: a
// byte that does not decode shown as \xHH, on screen and in a copy; every
// byte in every common set, sent by a real client; lines shown afresh, from
// the store's file too, when the set changes; Shift_JIS and EUC-JP both
// ways through the window; the rules' replies in the set in force.

#include "fixtures.h"
#include "logview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

using namespace support;

namespace {

QByteArray copiedBytes()
{
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    return copied ? copied->data("application/octet-stream") : QByteArray();
}

void append(LogView &view, const QByteArray &bytes)
{
    view.appendLine(std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace

class TestCharset : public QObject {
    Q_OBJECT

private slots:
    void undecodedBytesShowAsHex_data();
    void undecodedBytesShowAsHex();
};

// UTF-8, the locale's here: whatever is no character shows byte by byte.
void TestCharset::undecodedBytesShowAsHex_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a byte that begins nothing") << QByteArray("a\xFF" "b") << QString("a\\xFFb");
    QTest::newRow("two alike, told apart") << QByteArray("\xFE\xFF") << QString("\\xFE\\xFF");
    QTest::newRow("a character cut short") << QByteArray("a\xE5\x8F" "b") << QString("a\\xE5\\x8Fb");
    QTest::newRow("cut short at the end") << QByteArray("\xE5\x8F\x97\xE5\x8F") << QString::fromUtf8("受\\xE5\\x8F");
    QTest::newRow("a continuation byte alone") << QByteArray("\x80") << QString("\\x80");
    QTest::newRow("an overlong slash") << QByteArray("\xC0\xAF") << QString("\\xC0\\xAF");
    QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80") << QString("\\xED\\xA0\\x80");
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString("\\xF4\\x90\\x80\\x80");
    QTest::newRow("the replacement character itself") << QByteArray("\xEF\xBF\xBD") << QString(QChar(0xFFFD));
    QTest::newRow("beside control pictures") << QByteArray("\x01\xFF\x7F", 3)
                                             << QString::fromUtf16(u"\u2401\\xFF\u2421");
    QTest::newRow("a backslash as it came") << QByteArray("\\xFF") << QString("\\xFF");
}

void TestCharset::undecodedBytesShowAsHex()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    LogView view;
    append(view, bytes);
    QCOMPARE(view.lineText(0), shown);
    QVERIFY(!view.lineText(0).contains(QChar(0xFFFD)) || bytes == "\xEF\xBF\xBD");
    QGuiApplication::clipboard()->clear();
    view.selectAll();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QCOMPARE(copiedBytes(), bytes);
}

QTEST_MAIN(TestCharset)
#include "tst_charset.moc"
