// Exactly the bytes that go: what every sent line ends with, for the
// operator's lines, those sent to all and the replies; the send box read
// with escapes or as hex, good and bad; the preview of what Enter sends; the
// status log's line of what went. Real widgets under the offscreen
// platform, real clients on 127.0.0.1 (bytes read with the display served:
// a connection shows the lines it read before it replies to them).

#include "fixtures.h"
#include "formwindow.h"
#include "net.h"
#include "replies.h"
#include "rulesfile.h"
#include "sendend.h"
#include "sendpreview.h"
#include "showntext.h"
#include "startup.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "typedbytes.h"
#include "Unit1.h"

#include <QAccessible>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <string>

using namespace support;

namespace {

const char *const settingKeys[] = {"send/lineEnd", "send/escapes", "send/hexInput"};

// What the sending menu remembers, gone, and the process as it starts.
void forgetSending()
{
    for (const char *key : settingKeys)
        QSettings().remove(QString::fromLatin1(key));
    net::SetSendEnd(net::SendEnd::crlf);
}

std::string bytesOf(const QByteArray &bytes)
{
    return bytes.toStdString();
}

QByteArray endBytes(const QString &end)
{
    return end == "lf" ? "\n" : end == "cr" ? "\r" : end == "none" ? "" : "\r\n";
}

// The main window shown, listening on a free port, its listeners ended at
// the end.
struct Window : ShownForm {
    Window() : ShownForm(false) { port = listen(); }
    const SendMenu &menu() const { return form.menus.send; }
    QLabel *preview() const { return form.findChild<QLabel *>("sendPreview"); }
    QString lastStatus() const { return lines(form.Memo3).value(form.Memo3->lineCount() - 1); }
    std::string lastStatusBytes() const { return std::string(form.Memo3->line(form.Memo3->lineCount() - 1)); }
    // Chooses the client's entry, as the operator does.
    void choose(const ListedClient &c)
    {
        const int position = form.ComboBox1->findText(QString::number(c.number));
        form.ComboBox1->setCurrentIndex(position);
        emit form.ComboBox1->activated(position);
    }
    // Makes `text` the send box's text, the caret at its end.
    void type(const QString &text)
    {
        form.Memo2->setPlainText(text);
        form.Memo2->moveCursor(QTextCursor::End);
    }
    // The line end chosen in the menu, as the operator chooses it.
    void endWith(const QString &end)
    {
        const SendMenu &m = menu();
        (end == "lf" ? m.endLf : end == "cr" ? m.endCr : end == "none" ? m.endNone : m.endCrLf)->trigger();
    }
    // "escapes", "hex" or "both" switched on, as the operator does.
    void readAs(const QString &mode)
    {
        if (mode != "hex")
            menu().escapes->trigger();
        if (mode != "escapes")
            menu().hexInput->trigger();
    }
    int port = 0;
};

QString accessibleDescription(QWidget *widget)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Description) : QString();
}

}  // namespace

class TestSend : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void atFirstLinesEndWithCrLfAndAreSentAsTyped();
    void everySentLineEndsAsChosen_data();
    void everySentLineEndsAsChosen();
    void sendingChoicesAreRemembered_data();
    void sendingChoicesAreRemembered();
    void typedLines_data();
    void typedLines();
    void sendToAllReadsTheLineOnce();
    void preview_data();
    void preview();
    void previewFollowsTheBoxAndTheMenu();
};

// What a test chose is no other test's.
void TestSend::cleanup()
{
    forgetSending();
    replies::Apply({});
}

// With nothing chosen, whatever the process held before: CR LF, the text
// as typed, no preview, and nothing under the send box.
void TestSend::atFirstLinesEndWithCrLfAndAreSentAsTyped()
{
    forgetSending();
    net::SetSendEnd(net::SendEnd::none);  // as a run before may have left it
    Window w;
    const SendMenu &m = w.menu();
    QVERIFY(m.endCrLf->isChecked() && !m.endLf->isChecked() && !m.endCr->isChecked() && !m.endNone->isChecked());
    QVERIFY(!m.escapes->isChecked() && !m.hexInput->isChecked());
    QCOMPARE(net::SendEndInForce(), net::SendEnd::crlf);
    QVERIFY(w.preview()->isHidden());
    QCOMPARE(w.form.Memo2->accessibleDescription(), QString());
    ListedClient c(w, w.port);
    w.choose(c);
    w.type("a\\tb 41");
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(receiveBytesServing(c.fd.get(), 9), std::string("a\\tb 41\r\n"));
    QCOMPARE(w.lastStatus(), QString("send to %1 : |a\\tb 41|").arg(c.number));
}

void TestSend::everySentLineEndsAsChosen_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("path");  // "typed", "to all" or "reply"
    for (const char *end : {"crlf", "lf", "cr", "none"})
        for (const char *path : {"typed", "to all", "reply"})
            QTest::addRow("%s, %s", path, end) << end << path;
}

// Two lines each way: where one ends and the next begins shows the end
// exactly, on every client that gets them.
void TestSend::everySentLineEndsAsChosen()
{
    QFETCH(QString, end);
    QFETCH(QString, path);
    Window w;
    w.endWith(end);
    QCOMPARE(std::string(net::SendEndName(net::SendEndInForce())), end.toStdString());
    ListedClient a(w, w.port);
    ListedClient b(w, w.port);
    if (path == "typed") {
        w.choose(a);
        QTest::keyClicks(w.form.Memo2, "one");
        QTest::keyClick(w.form.Memo2, Qt::Key_Return);
        QTest::keyClicks(w.form.Memo2, "two");
        QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    } else if (path == "to all") {
        w.type("one");
        w.form.menus.sendToAll->trigger();
        w.type("two");
        w.form.menus.sendToAll->trigger();
    } else {
        const replies::Parsed parsed = replies::ParseRules("equals ONE => one\nequals TWO => two\n");
        replies::Apply(parsed.rules);
        QVERIFY(sendAll(a.fd.get(), "ONE\nTWO\n"));
    }
    const std::string expected = "one" + bytesOf(endBytes(end)) + "two" + bytesOf(endBytes(end));
    QCOMPARE(receiveBytesServing(a.fd.get(), expected.size()), expected);
    if (path == "to all")
        QCOMPARE(receiveBytesServing(b.fd.get(), expected.size()), expected);
    // Said as ever: the line, never its end.
    WAIT_COMPARE(lines(w.form.Memo3).count(QString("send to %1 : |two|").arg(a.number)), qsizetype(1), 5000);
}

void TestSend::sendingChoicesAreRemembered_data()
{
    QTest::addColumn<QString>("item");  // an end's name, "escapes" or "hex"
    QTest::newRow("LF") << "lf";
    QTest::newRow("CR") << "cr";
    QTest::newRow("nothing") << "none";
    QTest::newRow("back to CR LF") << "crlf";
    QTest::newRow("escapes") << "escapes";
    QTest::newRow("hex input") << "hex";
}

void TestSend::sendingChoicesAreRemembered()
{
    QFETCH(QString, item);
    forgetSending();
    const bool isEnd = item != "escapes" && item != "hex";
    const auto actionOf = [&](const SendMenu &m) {
        return item == "escapes" ? m.escapes
               : item == "hex"   ? m.hexInput
               : item == "lf"    ? m.endLf
               : item == "cr"    ? m.endCr
               : item == "none"  ? m.endNone
                                 : m.endCrLf;
    };
    {
        Window w;
        if (item == "crlf")
            w.endWith("none");  // from another choice
        if (isEnd)
            w.endWith(item);
        else
            w.readAs(item);
        QVERIFY(actionOf(w.menu())->isChecked());
        QVERIFY(!isEnd || net::SendEndName(net::SendEndInForce()) == item.toStdString());
        QCOMPARE(w.preview()->isHidden(), isEnd);
    }
    net::SetSendEnd(net::SendEnd::crlf);
    Window w;
    QVERIFY(actionOf(w.menu())->isChecked());
    QCOMPARE(std::string(net::SendEndName(net::SendEndInForce())), (isEnd ? item : QString("crlf")).toStdString());
    QCOMPARE(w.preview()->isHidden(), isEnd);
    // And turned off again, off in the next window.
    if (!isEnd) {
        actionOf(w.menu())->trigger();
        QVERIFY(w.preview()->isHidden());
        QCOMPARE(QSettings().value(item == "hex" ? "send/hexInput" : "send/escapes").toBool(), false);
    }
}

void TestSend::typedLines_data()
{
    QTest::addColumn<QString>("mode");      // "escapes", "hex" or "both"
    QTest::addColumn<QString>("typed");     // the send box's last line
    QTest::addColumn<QByteArray>("sent");   // the line's bytes, before CR LF
    QTest::addColumn<QString>("shown");     // between the bars of "send to %d : |%s|", or "" ...
    QTest::addColumn<QString>("refused");   // ... the status log's line when nothing goes
    const auto good = [](const char *name, const char *mode, const QString &typed, const QByteArray &sent,
                         const QString &shown) { QTest::newRow(name) << mode << typed << sent << shown << QString(); };
    const auto bad = [](const char *name, const char *mode, const QString &typed, const QString &why) {
        QTest::newRow(name) << mode << typed << QByteArray() << QString() << "line not sent: " + why;
    };
    good("CR, LF and NUL inside", "escapes", "a\\r\\nb\\0c", QByteArray("a\r\nb\0c", 6),
         QString::fromUtf16(u"a\u240D\u240Ab\u2400c"));
    good("a tab and a backslash", "escapes", "x\\t\\\\y", "x\t\\y", "x\t\\y");
    good("an escape sequence's ESC", "escapes", "\\x1b[0m", "\x1b[0m", QString::fromUtf16(u"\u241B[0m"));
    good("Japanese and ETX", "escapes", "送信\\x03", "\xE9\x80\x81\xE4\xBF\xA1\x03", QString::fromUtf16(u"送信\u2403"));
    good("no escape at all", "escapes", "plain text", "plain text", "plain text");
    good("AT and CR LF in hex", "hex", "41 54 0D 0A", "AT\r\n", QString::fromUtf16(u"AT\u240D\u240A"));
    good("NUL and DEL in hex", "hex", "00 7f", QByteArray("\0\x7f", 2), QString::fromUtf16(u"\u2400\u2421"));
    good("hex without blanks", "hex", "6869", "hi", "hi");
    good("no hex byte", "hex", "", "", "");
    good("hex read before the escapes", "both", "5C 6E", "\\n", "\\n");
    bad("an escape that is none", "escapes", "a\\q", "\\q is no escape (\\r \\n \\t \\0 \\\\ \\xHH)");
    bad("a backslash at the end", "escapes", "end\\", "a backslash at the end escapes nothing");
    bad("\\xZZ", "escapes", "\\xZZ", "\\x needs two hex digits");
    bad("half a byte", "hex", "4", "'4' at column 1 is half a byte (a byte is two hex digits)");
    bad("no hex digit", "hex", "41 ZZ", "'Z' at column 4 is no hex digit");
    bad("an escape in hex input", "both", "\\r", "'\\' at column 1 is no hex digit");
}

// The line goes as the switches read it, and the status log shows what
// went, control bytes as marks, in one line; a line that stands for no
// bytes sends nothing, says why, and stays the box's last line.
void TestSend::typedLines()
{
    QFETCH(QString, mode);
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);
    QFETCH(QString, refused);
    Window w;
    w.readAs(mode);
    ListedClient c(w, w.port);
    w.choose(c);
    const QString before = "an earlier line\n" + typed;
    w.type(before);
    const qsizetype statusLines = w.form.Memo3->lineCount();
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(w.form.Memo3->lineCount(), statusLines + 1);
    if (refused.isEmpty()) {
        QCOMPARE(receiveBytesServing(c.fd.get(), size_t(sent.size()) + 2), bytesOf(sent + "\r\n"));
        QCOMPARE(w.lastStatus(), QString("send to %1 : |%2|").arg(c.number).arg(shown));
        QCOMPARE(w.lastStatusBytes(), "send to " + std::to_string(c.number) + " : |" + bytesOf(sent) + "|");
        QCOMPARE(w.form.Memo2->toPlainText(), before + "\n");
        return;
    }
    QCOMPARE(w.lastStatus(), refused);
    QCOMPARE(w.form.Memo2->toPlainText(), before);  // Enter took no line break
    // Nothing went before the next line.
    QCOMPARE(net::SendBytes(c.number, "after"), 0);
    QCOMPARE(receiveBytesServing(c.fd.get(), 7), std::string("after\r\n"));
}

// A line that stands for no bytes is said once, not for every connection,
// and none gets anything; a good one goes to each, zero bytes and all.
void TestSend::sendToAllReadsTheLineOnce()
{
    Window w;
    w.readAs("escapes");
    ListedClient a(w, w.port);
    ListedClient b(w, w.port);
    w.type("bad\\");
    const qsizetype statusLines = w.form.Memo3->lineCount();
    w.form.menus.sendToAll->trigger();
    QCOMPARE(lines(w.form.Memo3).mid(statusLines), QStringList{"line not sent: a backslash at the end escapes nothing"});
    w.type("o\\0k");
    w.form.menus.sendToAll->trigger();
    for (const ListedClient *c : {&a, &b}) {
        QCOMPARE(receiveBytesServing(c->fd.get(), 5), std::string("o\0k\r\n", 5));
        QCOMPARE(lines(w.form.Memo3).count(QString::fromUtf16(u"send to %1 : |o\u2400k|").arg(c->number)), qsizetype(1));
    }
}

void TestSend::preview_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");
    const QString listed16 = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
    QTest::newRow("hex and CR LF") << "hex" << "crlf" << "41 54" << "4 bytes: 41 54 0D 0A";
    QTest::newRow("hex with its own end") << "hex" << "none" << "41 54 0D 0A" << "4 bytes: 41 54 0D 0A";
    QTest::newRow("escapes and LF") << "escapes" << "lf" << "a\\tb" << "4 bytes: 61 09 62 0A";
    QTest::newRow("an empty line and CR") << "escapes" << "cr" << "" << "1 byte: 0D";
    QTest::newRow("nothing at all") << "hex" << "none" << "" << "0 bytes";
    QTest::newRow("the last line only") << "escapes" << "crlf" << "not this\nOK" << "4 bytes: 4F 4B 0D 0A";
    QTest::newRow("both: hex read first") << "both" << "crlf" << "5C 30" << "4 bytes: 5C 30 0D 0A";
    QTest::newRow("sixteen bytes listed") << "hex" << "none" << listed16 << "16 bytes: " + listed16;
    QTest::newRow("the rest counted") << "hex" << "cr" << listed16 + " 10" << "18 bytes: " + listed16 + " and 2 more";
    QTest::newRow("the longest line") << "escapes" << "crlf" << QString(9998, 'x')
                                      << "10000 bytes: " + QString("78 ").repeated(16).trimmed() + " and 9984 more";
    QTest::newRow("too long") << "escapes" << "crlf" << QString(9999, 'x')
                              << "Nothing goes: 9999 bytes, more than a line may have (9998)";
    QTest::newRow("bad hex") << "hex" << "crlf" << "4"
                             << "Nothing goes: '4' at column 1 is half a byte (a byte is two hex digits)";
    QTest::newRow("bad escape") << "escapes" << "crlf" << "a\\q"
                                << "Nothing goes: \\q is no escape (\\r \\n \\t \\0 \\\\ \\xHH)";
}

// What the label says, to the eye and to a screen reader; where it says
// all the bytes, they are the bytes Enter then sends.
void TestSend::preview()
{
    QFETCH(QString, mode);
    QFETCH(QString, end);
    QFETCH(QString, typed);
    QFETCH(QString, said);
    Window w;
    const QRect designed = w.form.Memo2->geometry();
    w.endWith(end);
    w.readAs(mode);
    w.type(typed);
    QLabel *label = w.preview();
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), said);
    QCOMPARE(accessibleDescription(label), said);
    QCOMPARE(accessibleDescription(w.form.Memo2), said);
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), QString("Bytes Enter sends"));
    // Under the box, in the room the box had: the window keeps its size.
    QCOMPARE(w.form.Memo2->geometry().topLeft(), designed.topLeft());
    QVERIFY(label->geometry().top() > w.form.Memo2->geometry().bottom());
    QCOMPARE(label->geometry().left(), designed.left());
    QCOMPARE(label->geometry().bottom(), designed.bottom());

    static const QRegularExpression whole("^\\d+ bytes?(: ([0-9A-F ]+))?$");
    const QRegularExpressionMatch listed = whole.match(said);
    if (!listed.hasMatch())
        return;
    ListedClient c(w, w.port);
    w.choose(c);
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    const std::optional<std::string> expected = text::HexBytes(listed.captured(2));
    QVERIFY(expected);
    // A line of ours after it shows where Enter's bytes end.
    QCOMPARE(net::SendBytes(c.number, "|"), 0);
    const std::string after = *expected + "|" + bytesOf(endBytes(end));
    QCOMPARE(receiveBytesServing(c.fd.get(), after.size()), after);
}

// Live with every key and every choice; hidden, and the box's description
// its own again, with both switches off.
void TestSend::previewFollowsTheBoxAndTheMenu()
{
    Window w;
    const QRect designed = w.form.Memo2->geometry();
    QLabel *label = w.preview();
    QVERIFY(label->isHidden());
    w.form.Memo2->setFocus();
    QTest::keyClicks(w.form.Memo2, "A");
    QVERIFY(label->isHidden());
    w.readAs("escapes");
    QCOMPARE(label->text(), QString("3 bytes: 41 0D 0A"));
    QTest::keyClicks(w.form.Memo2, "\\0");
    QCOMPARE(label->text(), QString("4 bytes: 41 00 0D 0A"));
    QTest::keyClick(w.form.Memo2, Qt::Key_Backspace);
    QCOMPARE(label->text(), QString("Nothing goes: a backslash at the end escapes nothing"));
    QCOMPARE(accessibleDescription(w.form.Memo2), label->text());
    w.endWith("none");
    QTest::keyClick(w.form.Memo2, Qt::Key_Backspace);
    QCOMPARE(label->text(), QString("1 byte: 41"));
    w.menu().escapes->trigger();
    QVERIFY(label->isHidden());
    QCOMPARE(w.form.Memo2->geometry(), designed);
    QCOMPARE(w.form.Memo2->accessibleDescription(), QString());
    QCOMPARE(accessibleDescription(w.form.Memo2), w.form.Memo2->toolTip());  // the key to the box, as before
    w.menu().hexInput->trigger();
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QString("Nothing goes: 'A' at column 1 is half a byte (a byte is two hex digits)"));
    QTest::keyClicks(w.form.Memo2, "a");
    QCOMPARE(label->text(), QString("1 byte: AA"));
    // Enter sends, and the new empty line is previewed.
    ListedClient c(w, w.port);
    w.choose(c);
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(receiveBytesServing(c.fd.get(), 1), std::string("\xAA"));
    QCOMPARE(label->text(), QString("0 bytes"));
}

int main(int argc, char **argv)
{
    // Its settings are the run's own (ownsettings.cpp), under the program's
    // names.
    NameApplication();
    QApplication app(argc, argv);
    TestSend test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_send.moc"
