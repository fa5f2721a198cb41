// The bytes a typed line stands for: escapes read as the send box, the
// rules file and --line-end read them, and bytes written in hex, each good
// and bad; and the way back, for every byte.

#include "escapes.h"
#include "typedbytes.h"

#include <QtTest>

#include <string>

namespace {

// Goes by the array's length, not by a terminator, so NUL bytes survive.
std::string bytesOf(const QByteArray &bytes)
{
    return bytes.toStdString();
}

// Every byte, from 0 to 255.
std::string everyByte()
{
    std::string all;
    // The counter is an int because an unsigned char wraps from 255 to 0 and would never reach
    // 256. Each byte ends up at the index equal to its value.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    return all;
}

}  // namespace

// Qt Test pairs each test with the function of the same name ending in _data and runs it once for
// each row; everyByteComesBack has no table and runs once.
class TestTypedBytes : public QObject {
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();
    void hex_data();
    void hex();
    void hexText_data();
    void hexText();
    void everyByteComesBack();
};

void TestTypedBytes::escapes_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("bytes");  // with `error` empty
    QTest::addColumn<QString>("error");     // "" when the text is sound
    QTest::newRow("empty") << "" << QByteArray() << "";
    QTest::newRow("no escape") << "AT+CSQ" << QByteArray("AT+CSQ") << "";
    // The length is given because the literal holds a NUL, at which a plain C string would end:
    // CR, LF, tab, NUL, backslash and A make 6.
    QTest::newRow("every escape") << "\\r\\n\\t\\0\\\\\\x41" << QByteArray("\r\n\t\0\\A", 6) << "";
    QTest::newRow("hex digits in either case") << "\\xfF\\xaB\\x0a" << QByteArray("\xff\xab\n") << "";
    QTest::newRow("NUL between words") << "ab\\0cd" << QByteArray("ab\0cd", 5) << "";
    // Reading goes left to right: the first two characters are used up as one backslash, so the n
    // is an ordinary letter and no newline results.
    QTest::newRow("an escaped backslash before n") << "\\\\n" << QByteArray("\\n") << "";
    // \x takes exactly two digits: \x41 is A, and the 4 after it stands for itself.
    QTest::newRow("three hex digits: the third is a digit") << "\\x414" << QByteArray("A4") << "";
    QTest::newRow("Japanese around escapes")
        << "送信\\r\\n" << QByteArray("\xE9\x80\x81\xE4\xBF\xA1\r\n") << "";
    QTest::newRow("an escape just after a wide character") << "é\\t" << QByteArray("\xC3\xA9\t") << "";
    QTest::newRow("an escaped backslash before a wide character") << "\\\\é" << QByteArray("\\\xC3\xA9") << "";
    // A QString holds this character as two surrogates, which must be turned into UTF-8 together
    // to give the four bytes F0 9F 98 80.
    QTest::newRow("a character beyond the BMP") << "\\x41😀" << QByteArray("A\xF0\x9F\x98\x80") << "";
    QTest::newRow("a letter that is no escape") << "a\\qb" << QByteArray()
                                                << "\\q is no escape (\\r \\n \\t \\0 \\\\ \\xHH)";
    QTest::newRow("a capital that is no escape") << "\\N" << QByteArray()
                                                 << "\\N is no escape (\\r \\n \\t \\0 \\\\ \\xHH)";
    QTest::newRow("a backslash at the end") << "abc\\" << QByteArray() << "a backslash at the end escapes nothing";
    // The first two make one backslash and the third is left with nothing after it, so an odd
    // number at the end is wrong where an even one is not.
    QTest::newRow("three backslashes at the end") << "\\\\\\" << QByteArray()
                                                  << "a backslash at the end escapes nothing";
    QTest::newRow("\\x with no digit") << "\\xZZ" << QByteArray() << "\\x needs two hex digits";
    QTest::newRow("\\x with one digit at the end") << "ab\\x4" << QByteArray() << "\\x needs two hex digits";
    QTest::newRow("\\x with one digit before a letter") << "\\x4g" << QByteArray() << "\\x needs two hex digits";
    QTest::newRow("\\x before a wide character") << "\\x4é" << QByteArray() << "\\x needs two hex digits";
    QTest::newRow("a backslash before a wide character")
        << "\\é" << QByteArray() << "\\é is no escape (\\r \\n \\t \\0 \\\\ \\xHH)";
    // The message has to quote both surrogates; half of the pair would not be the character typed.
    QTest::newRow("a backslash before an emoji")
        << "a\\😀" << QByteArray() << "\\😀 is no escape (\\r \\n \\t \\0 \\\\ \\xHH)";
    QTest::newRow("the first wrong escape is said") << "\\q\\é" << QByteArray()
                                                    << "\\q is no escape (\\r \\n \\t \\0 \\\\ \\xHH)";
}

void TestTypedBytes::escapes()
{
    QFETCH(QString, written);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    std::string why;
    const std::optional<std::string> got = text::EscapedBytes(written, &why);
    if (error.isEmpty()) {
        QVERIFY2(got, why.c_str());
        QCOMPARE(*got, bytesOf(bytes));
    } else {
        QVERIFY(!got);
        QCOMPARE(QString::fromStdString(why), error);
    }
    // Without a wide character, the same as the parser itself.
    if (written.toLatin1() == written.toUtf8()) {
        std::string parserWhy;
        const std::optional<std::string> parsed = text::Unescaped(written.toStdString(), &parserWhy);
        // Holds for refused texts too: both results are then empty optionals, and the messages are
        // compared next.
        QCOMPARE(parsed, got);
        QCOMPARE(parserWhy, why);
    }
}

// Columns in the messages count from 1, and blanks count as well: in "41 5" the 5 is at column 4.
void TestTypedBytes::hex_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << "" << QByteArray() << "";
    QTest::newRow("blanks only") << "  \t " << QByteArray() << "";
    QTest::newRow("spaced") << "41 54 0D 0A" << QByteArray("AT\r\n") << "";
    QTest::newRow("no blanks") << "41540d0a" << QByteArray("AT\r\n") << "";
    QTest::newRow("mixed case and blanks") << "\t41  5a 0d\t0A  " << QByteArray("AZ\r\n") << "";
    QTest::newRow("NUL and FF") << "00 ff" << QByteArray("\0\xff", 2) << "";
    QTest::newRow("one digit") << "4" << QByteArray() << "'4' at column 1 is half a byte (a byte is two hex digits)";
    QTest::newRow("half a byte at the end") << "41 5" << QByteArray()
                                            << "'5' at column 4 is half a byte (a byte is two hex digits)";
    // A blank ends a byte. The 5 is not joined with the 4 after it, which would read the line as
    // 41 54 and a stray 2.
    QTest::newRow("half a byte between") << "41 5 42" << QByteArray()
                                         << "'5' at column 4 is half a byte (a byte is two hex digits)";
    // Digits pair up from the left, 41 and 54, so it is the last one that is left over.
    QTest::newRow("odd digits run together") << "41542" << QByteArray()
                                             << "'2' at column 5 is half a byte (a byte is two hex digits)";
    // The wrong character is named rather than the 4 before it, which would otherwise count as
    // half a byte.
    QTest::newRow("a letter beyond F") << "4G" << QByteArray() << "'G' at column 2 is no hex digit";
    QTest::newRow("a letter first") << "41 G0" << QByteArray() << "'G' at column 4 is no hex digit";
    QTest::newRow("0x before a byte") << "0x41" << QByteArray() << "'x' at column 2 is no hex digit";
    QTest::newRow("a dash between bytes") << "41-54" << QByteArray() << "'-' at column 3 is no hex digit";
    QTest::newRow("a comma between bytes") << "41,54" << QByteArray() << "',' at column 3 is no hex digit";
    QTest::newRow("a wide character") << "41 é1" << QByteArray() << "'é' at column 4 is no hex digit";
    // Shown as an escape in the message, as the character itself could not be seen.
    QTest::newRow("a control character") << QString("41") + QChar(0x01) << QByteArray()
                                         << "'\\x01' at column 3 is no hex digit";
    QTest::newRow("a no-break space is no blank") << "41\u00A054" << QByteArray()
                                                  << "'\u00A0' at column 3 is no hex digit";
}

void TestTypedBytes::hex()
{
    QFETCH(QString, written);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    std::string why;
    const std::optional<std::string> got = text::HexBytes(written, &why);
    if (error.isEmpty()) {
        QVERIFY2(got, why.c_str());
        QCOMPARE(*got, bytesOf(bytes));
    } else {
        // The bytes column is not looked at in such a row; a refused text must give no bytes at
        // all, not those read before the mistake.
        QVERIFY(!got);
        QCOMPARE(QString::fromStdString(why), error);
    }
}

void TestTypedBytes::hexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QByteArray() << "";
    QTest::newRow("NUL") << QByteArray("\0", 1) << "00";
    // The form written is two capital digits a byte with one space between and none at the end,
    // while the reader also takes small letters and no blanks.
    QTest::newRow("a line and CR LF") << QByteArray("AT\r\n") << "41 54 0D 0A";
    QTest::newRow("high bytes") << QByteArray("\x80\xff") << "80 FF";
}

void TestTypedBytes::hexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(text::HexText(bytesOf(bytes))), text);
}

// What the program writes of bytes (a delimiter in the settings, a preview)
// reads back as the same bytes.
void TestTypedBytes::everyByteComesBack()
{
    const std::string all = everyByte();
    QCOMPARE(text::HexBytes(QString::fromStdString(text::HexText(all))), std::optional<std::string>(all));
    // Each byte of the escaped text becomes one character here, and EscapedBytes gives wide
    // characters as UTF-8. A high byte left unescaped, such as E9, would come back as C3 A9, so
    // this passes only if such bytes are written as escapes.
    QCOMPARE(text::EscapedBytes(QString::fromLatin1(text::Escaped(all))), std::optional<std::string>(all));
}

// No window is needed, so this runs with a core application and without a display.
QTEST_GUILESS_MAIN(TestTypedBytes)
#include "tst_typedbytes.moc"
