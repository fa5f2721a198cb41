// The window and the operator's commands, driven as a person would: real
// widgets under the offscreen platform, real clients on 127.0.0.1.

#include "display.h"
#include "displaytesting.h"
#include "fixtures.h"
#include "formwindow.h"
#include "net.h"
#include "nettesting.h"
#include "exceptions.h"
#include "showntext.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/process.h"
#include "startup.h"
#include "suitemain.h"
#include "support/child.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace support;


namespace {

QString lastLine(const LogView *log)
{
    return log->lineCount() == 0 ? QString() : log->lineText(log->lineCount() - 1);
}

// The whole log as shown, lines joined by LF.
QByteArray allText(const LogView *log)
{
    return lines(log).join(QLatin1Char('\n')).toUtf8();
}

using Window = ShownForm;
using Client = ListedClient;

void choose(Window &w, int position)
{
    w.form.ComboBox1->setCurrentIndex(position);
    emit w.form.ComboBox1->activated(position);
}

// Opens the socket list's popup; the operator then clicks an entry or presses a key.
QAbstractItemView *openPopup(Window &w)
{
    w.form.ComboBox1->showPopup();
    QAbstractItemView *view = w.form.ComboBox1->view();
    waitFor([&] { return view->isVisible(); }, 5000);
    return view;
}

void turnWheelOver(QWidget *widget, int notches)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// One step of what the operator does around the socket list, or of what
// clients do meanwhile: "choose N" (from the popup), "popup Escape",
// "click" (into the list's field), "leave" (click into the send box),
// "type T", a key name ("End", "Backspace", "Return", "Escape", "Down":
// pressed where the focus is), "wheel N" (notches over the list),
// "connect N" (a client the server numbers N), "close N" (that client leaves).
void operate(Window &w, std::vector<Client> &clients, const QString &step)
{
    QComboBox *list = w.form.ComboBox1;
    const QString word = step.section(' ', 0, 0);
    const QString argument = step.section(' ', 1);
    const auto clientOf = [&](int number) {
        return std::find_if(clients.begin(), clients.end(), [&](const Client &c) { return c.number == number; });
    };
    if (word == "choose" || word == "popup") {
        QAbstractItemView *view = openPopup(w);
        if (word == "popup") {
            QTest::keyClick(view, Qt::Key(QKeySequence(argument)[0].key()));
        } else {
            const QModelIndex entry = view->model()->index(list->findText(argument), 0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
        }
        QVERIFY(waitFor([&] { return !view->isVisible(); }, 5000));
        // What a window manager does once a popup has gone.
        w.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
    } else if (word == "click") {
        QTest::mouseClick(list->lineEdit(), Qt::LeftButton);
    } else if (word == "leave") {
        QTest::mouseClick(w.form.Memo2->viewport(), Qt::LeftButton);
    } else if (word == "type") {
        QTest::keyClicks(QApplication::focusWidget(), argument);
    } else if (word == "wheel") {
        turnWheelOver(list, argument.toInt());
    } else if (word == "connect") {
        clients.push_back(numberedClient(w, argument.toInt()));
        QCOMPARE(clients.back().number, argument.toInt());
    } else if (word == "close") {
        const auto c = clientOf(argument.toInt());
        QVERIFY(c != clients.end());
        const int before = list->count();
        clients.erase(c);
        QVERIFY(waitFor([&] { return list->count() < before; }));
    } else {
        const QKeySequence key(word);
        QVERIFY2(!key.isEmpty(), qPrintable(step));
        QTest::keyClick(QApplication::focusWidget(), key[0].key());
    }
}

// Makes the send box's last line line `k` of a numbered series, and puts the
// caret at its start: Enter then sends that line and leaves it the last.
void numberLastLine(QPlainTextEdit *box, int k, size_t size)
{
    const QTextBlock last = box->document()->lastBlock();
    QTextCursor cursor(last);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromStdString(numberedLine(k, size)));
    cursor.setPosition(last.position());
    box->setTextCursor(cursor);
}

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT

public:
    static void initMain() { OneHeapForAllThreads(); }  // before the application's threads

private slots:
    void initialState();
    void roadOfOneConnection();
    void enterWithNoSelectionOnlyBreaksTheLine();
    void enterSendsTheLastLine_data();
    void enterSendsTheLastLine();
    void enterWithModifiers_data();
    void enterWithModifiers();
    void longLineIsSentWhole();
    void startTwiceOnOnePort();
    void portTexts_data();
    void portTexts();
    void disconnectWithNoSelection();
    void typingInTheListCompletesAndSelects();
    void digitsTypedTogetherGoToTheList_data();
    void digitsTypedTogetherGoToTheList();
    void listSelectsOnlyWhatTheOperatorChose_data();
    void listSelectsOnlyWhatTheOperatorChose();
    void workersDoNotMoveTheFocus();
    void exceptionText_data();
    void exceptionText();
    void enterNeverWaitsForAClientThatDoesNotRead();
    void disconnectWhileTheQueueIsFull();
    void exitWithClientsConnected_data();
    void exitWithClientsConnected();
    void exceptionFromAHandlerIsShownAndTheWindowGoesOn();
    void startWithNoRoomForTheListenerIsShownAndTheWindowGoesOn();
    void windowHasTheProgramsIcon();
};

void TestWindow::initialState()
{
    Window w;
    QCOMPARE(w.form.windowTitle(), QString("server"));
    QCOMPARE(w.form.size(), QSize(720, 661 + w.form.menus.bar->height()));  // the menu bar above the controls
    QCOMPARE(w.form.Edit1->text(), QString("50001"));
    QCOMPARE(w.form.Button1->text(), QString("待ち受け開始"));
    QCOMPARE(w.form.ComboBox1->count(), 0);
    QCOMPARE(w.form.ComboBox1->currentIndex(), -1);
    QVERIFY(w.form.Memo2->toPlainText().isEmpty());
    QVERIFY(w.form.Memo2->tabChangesFocus());
    QCOMPARE(w.form.Memo2->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    for (LogView *log : {w.form.Memo1, w.form.Memo3}) {
        QCOMPARE(log->lineCount(), 0);
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(log->font().pixelSize(), 15);
        QCOMPARE(log->font().family(), QString("ＭＳ ゴシック"));
    }
    QVERIFY(w.form.Memo1->isReadOnly());
    QVERIFY(!w.form.Memo3->isReadOnly());
    // Tab in the status log is not typed: it moves the focus on.
    w.form.Memo3->setFocus();
    QTest::keyClick(w.form.Memo3, Qt::Key_Tab);
    QCOMPARE(w.form.Memo3->lineCount(), 0);
    QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Button2));
    QVERIFY(!(w.form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.form.Memo1->font().pixelSize(), 15);
    // The received-text log is the window's own (the status log's turn is
    // below, after the operator's note).
    display::AppendLine(RecvMemo, "received");
    QCOMPARE(lines(w.form.Memo1), QStringList{"received"});
    // Tab order, skipping the socket list.
    QCOMPARE(w.form.Button1->nextInFocusChain(), static_cast<QWidget *>(w.form.Memo1));
    QCOMPARE(w.form.ComboBox1->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(w.form.Label5->buddy(), static_cast<QWidget *>(w.form.ComboBox1));
    display::AppendEntry("12");
    QCOMPARE(w.form.ComboBox1->view()->sizeHintForRow(0), 15);  // the list's item height
    display::DeleteEntry(0);
    // The received-text log is named by its label, for a screen reader too.
    QCOMPARE(w.form.Label2->buddy(), static_cast<QWidget *>(w.form.Memo1));
    QCOMPARE(QAccessible::queryAccessibleInterface(w.form.Memo1)->text(QAccessible::Name), w.form.Label2->text());
    QCOMPARE(w.form.Memo1->focusPolicy(), Qt::StrongFocus);

    // Text the operator types into the status log stays; lines come after it.
    QTest::keyClicks(w.form.Memo3, "operator's note");
    display::AppendLine(StatusMemo, "next");
    QCOMPARE(lines(w.form.Memo3), (QStringList{"operator's note", "next"}));
    // It wraps at the box's width, as the received-text log does.
    display::AppendLine(StatusMemo, std::string(300, 'w'));
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(w.form.Memo3)->textInterface();
    int start = -1, end = -1;
    const int last = text->characterCount() - 300;
    const QString firstRow = text->textAtOffset(last, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(firstRow.size(), end - start);
    QVERIFY(firstRow.size() < 300);
}

void TestWindow::roadOfOneConnection()
{
    Window w;
    const int port = w.listen();
    QVERIFY(port != 0);
    QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Memo2));

    Client c(w, port);
    QVERIFY(sendAll(c.fd.get(), "hello\r\n"));
    WAIT_COMPARE(lines(w.form.Memo1), QStringList{QString("%1 : hello").arg(c.number, 4)}, 10000);

    // The operator picks the connection by typing its number, types a line, presses Enter.
    QTest::keyClicks(w.form.ComboBox1->lineEdit(), QString::number(c.number));
    QCOMPARE(w.form.ComboBox1->currentIndex(), 0);
    QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Memo2));
    QTest::keyClicks(w.form.Memo2, "reply");
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(receiveBytes(c.fd.get(), 7), std::string("reply\r\n"));
    QCOMPARE(w.lastStatus(), QString("send to %1 : |reply|").arg(c.number));
    QCOMPARE(w.form.Memo2->toPlainText(), QString("reply\n"));

    const QString closed = QString("connection of socket %1 is closed").arg(c.number);
    QTest::mouseClick(w.form.Button3, Qt::LeftButton);
    QCOMPARE(w.lastStatus(), closed);  // from the command, before the socket goes
    // The command leaves the entry to the connection's thread.
    QCOMPARE(w.form.ComboBox1->count(), 1);
    QCOMPARE(w.form.ComboBox1->itemText(0), QString::number(c.number));
    QVERIFY(seesEnd(c.fd.get()));
    WAIT_COMPARE(w.count(closed), 2, 10000);  // and again from the connection's thread
    WAIT_COMPARE(w.form.ComboBox1->count(), 0, 10000);
    QVERIFY(!lines(w.form.Memo3).contains(QStringLiteral("プログラムにバグがあります。チェックしてください。")));
}

void TestWindow::enterWithNoSelectionOnlyBreaksTheLine()
{
    Window w;
    const int port = w.listen();
    Client c(w, port);
    const int statusLines = int(lines(w.form.Memo3).size());
    QTest::keyClicks(w.form.Memo2, "abc");
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(w.form.Memo2->toPlainText(), QString("abc\n"));
    QCOMPARE(int(lines(w.form.Memo3).size()), statusLines);
    QVERIFY(nothingWaiting(c.fd.get()));
}

void TestWindow::enterSendsTheLastLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");  // -1: at the end
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("after");
    QTest::newRow("one line") << "hello" << -1 << QByteArray("hello\r\n") << "hello\n";
    QTest::newRow("Enter on an earlier line") << "first\nsecond" << 5 << QByteArray("second\r\n") << "first\n\nsecond";
    QTest::newRow("empty last line") << "sent before\n" << -1 << QByteArray("\r\n") << "sent before\n\n";
    QTest::newRow("empty box") << "" << -1 << QByteArray("\r\n") << "\n";
    QTest::newRow("Japanese") << "送信" << -1 << QByteArray("\xE9\x80\x81\xE4\xBF\xA1\r\n") << "送信\n";
    // Only the box's own line breaks separate lines; nothing else is changed.
    QTest::newRow("no-break space") << "a\u00A0b" << -1 << QByteArray("a\xC2\xA0" "b\r\n") << "a\u00A0b\n";
    QTest::newRow("line separator")
        << "one\u2028two" << -1 << QByteArray("one\xE2\x80\xA8two\r\n") << "one\u2028two\n";
}

void TestWindow::enterSendsTheLastLine()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QByteArray, sent);
    QFETCH(QString, after);
    Window w;
    const int port = w.listen();
    Client c(w, port);
    choose(w, 0);
    w.form.Memo2->setPlainText(text);
    QTextCursor cursor = w.form.Memo2->textCursor();
    cursor.setPosition(caret == -1 ? int(text.size()) : caret);
    w.form.Memo2->setTextCursor(cursor);
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(receiveBytes(c.fd.get(), size_t(sent.size())), sent.toStdString());
    // The raw text separates blocks with U+2029, which a block itself never holds.
    QCOMPARE(w.form.Memo2->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), after);
    const QString line = text::ShownText(sent.chopped(2).toStdString());
    QCOMPARE(w.lastStatus(), QString("send to %1 : |%2|").arg(c.number).arg(line));
}

void TestWindow::enterWithModifiers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier);
    QTest::newRow("Meta+Enter") << int(Qt::Key_Return) << int(Qt::MetaModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestWindow::enterWithModifiers()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Window w;
    const int port = w.listen();
    Client c(w, port);
    choose(w, 0);
    QTest::keyClicks(w.form.Memo2, "ping");
    QTest::keyClick(w.form.Memo2, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(receiveBytes(c.fd.get(), 6), std::string("ping\r\n"));
    // An ordinary line break, never a soft one (U+2028), never nothing.
    QCOMPARE(w.form.Memo2->toPlainText(), QString("ping\n"));
    QCOMPARE(w.form.Memo2->document()->blockCount(), 2);
}

void TestWindow::longLineIsSentWhole()
{
    Window w;
    const int port = w.listen();
    Client c(w, port);
    choose(w, 0);
    const QString line(3000, 'w');  // far wider than the box: shown wrapped, sent as one line
    w.form.Memo2->setPlainText(line);
    w.form.Memo2->moveCursor(QTextCursor::End);
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(receiveBytes(c.fd.get(), 3002), line.toStdString() + "\r\n");
}

void TestWindow::startTwiceOnOnePort()
{
    Window w;
    const QString port = QString::number(freePort());
    QVERIFY(w.listen(port) != 0);
    QCOMPARE(w.form.Listening, 1);
    QCOMPARE(w.listen(port), 0);
    const QStringList all = lines(w.form.Memo3);
    QCOMPARE(all.mid(all.size() - 2), (QStringList{"bind error", "Cannot construct server"}));
    Client c(w, port.toInt());  // the first listener goes on
    QVERIFY(c.number != -1);
}

void TestWindow::portTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("listensOn");  // 0: refused
    const int free = freePort();
    QTest::newRow("70000 is 4464") << "70000" << 4464;
    QTest::newRow("blanks before, letters after") << QString(" \t%1x").arg(free) << free;
    QTest::newRow("plus sign") << QString("+%1").arg(free) << free;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("beyond int") << "99999999999" << 0;
}

void TestWindow::portTexts()
{
    QFETCH(QString, text);
    QFETCH(int, listensOn);
    Window w;
    const int port = w.listen(text);
    QCOMPARE(port, listensOn);
    if (listensOn == 0) {
        QCOMPARE(lines(w.form.Memo3), (QStringList{"port number error", "Cannot construct server"}));
        QCOMPARE(w.form.Listening, 0);
    }
}

void TestWindow::disconnectWithNoSelection()
{
    Window w;
    const int port = w.listen();
    Client c(w, port);
    const int statusLines = int(lines(w.form.Memo3).size());
    QTest::mouseClick(w.form.Button3, Qt::LeftButton);
    QCOMPARE(int(lines(w.form.Memo3).size()), statusLines);
    QVERIFY(net::IsConnection(c.number));
}

void TestWindow::typingInTheListCompletesAndSelects()
{
    Window w;
    const int port = w.listen();
    Client first(w, port);
    Client second(w, port);
    QLineEdit *edit = w.form.ComboBox1->lineEdit();
    w.form.Edit1->setFocus();

    const QString a = QString::number(first.number);
    const QString b = QString::number(second.number);
    // The first character completes to the first entry that begins with it
    // and already moves the focus to the send box.
    QTest::keyClicks(edit, b.left(1));
    QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Memo2));
    const int expected = a.startsWith(b.left(1)) ? 0 : 1;
    QCOMPARE(w.form.ComboBox1->currentIndex(), expected);
    QCOMPARE(edit->text(), w.form.ComboBox1->itemText(expected));
    // Typing on replaces the completed part.
    QTest::keyClicks(edit, b.mid(1));
    QCOMPARE(edit->text(), b);
    QCOMPARE(w.form.ComboBox1->currentIndex(), 1);
    // Erasing selects nothing; text that begins no entry selects nothing.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(w.form.ComboBox1->currentIndex(), -1);
    QTest::keyClicks(edit, "x");
    QCOMPARE(w.form.ComboBox1->currentIndex(), -1);
    QCOMPARE(w.form.ComboBox1->count(), 2);  // typing never adds an entry
    // Enter in the send box with nothing selected sends nothing.
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QVERIFY(nothingWaiting(first.fd.get()) && nothingWaiting(second.fd.get()));
}

void TestWindow::digitsTypedTogetherGoToTheList_data()
{
    // Clients numbered 47 and 43 are listed in that order; then keys are
    // typed where the focus is, from the list's field on: "pause" lets more
    // time pass than a number is typed in.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("sendBox");
    QTest::newRow("one digit") << QStringList{"4"} << "47" << "";
    QTest::newRow("4 3") << QStringList{"4", "3"} << "43" << "";
    QTest::newRow("4 7") << QStringList{"4", "7"} << "47" << "";
    QTest::newRow("4 3, then text") << QStringList{"4", "3", "x", "8"} << "43" << "x8";
    QTest::newRow("4, text, 3") << QStringList{"4", "x", "3"} << "47" << "x3";
    QTest::newRow("4, pause, 3") << QStringList{"4", "pause", "3"} << "47" << "3";
}

// The first character typed in the list moves the focus to the send box;
// the digits that follow at once are the rest of the number, not text to
// send.
void TestWindow::digitsTypedTogetherGoToTheList()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, chosen);
    QFETCH(QString, sendBox);
    Window w;
    QApplication::setActiveWindow(&w.form);
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    std::vector<Client> clients;
    for (int n : {47, 43})
        operate(w, clients, QString("connect %1").arg(n));
    QTest::mouseClick(w.form.ComboBox1->lineEdit(), Qt::LeftButton);
    for (const QString &key : keys) {
        if (key == "pause") {
            QElapsedTimer waited;
            waited.start();
            QVERIFY(waitFor([&] { return waited.elapsed() > TForm1::listDigitsMs; }, 5000));
        } else {
            QTest::keyClicks(QApplication::focusWidget(), key);
        }
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.form.Memo2));
    QCOMPARE(w.form.ComboBox1->currentText(), chosen);
    QCOMPARE(w.form.Memo2->toPlainText(), sendBox);
    // Enter sends what the box shows to the number the list shows.
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    for (const Client &c : clients) {
        if (QString::number(c.number) == chosen)
            QCOMPARE(receiveBytes(c.fd.get(), size_t(sendBox.size()) + 2), sendBox.toStdString() + "\r\n");
        else
            QVERIFY2(nothingWaiting(c.fd.get()), qPrintable(QString("sent to %1").arg(c.number)));
    }
}

void TestWindow::listSelectsOnlyWhatTheOperatorChose_data()
{
    // Clients are connected in the order given, each numbered as given by the
    // server; then the steps (see operate()); then Enter in the send box.
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("selected");  // position in the list at the end
    QTest::addColumn<int>("sentTo");    // socket number, 0: nobody

    const QStringList backToAnother{"choose 450", "click", "End", "Backspace"};  // leaves "45", selects nothing
    QTest::newRow("chosen, then Backspace") << QList<int>{450, 45} << backToAnother << -1 << 0;
    QTest::newRow("completed, then Backspace")
        << QList<int>{451, 45} << QStringList{"click", "type 4", "click", "End", "Backspace"} << -1 << 0;
    QTest::newRow("then Return in the field") << QList<int>{450, 45} << backToAnother + QStringList{"click", "Return"}
                                              << -1 << 0;
    QTest::newRow("then Escape in the field") << QList<int>{450, 45} << backToAnother + QStringList{"click", "Escape"}
                                              << -1 << 0;
    QTest::newRow("then the focus leaves by a click")
        << QList<int>{450, 45} << backToAnother + QStringList{"click", "leave"} << -1 << 0;
    QTest::newRow("then the popup, dismissed") << QList<int>{450, 45} << backToAnother + QStringList{"popup Escape"}
                                               << -1 << 0;
    QTest::newRow("then that number connects")
        << QList<int>{450} << backToAnother + QStringList{"connect 45", "click", "leave"} << -1 << 0;
    QTest::newRow("then another entry goes")
        << QList<int>{450, 45, 47} << backToAnother + QStringList{"close 47", "click", "leave"} << -1 << 0;
    QTest::newRow("chosen from the popup") << QList<int>{450, 45} << QStringList{"choose 45"} << 1 << 45;
    QTest::newRow("Down in the field chooses the next")
        << QList<int>{450, 45} << QStringList{"choose 450", "click", "Down"} << 1 << 45;
    QTest::newRow("wheel over the list, nothing chosen") << QList<int>{450, 45} << QStringList{"wheel -1"} << -1 << 0;
    QTest::newRow("wheel over the list, one chosen") << QList<int>{450, 45} << QStringList{"choose 450", "wheel -1"}
                                                     << 0 << 450;
    QTest::newRow("typed entry's connection closes")
        << QList<int>{45, 451} << QStringList{"click", "type 4", "close 45"} << -1 << 0;
    QTest::newRow("an entry before the chosen one goes")
        << QList<int>{47, 450, 45} << QStringList{"choose 45", "close 47", "click", "leave"} << 1 << 45;
}

void TestWindow::listSelectsOnlyWhatTheOperatorChose()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, steps);
    QFETCH(int, selected);
    QFETCH(int, sentTo);
    // The system's name lookup opens files (/etc/hosts, a resolver's
    // socket) on a helper thread, and one that opened a descriptor while a
    // numbered client waited took the number that client was to get.
    net::SetNameLookupForTesting([](const std::string &) { return std::string("localhost"); });
    const auto systemLookup = qScopeGuard([] { net::SetNameLookupForTesting({}); });
    Window w;
    QApplication::setActiveWindow(&w.form);
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    std::vector<Client> clients;
    for (int n : numbers)
        operate(w, clients, QString("connect %1").arg(n));
    for (const QString &step : steps) {
        operate(w, clients, step);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(display::SelectedPosition(), selected);
    w.form.Memo2->setPlainText("to whom?");
    w.form.Memo2->moveCursor(QTextCursor::End);
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    for (const Client &c : clients) {
        if (c.number == sentTo)
            QCOMPARE(receiveBytes(c.fd.get(), 10), std::string("to whom?\r\n"));
        else
            QVERIFY2(nothingWaiting(c.fd.get()), qPrintable(QString("sent to %1").arg(c.number)));
    }
    QCOMPARE(w.lastStatus().startsWith("send to "), sentTo != 0);
}

void TestWindow::workersDoNotMoveTheFocus()
{
    Window w;
    const int port = w.listen();
    w.form.Edit1->setFocus();
    {
        Client c(w, port);
        QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Edit1));
    }
    WAIT_COMPARE(w.form.ComboBox1->count(), 0, 10000);
    QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Edit1));
}

void TestWindow::exceptionText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("letter gets a full stop") << "Thread creation error" << "Thread creation error.";
    QTest::newRow("full stop stays") << "Done." << "Done.";
    QTest::newRow("character before the full stop") << "Stop!" << "Stop!";
    QTest::newRow("Japanese") << "エラー" << "エラー.";
}

void TestWindow::exceptionText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ExceptionText(message), shown);
}

// A client that never reads, and the window's thread presses Enter 1,000
// times to send it a 9,000-byte line: every press is handled at once, the
// lines waiting in the client's queue, while the window shows another
// client's lines and sends to it. When the client reads at last, it gets
// every line whole and in order.
void TestWindow::enterNeverWaitsForAClientThatDoesNotRead()
{
    Window w;
    const int port = w.listen();
    Client sleeper(w, port, 4096);
    Client other(w, port);
    choose(w, 0);
    std::string expected;
    for (int k = 0; k < 1000; ++k) {
        numberLastLine(w.form.Memo2, k, 9000);
        QTest::keyClick(w.form.Memo2, Qt::Key_Return);
        expected += numberedLine(k, 9000) + "\r\n";
        if (k % 100 != 99)
            continue;
        const std::string tick = "tick " + std::to_string(k);
        QVERIFY(sendAll(other.fd.get(), tick + "\n"));
        WAIT_COMPARE(lines(w.form.Memo1).value(w.form.Memo1->lineCount() - 1),
                     QString("%1 : %2").arg(other.number, 4).arg(QString::fromStdString(tick)), 10000);
        choose(w, 1);
        QTest::keyClick(w.form.Memo2, Qt::Key_Return);
        QCOMPARE(receiveBytes(other.fd.get(), 9002), numberedLine(k, 9000) + "\r\n");
        choose(w, 0);
    }
    // The last line but one: the last went to the other client.
    QCOMPARE(lines(w.form.Memo3).value(w.form.Memo3->lineCount() - 2),
             QString("send to %1 : |%2|").arg(sleeper.number).arg(QString::fromStdString(numberedLine(999, 9000))));
    QVERIFY(net::QueuedBytes(sleeper.number) > 0);  // lines were waiting for it all along
    QVERIFY(receiveBytes(sleeper.fd.get(), expected.size(), 60000) == expected);
    QVERIFY(nothingWaiting(other.fd.get()));
}

// A client's queue is full: the next Enter says so and sends nothing; a
// disconnect drops the queue and ends the connection at once.
void TestWindow::disconnectWhileTheQueueIsFull()
{
    Window w;
    const int port = w.listen();
    Client sleeper(w, port, 4096);
    Client other(w, port);
    fillQueue(sleeper.number);
    choose(w, 0);
    w.form.Memo2->setPlainText(QString(9998, 'x'));
    w.form.Memo2->moveCursor(QTextCursor::End);
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    const QStringList all = lines(w.form.Memo3);
    QCOMPARE(all.mid(all.size() - 2), (QStringList{QString("send buffer of socket %1 is full").arg(sleeper.number),
                                                   QString("send to %1 : |%2|").arg(sleeper.number).arg(QString(9998, 'x'))}));

    const QString closed = QString("connection of socket %1 is closed").arg(sleeper.number);
    QTest::mouseClick(w.form.Button3, Qt::LeftButton);
    QCOMPARE(w.lastStatus(), closed);
    QCOMPARE(net::QueuedBytes(sleeper.number), size_t(0));
    QVERIFY(seesEnd(sleeper.fd.get(), 20000));
    WAIT_COMPARE(w.count(closed), 2, 10000);
    WAIT_COMPARE(w.form.ComboBox1->count(), 1, 10000);
    // The other client was never held up.
    choose(w, 0);
    w.form.Memo2->setPlainText("after");
    w.form.Memo2->moveCursor(QTextCursor::End);
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(receiveBytes(other.fd.get(), 7), std::string("after\r\n"));
}

// Run as a child: starts listening on the port given and waits for as many
// clients' lines as told; with "fill", fills the first client's queue until
// a line is refused. Then prints the status log and presses Exit; when the
// window has closed it prints every status line written since the press,
// then "closed".
static int exitChild(int argc, char **argv)
{
    const QString port = QString::fromLocal8Bit(argv[2]);
    const int clients = std::atoi(argv[3]);
    const bool fill = std::strcmp(argv[4], "fill") == 0;
    return RunApplication(argc, argv, [port, clients, fill](TForm1 &form) {
        form.Edit1->setText(port);
        form.Button1->click();
        std::printf("ready\n");
        std::fflush(stdout);
        auto *poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form, [&form, poll, clients, fill] {
            if (form.Memo1->lineCount() < clients || form.ComboBox1->count() < clients)
                return;
            poll->stop();
            if (fill) {
                const int s = form.ComboBox1->itemText(0).toInt();
                const QString full = QString("send buffer of socket %1 is full").arg(s);
                for (int k = 0; lastLine(form.Memo3) != full; ++k)
                    SendLine(s, numberedLine(k, 9998).c_str());
            }
            const qsizetype before = form.Memo3->lineCount();
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, &form, [&form, before] {
                for (qsizetype i = before; i < form.Memo3->lineCount(); ++i)
                    std::printf("%s\n", form.Memo3->lineText(i).toUtf8().constData());
                std::printf("closed\n");
                std::fflush(stdout);
            });
            std::printf("%s\nexiting\n", allText(form.Memo3).constData());
            std::fflush(stdout);
            form.Button2->click();
        });
        poll->start(5);
    });
}

void TestWindow::exitWithClientsConnected_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<int>("receiveBuffer");
    QTest::addColumn<QString>("then");
    QTest::newRow("three clients") << 3 << 0 << "";
    QTest::newRow("a client that never reads, its queue full") << 1 << 4096 << "fill";
}

void TestWindow::exitWithClientsConnected()
{
    QFETCH(int, clients);
    QFETCH(int, receiveBuffer);
    QFETCH(QString, then);
    const int port = freePort();
    Child child = Child::inRole("--exit-child", {std::to_string(port), std::to_string(clients), then.toStdString()});
    QVERIFY(child.started());
    QVERIFY(waitFor([&] { return child.output().contains('\n'); }, 10000));
    QCOMPARE(child.newLines().value(0), QString("ready"));

    std::vector<Fd> connected;
    for (int i = 0; i < clients; ++i) {
        connected.push_back(connectClient(port, nullptr, AF_INET, receiveBuffer));
        QVERIFY(sendAll(connected.back().get(), "line " + std::to_string(i) + "\n"));
    }
    QVERIFY(waitFor([&] { return child.output().contains("exiting\n"); }, 10000));
    // At once, not waiting for its threads.
    QVERIFY(child.waitForEnd(1000));
    QCOMPARE(child.exitCode(), 0);
    const QByteArray out = child.output();
    QVERIFY2(!out.contains("is closed"), out.constData());
    QCOMPARE(out.contains("is full"), then == "fill");
    // Nothing was written after the press: no closed line, nor anything else.
    QCOMPARE(out.mid(out.indexOf("exiting\n")), QByteArray("exiting\nclosed\n"));
    for (const Fd &c : connected)
        QVERIFY(seesEnd(c.get(), 20000));
}

namespace {

// In a child: whenever an error box is up, prints its title, text and
// whether it is critical, closes it, then runs `then`.
void whenErrorBoxShown(TForm1 &form, const std::function<void()> &then)
{
    auto *poll = new QTimer(&form);
    QObject::connect(poll, &QTimer::timeout, &form, [then] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        std::printf("title=%s\ntext=%s\ncritical=%d\n", box->windowTitle().toUtf8().constData(),
                    box->text().toUtf8().constData(), int(box->icon() == QMessageBox::Critical));
        std::fflush(stdout);
        box->accept();
        then();
    });
    poll->start(5);
}

QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

}  // namespace

// Run as a child: a handler throws; the box that shows it is read and
// closed, then Exit is pressed, which only works if the window went on.
static int exceptionChild(int argc, char **argv)
{
    return RunApplication(argc, argv, [](TForm1 &form) {
        QTimer::singleShot(0, &form, [] { throw std::runtime_error("Thread creation error: no room"); });
        whenErrorBoxShown(form, [&form] { QTimer::singleShot(0, form.Button2, &QPushButton::click); });
    });
}

void TestWindow::exceptionFromAHandlerIsShownAndTheWindowGoesOn()
{
    Child child = Child::inRole("--exception-child");
    QVERIFY(child.waitForEnd(20000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.output()), QString("title=%1\ntext=Thread creation error: no room.\ncritical=1\n").arg(programName()));
}

// Run as a child: the start button is pressed when no thread can be made;
// the box that shows the error is read and closed. Then the same port is
// started again, which works only if the failed start gave it back, and the
// status log is printed; then Exit.
static int startFailsChild(int argc, char **argv)
{
    const QString port = QString::fromLocal8Bit(argv[2]);
    return RunApplication(argc, argv, [port](TForm1 &form) {
        form.Edit1->setText(port);
        whenErrorBoxShown(form, [] {});
        // Shown once with room, so that what it draws with is loaded already.
        // The socket layer's own thread is running already: start-up made it.
        ShowException("thread error: Resource temporarily unavailable");
        {
            const NoRoomForThreads noRoom;
            form.Button1->click();
        }
        form.Button1->click();
        std::printf("%s\n", allText(form.Memo3).constData());
        std::fflush(stdout);
        QTimer::singleShot(0, form.Button2, &QPushButton::click);
    });
}

void TestWindow::startWithNoRoomForTheListenerIsShownAndTheWindowGoesOn()
{
#ifdef LINESERVER_SANITIZE_ADDRESS
    QSKIP("needs an address-space limit, which AddressSanitizer cannot run under");
#endif
    Child child = Child::inRole("--start-fails-child", {std::to_string(freePort())});
    QVERIFY2(child.waitForEnd(20000), child.output().constData());
    QCOMPARE(child.exitCode(), 0);
    const QStringList out = QString::fromUtf8(child.output()).split('\n');
    const QStringList box{"title=" + programName(), "text=thread error: Resource temporarily unavailable.",
                          "critical=1"};
    QCOMPARE(out.mid(0, 6), box + box);  // once with room, once when the start found none
    static const QRegularExpression made("^listen socket \\d+ is made\\.$");
    QCOMPARE(out.mid(6).filter(made).size(), 2);
    QVERIFY2(!out.contains("bind error"), child.output().constData());
}

// Run as a child: prints the sizes of the window's icon, then presses Exit.
static int iconChild(int argc, char **argv)
{
    return RunApplication(argc, argv, [](TForm1 &form) {
        QStringList sizes;
        for (const QSize &size : form.windowIcon().availableSizes())
            sizes.append(QString("%1x%2").arg(size.width()).arg(size.height()));
        std::printf("%s\n", qPrintable(sizes.join(' ')));
        std::fflush(stdout);
        QTimer::singleShot(0, form.Button2, &QPushButton::click);
    });
}

// The icon made for the program, which the desktop entry also names, not
// Qt's default: start-up sets it from the program's resources.
void TestWindow::windowHasTheProgramsIcon()
{
    Child child = Child::inRole("--icon-child");
    QVERIFY(child.waitForEnd(20000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.output(), QByteArray("48x48 256x256\n"));
}

const ChildRole roles[] = {
    {"--exit-child", 3, exitChild},
    {"--exception-child", 0, exceptionChild},
    {"--start-fails-child", 1, startFailsChild},
    {"--icon-child", 0, iconChild},
};

int main(int argc, char **argv)
{
    return RunSuite<TestWindow>(argc, argv, roles);
}
#include "tst_window.moc"
