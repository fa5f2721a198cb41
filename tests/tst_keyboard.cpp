// The window run without a mouse, and what it tells a screen reader: real
// key events on the window, the accessibility interfaces a screen reader
// reads, and real clients on 127.0.0.1.

#include "accessibility.h"
#include "announcer.h"
#include "display.h"
#include "displaytesting.h"
#include "fixtures.h"
#include "formwindow.h"
#include "focusring.h"
#include "net.h"
#include "nettesting.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"
#include "findbar.h"
#include "logcommands.h"
#include "spokenlines.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <sys/socket.h>

#include <functional>


using namespace support;

namespace {

using Window = ActiveForm;

Announcer *announcerOf(const Window &w)
{
    return w.form.findChild<Announcer *>();
}

// Starts listening by keys alone on a free port; returns the port.
int startByKeys(Window &w)
{
    // A return of 0 means that the last status line does not report a listening socket. The
    // QVERIFY macros return without a value and so cannot be used in a function returning int;
    // each caller checks the port itself before connecting clients to it.
    const int port = freePort();
    w.key(Qt::ALT | Qt::Key_P);
    QTest::keyClicks(w.focus(), QString::number(port));  // the field's text is selected: typing replaces it
    w.key(Qt::ALT | Qt::Key_L);
    return w.lastStatus().startsWith("listen socket ") ? port : 0;
}

// What the socket list's popup list offers a screen reader.
QAccessibleTableInterface *accessibleList(QComboBox *combo)
{
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(combo->view());
    return list ? list->tableInterface() : nullptr;
}

// One row number for each selected cell, not for each distinct row. Comparing with QList<int>{2}
// therefore demands exactly one selected cell, in row 2; a leftover selection elsewhere fails the
// comparison.
QList<int> selectedRows(QAccessibleTableInterface *table)
{
    QList<int> rows;
    for (QAccessibleInterface *cell : table->selectedCells())
        rows.append(cell->tableCellInterface()->rowIndex());
    return rows;
}

// A one-line field of the program, shown.
using FieldOf = std::function<QLineEdit *(Window &)>;

}  // namespace

Q_DECLARE_METATYPE(FieldOf)
Q_DECLARE_METATYPE(SpeakLines)

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void shortcutsMoveTheFocus_data();
    void shortcutsMoveTheFocus();
    void returnAndEnterPressTheFocusedButton_data();
    void returnAndEnterPressTheFocusedButton();
    void altSReturnsToTheListAfterEachChoice();
    void wholeRoadByKeysAlone();
    void accessibleChoiceIsWhatEnterSendsTo_data();
    void accessibleChoiceIsWhatEnterSendsTo();
    void statusLinesAreSpokenWithoutMovingTheFocus();
    void aFloodIsSpokenAsOneSummary();
    void socketListTellsOfEntries();
    void focusFrameShowsOnEveryControl_data();
    void focusFrameShowsOnEveryControl();
    void lineEditsAreReadWhole_data();
    void lineEditsAreReadWhole();
    void receivedLinesSpokenAsChosen_data();
    void receivedLinesSpokenAsChosen();
    void lastReceivedLineSpokenByKey();
    void menuItemsSayTheirShortcuts();
    void disconnectWithNothingChosenSaysSo();
    void everyAccessibleWayToChooseIsTheChoice_data();
    void everyAccessibleWayToChooseIsTheChoice();
    void contextMenuByKeyOpensOnAnItem();
};

void TestKeyboard::shortcutsMoveTheFocus_data()
{
    QTest::addColumn<QKeyCombination>("key");
    // The object name that findChild looks up, so it has to match the name set on the control in
    // the form.
    QTest::addColumn<QString>("control");
    QTest::newRow("Alt+P port") << (Qt::ALT | Qt::Key_P) << "Edit1";
    QTest::newRow("Alt+R received") << (Qt::ALT | Qt::Key_R) << "Memo1";
    QTest::newRow("Alt+T send box") << (Qt::ALT | Qt::Key_T) << "Memo2";
    QTest::newRow("Alt+G status") << (Qt::ALT | Qt::Key_G) << "Memo3";
    QTest::newRow("Alt+S socket list") << (Qt::ALT | Qt::Key_S) << "ComboBox1";
}

void TestKeyboard::shortcutsMoveTheFocus()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QString, control);
    Window w;
    auto *target = w.form.findChild<QWidget *>(control);
    // From every other control, the socket list included.
    for (QWidget *from : {static_cast<QWidget *>(w.form.Button1), static_cast<QWidget *>(w.form.Memo1),
                          static_cast<QWidget *>(w.form.Memo2), static_cast<QWidget *>(w.form.Memo3),
                          static_cast<QWidget *>(w.form.ComboBox1), static_cast<QWidget *>(w.form.Edit1)}) {
        from->setFocus();
        // In the socket list the key goes to the inner line edit, where typed text arrives, so the
        // shortcut has to win over the editing field as well. One of the six starting points is
        // the target itself: there the focus must simply stay.
        QTest::keyClick(from == w.form.ComboBox1 ? w.form.ComboBox1->lineEdit() : from, key.key(),
                        key.keyboardModifiers());
        QCOMPARE(w.focus(), target);
    }
    // The key is named where the mouse pointer rests, and the caption is kept.
    QCOMPARE(target->toolTip(), QKeySequence(key).toString(QKeySequence::NativeText));
    // Typing no letter into the text the focus came from.
    QVERIFY(w.form.Memo2->toPlainText().isEmpty());
    QVERIFY(lines(w.form.Memo3).isEmpty());
    QCOMPARE(w.form.Edit1->text(), QString("50001"));
    // Tab still passes the socket list by.
    QCOMPARE(w.form.ComboBox1->focusPolicy(), Qt::ClickFocus);
}

void TestKeyboard::returnAndEnterPressTheFocusedButton_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Space") << Qt::Key_Space;  // as it was
}

void TestKeyboard::returnAndEnterPressTheFocusedButton()
{
    QFETCH(Qt::Key, key);
    Window w;
    w.form.Edit1->setText(QString::number(freePort()));
    w.form.Button1->setFocus();
    QTest::keyClick(w.form.Button1, key);
    QVERIFY(w.lastStatus().startsWith("listen socket "));
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.Memo2));  // where starting leaves it

    // Counted after the start has logged its lines, so the comparison below shows whether the
    // press on Button3 added any.
    const int statusLines = int(lines(w.form.Memo3).size());
    w.form.Button3->setFocus();
    QTest::keyClick(w.form.Button3, key);  // nothing chosen: nothing happens
    QCOMPARE(int(lines(w.form.Memo3).size()), statusLines);

    // Comes last because this button closes the window, and nothing after it could be pressed.
    w.form.Button2->setFocus();
    QTest::keyClick(w.form.Button2, key);
    QVERIFY(!w.form.isVisible());
}

void TestKeyboard::altSReturnsToTheListAfterEachChoice()
{
    Window w;
    const int port = startByKeys(w);
    QVERIFY(port != 0);
    ListedClient a(w, port), b(w, port);
    // A choice sends the focus on to the send box; Alt+S brings it back for the next.
    w.key(Qt::ALT | Qt::Key_S);
    // Nothing is chosen at first, so Down goes from index -1 to 0. Without the Alt+S before each
    // arrow key, the arrow would go to the send box, where the last choice left the focus.
    w.key(Qt::Key_Down);
    QCOMPARE(w.form.ComboBox1->currentIndex(), 0);
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.Memo2));
    w.key(Qt::ALT | Qt::Key_S);
    w.key(Qt::Key_Down);
    QCOMPARE(w.form.ComboBox1->currentIndex(), 1);
    w.key(Qt::ALT | Qt::Key_S);
    w.key(Qt::Key_Up);
    QCOMPARE(w.form.ComboBox1->currentIndex(), 0);
    // Typing chooses too, the number shown replaced: the first key chooses
    // the first entry it begins, and the choice sends the focus on.
    w.key(Qt::ALT | Qt::Key_S);
    QCOMPARE(w.form.ComboBox1->lineEdit()->selectedText(), QString::number(a.number));
    // Taken from b's number, yet the entry expected is the first one beginning with that digit.
    // With the numbers 12 and 13, typing 1 chooses entry 0, which is a's; findText with
    // MatchStartsWith works out the same answer for whatever numbers the system hands out.
    const QString digit = QString::number(b.number).left(1);
    QTest::keyClicks(w.focus(), digit);
    QCOMPARE(w.form.ComboBox1->currentIndex(), w.form.ComboBox1->findText(digit, Qt::MatchStartsWith));
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.Memo2));
}

void TestKeyboard::wholeRoadByKeysAlone()
{
    Window w;
    const int port = startByKeys(w);
    QVERIFY(port != 0);
    ListedClient c(w, port);
    QVERIFY(sendAll(c.fd.get(), "hello\r\n"));
    // The number is padded on the left to four places: socket 12 gives two spaces, then "12 :
    // hello".
    WAIT_COMPARE(lines(w.form.Memo1), QStringList{QString("%1 : hello").arg(c.number, 4)}, 10000);

    w.key(Qt::ALT | Qt::Key_S);
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.ComboBox1));
    w.key(Qt::Key_Down);
    QCOMPARE(w.form.ComboBox1->currentText(), QString::number(c.number));
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.Memo2));
    QTest::keyClicks(w.focus(), "reply");
    w.key(Qt::Key_Return);
    // Seven bytes: the five of "reply" and the line end that sending adds.
    QCOMPARE(receiveBytes(c.fd.get(), 7), std::string("reply\r\n"));
    QCOMPARE(w.lastStatus(), QString("send to %1 : |reply|").arg(c.number));

    w.key(Qt::ALT | Qt::Key_D);
    const QString closed = QString("connection of socket %1 is closed").arg(c.number);
    // Looked for anywhere in the log, so the test does not depend on this being the last line
    // written.
    QVERIFY(lines(w.form.Memo3).contains(closed));
    QVERIFY(seesEnd(c.fd.get()));
    // The entry may leave the list later than the closing line is logged, so this is waited for
    // rather than checked at once.
    WAIT_COMPARE(w.form.ComboBox1->count(), 0, 10000);

    w.key(Qt::ALT | Qt::Key_X);
    QVERIFY(!w.form.isVisible());
}

void TestKeyboard::accessibleChoiceIsWhatEnterSendsTo_data()
{
    QTest::addColumn<bool>("inPopup");
    QTest::addColumn<bool>("byAction");  // the entry's own toggle action, or the list's selectRow
    QTest::newRow("list closed, toggle") << false << true;
    QTest::newRow("list closed, select row") << false << false;
    QTest::newRow("popup, toggle, Return") << true << true;
    QTest::newRow("popup, select row, Return") << true << false;
}

void TestKeyboard::accessibleChoiceIsWhatEnterSendsTo()
{
    QFETCH(bool, inPopup);
    QFETCH(bool, byAction);
    Window w;
    const int port = w.listen();
    ListedClient a(w, port), b(w, port), c(w, port);
    QComboBox *list = w.form.ComboBox1;
    QAccessibleTableInterface *table = accessibleList(list);
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 3);

    // The operator's own choice shows as the list's selection.
    list->setCurrentIndex(0);
    emit list->activated(0);
    QTRY_COMPARE_WITH_TIMEOUT(selectedRows(table), QList<int>{0}, 5000);

    if (inPopup) {
        list->showPopup();
        QVERIFY(waitFor([&] { return list->view()->isVisible(); }, 5000));
    }
    if (byAction) {
        QAccessibleInterface *entry = table->cellAt(2, 0);
        QVERIFY(entry->actionInterface());
        entry->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    } else {
        QVERIFY(table->selectRow(2));
    }
    if (inPopup) {
        QTest::keyClick(list->view(), Qt::Key_Return);
        QVERIFY(waitFor([&] { return !list->view()->isVisible(); }, 5000));
        w.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
    }
    WAIT_COMPARE(list->currentIndex(), 2, 5000);
    QCOMPARE(selectedRows(table), QList<int>{2});
    QCOMPARE(list->currentText(), QString::number(c.number));
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.Memo2));  // as any choice leaves it

    QTest::keyClicks(w.form.Memo2, "to c");
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(receiveBytes(c.fd.get(), 6), std::string("to c\r\n"));
    QCOMPARE(w.lastStatus(), QString("send to %1 : |to c|").arg(c.number));
}

void TestKeyboard::statusLinesAreSpokenWithoutMovingTheFocus()
{
    Window w;
    const Heard heard;
    Announcer *announcer = announcerOf(w);
    QVERIFY(announcer);
    const auto shows = [&] { return Heard::count(QAccessible::ObjectShow, announcer); };
    const int port = startByKeys(w);
    QVERIFY(port != 0);
    WAIT_COMPARE(announcer->spoken(), w.lastStatus(), 5000);
    QCOMPARE(int(shows()), 2);  // the listening socket at once, its port after the spacing
    QCOMPARE(QAccessible::queryAccessibleInterface(announcer)->role(), QAccessible::Notification);
    QCOMPARE(QAccessible::queryAccessibleInterface(announcer)->text(QAccessible::Name), w.lastStatus());

    w.form.Memo3->setFocus();
    ListedClient c(w, port);
    // The three lines of a connection come in one round: spoken together.
    const QString comm = QString("comm socket no=%1").arg(c.number);
    QTRY_VERIFY2_WITH_TIMEOUT(announcer->spoken().endsWith(comm), qPrintable(announcer->spoken()), 5000);
    QVERIFY(announcer->spoken().contains("connection is established from client="));
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.Memo3));

    // The socket chosen is spoken with its label.
    QTest::qWait(Announcer::spacingMs);
    w.form.ComboBox1->setCurrentIndex(0);
    WAIT_COMPARE(announcer->spoken(), w.form.Label5->text() + ' ' + QString::number(c.number), 5000);

    // What the operator types into the log is not spoken again.
    QTest::qWait(Announcer::spacingMs);
    const QString before = announcer->spoken();
    const int showsBefore = int(shows());
    QTest::keyClicks(w.form.Memo3, "x");  // goes after the last line logged
    QTest::qWait(Announcer::spacingMs * 2);
    QCOMPARE(int(shows()), showsBefore);
    QCOMPARE(announcer->spoken(), before);
}

void TestKeyboard::aFloodIsSpokenAsOneSummary()
{
    Window w;
    const Heard heard;
    Announcer *announcer = announcerOf(w);
    display::AppendLine(StatusMemo, "first");
    QTRY_COMPARE_WITH_TIMEOUT(announcer->spoken(), QString("first"), 5000);
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < 100; ++k) {
        display::AppendLine(StatusMemo, QString("line %1").arg(k).toStdString());
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(announcer->spoken().contains("more lines"), 5000);
    const int elapsed = int(clock.elapsed());
    const QStringList said = announcer->spoken().split('\n');
    QCOMPARE(said.size(), Announcer::linesInFull);
    QCOMPARE(said.value(0), QString("line 0"));
    QCOMPARE(said.last(), QString("%1 more lines").arg(100 - Announcer::linesInFull + 1));
    // Spoken once in every interval at most.
    const int shows = int(Heard::count(QAccessible::ObjectShow, announcer));
    QVERIFY2(shows <= 2 + elapsed / Announcer::spacingMs, qPrintable(QString::number(shows)));
}

void TestKeyboard::socketListTellsOfEntries()
{
    Window w;
    const Heard heard;
    QAbstractItemView *view = w.form.ComboBox1->view();
    const auto told = [&](QAccessible::Event type, int child) { return Heard::count(type, view, child) > 0; };
    display::AppendEntry("12");
    display::AppendEntry("13");
    QVERIFY(told(QAccessible::ObjectCreated, 0));
    QVERIFY(told(QAccessible::ObjectCreated, 1));
    QVERIFY(!told(QAccessible::ObjectDestroyed, 0));
    display::DeleteEntry(0);
    QVERIFY(told(QAccessible::ObjectDestroyed, 0));
    QCOMPARE(display::RemoveEntry("13"), 0);
    QCOMPARE(Heard::count(QAccessible::ObjectDestroyed), size_t(2));
}

void TestKeyboard::focusFrameShowsOnEveryControl_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"Button1", "Button2", "Button3", "Edit1", "Memo1", "Memo2", "Memo3", "ComboBox1"})
        QTest::newRow(name) << name;
}

void TestKeyboard::focusFrameShowsOnEveryControl()
{
    QFETCH(QString, control);
    Window w;
    auto *target = w.form.findChild<QWidget *>(control);
    // The control's rectangle grown by the frame's width on each side, so the pictures take in the
    // frame as well as the control. With a width of 2, a control 100 pixels wide would give a
    // picture 104 wide.
    const QRect around = target->geometry().adjusted(-FocusRing::width, -FocusRing::width, FocusRing::width,
                                                      FocusRing::width);
    // The focus must start on some other control, so Memo3 stands in when Memo2 is the one under
    // test.
    QWidget *elsewhere = target == w.form.Memo2 ? static_cast<QWidget *>(w.form.Memo3) : w.form.Memo2;
    elsewhere->setFocus();
    QCOMPARE(w.focus(), elsewhere);
    QApplication::processEvents();
    // Taken first as the reference: a pixel that had the highlight colour before the control got
    // the focus would prove nothing about the frame.
    const QImage without = w.form.grab(around).toImage();
    target->setFocus();
    QCOMPARE(w.focus(), target);
    QApplication::processEvents();
    const QImage with = w.form.grab(around).toImage();
    // The frame in the highlight colour on all four sides, outside the control.
    const QColor highlight = w.form.palette().color(QPalette::Active, QPalette::Highlight);
    const QRect edge = with.rect();
    // The middle of each side, on the outermost row or column of the picture. These pixels lie
    // outside the control itself, so its own border cannot pass for the frame.
    for (const QPoint &p : {QPoint(edge.center().x(), 0), QPoint(edge.center().x(), edge.bottom()),
                            QPoint(0, edge.center().y()), QPoint(edge.right(), edge.center().y())}) {
        QCOMPARE(with.pixelColor(p), highlight);
        QVERIFY(without.pixelColor(p) != highlight);
    }
    // The control keeps its place and size.
    QCOMPARE(target->geometry(), around.adjusted(FocusRing::width, FocusRing::width, -FocusRing::width,
                                                 -FocusRing::width));
}

void TestKeyboard::lineEditsAreReadWhole_data()
{
    QTest::addColumn<FieldOf>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("port") << FieldOf([](Window &w) { return w.form.Edit1; }) << "50741";
    QTest::newRow("find") << FieldOf([](Window &w) {
        w.form.logCommands().find->trigger();
        return w.form.findChild<FindBar *>()->field();
    }) << "error";
    QTest::newRow("socket list") << FieldOf([](Window &w) { return w.form.ComboBox1->lineEdit(); }) << "27";
    QTest::newRow("line to try") << FieldOf([](Window &w) {
        w.form.menus.replies->trigger();
        auto *field = w.form.findChild<QLineEdit *>("tryLine");
        return field && QTest::qWaitForWindowExposed(field->window()) ? field : nullptr;
    }) << "PING";
}

// A screen reader reads a field run by run: the runs cover every
// character, and each character has its place on screen.
void TestKeyboard::lineEditsAreReadWhole()
{
    QFETCH(FieldOf, field);
    QFETCH(QString, text);
    Window w;
    QLineEdit *edit = field(w);
    QVERIFY(edit);
    edit->setText(text);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(iface);
    QAccessibleTextInterface *t = iface->textInterface();
    QVERIFY(t);
    QCOMPARE(t->characterCount(), int(text.size()));
    QCOMPARE(t->text(0, t->characterCount()), text);
    QCOMPARE(iface->text(QAccessible::Value), text);
    for (int at = 0; at <= t->characterCount(); ++at) {
        int start = -1;
        int end = -1;
        t->attributes(at, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(text.size()));
    }
    for (int at = 0; at < t->characterCount(); ++at) {
        const QRect place = t->characterRect(at);
        QVERIFY2(place.width() > 0 && place.height() > 0, qPrintable(QString::number(at)));
        QCOMPARE(t->offsetAtPoint(place.center()), at);
    }
}

void TestKeyboard::receivedLinesSpokenAsChosen_data()
{
    QTest::addColumn<SpeakLines>("choice");
    QTest::addColumn<int>("socket");  // of the line received; socket 7 is chosen
    QTest::addColumn<bool>("spoken");
    QTest::newRow("off") << SpeakLines::off << 7 << false;
    QTest::newRow("all") << SpeakLines::all << 8 << true;
    QTest::newRow("chosen socket, its line") << SpeakLines::chosenSocket << 7 << true;
    QTest::newRow("chosen socket, another's") << SpeakLines::chosenSocket << 8 << false;
}

void TestKeyboard::receivedLinesSpokenAsChosen()
{
    QFETCH(SpeakLines, choice);
    QFETCH(int, socket);
    QFETCH(bool, spoken);
    Window w;
    const Heard heard;
    const SpokenLines &menu = w.form.menus.spokenLines;
    (choice == SpeakLines::off ? menu.off : choice == SpeakLines::all ? menu.all : menu.chosen)->trigger();
    QCOMPARE(SpokenLinesChosen(), choice);
    display::AppendEntry("7");
    display::AppendEntry("8");
    w.list().setCurrentIndex(w.list().findText("7"));
    const QString line = QString("%1 : came in").arg(socket, 4);
    w.form.Memo2->setFocus();
    display::AppendLine(RecvMemo, line.toStdString());
    // Spoken in order: once the status line after it is, it was or never will be.
    display::AppendLine(StatusMemo, "after it");
    Announcer *announcer = announcerOf(w);
    QTRY_VERIFY_WITH_TIMEOUT(Heard::spokenBy(announcer).contains("after it"), 5000);
    QCOMPARE(Heard::spokenBy(announcer).contains(line), spoken);
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.Memo2));
}

// The key speaks the last line received, its socket with it, wherever the
// focus is, and leaves the focus there; the item says the key.
void TestKeyboard::lastReceivedLineSpokenByKey()
{
    Window w;
    const Heard heard;
    QAction *last = w.form.menus.spokenLines.last;
    QVERIFY(w.form.menus.view->actions().contains(last));
    QCOMPARE(last->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    w.form.Edit1->setFocus();
    w.key(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    Announcer *announcer = announcerOf(w);
    QTRY_COMPARE_WITH_TIMEOUT(Heard::spokenBy(announcer).value(0), QString("No line received"), 5000);
    display::AppendLine(RecvMemo, "  12 : first");
    display::AppendLine(RecvMemo, "  13 : the last");
    QTRY_COMPARE_WITH_TIMEOUT(w.form.Memo1->lineCount(), 2, 5000);
    w.key(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    QTRY_COMPARE_WITH_TIMEOUT(Heard::spokenBy(announcer).last(), QString("  13 : the last"), 5000);
    QCOMPARE(w.focus(), static_cast<QWidget *>(w.form.Edit1));
}

void TestKeyboard::everyAccessibleWayToChooseIsTheChoice_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("popup, toggle, closed") << "popup";
    QTest::newRow("popup, toggle, Escape") << "escape";
    QTest::newRow("field's text set") << "text";
}

// Beside the ways above: an entry toggled in the open popup, which then
// closes without Return; the list's field given a listed number. What
// shows as chosen is where Enter sends.
void TestKeyboard::everyAccessibleWayToChooseIsTheChoice()
{
    QFETCH(QString, way);
    Window w;
    const int port = w.listen();
    ListedClient a(w, port), b(w, port), c(w, port);
    QComboBox *list = w.form.ComboBox1;
    QAccessibleTableInterface *table = accessibleList(list);
    QVERIFY(table);
    list->setCurrentIndex(0);
    emit list->activated(0);
    QTRY_COMPARE_WITH_TIMEOUT(selectedRows(table), QList<int>{0}, 5000);

    if (way == "text") {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(list->lineEdit());
        QVERIFY(field && field->editableTextInterface());
        field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(),
                                                    QString::number(c.number));
    } else {
        list->showPopup();
        QVERIFY(waitFor([&] { return list->view()->isVisible(); }, 5000));
        table->cellAt(2, 0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        if (way == "escape")
            QTest::keyClick(list->view(), Qt::Key_Escape);
        else
            list->hidePopup();
        QVERIFY(waitFor([&] { return !list->view()->isVisible(); }, 5000));
        w.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
    }
    WAIT_COMPARE(list->currentIndex(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(selectedRows(table), QList<int>{2}, 5000);
    QCOMPARE(list->currentText(), QString::number(c.number));
    w.form.Memo2->setFocus();
    QTest::keyClicks(w.form.Memo2, "to c");
    QTest::keyClick(w.form.Memo2, Qt::Key_Return);
    QCOMPARE(receiveBytes(c.fd.get(), 6), std::string("to c\r\n"));
}

// Alt+D with no socket chosen does nothing, as the original does, but says so.
void TestKeyboard::disconnectWithNothingChosenSaysSo()
{
    Window w;
    const Heard heard;
    QCOMPARE(w.form.ComboBox1->count(), 0);
    const QString before = w.lastStatus();
    w.key(Qt::ALT | Qt::Key_D);
    QTRY_VERIFY_WITH_TIMEOUT(Heard::spokenBy(announcerOf(w)).contains("No socket chosen to disconnect"), 5000);
    QCOMPARE(w.lastStatus(), before);
}

// An item's key is read with its name, as in a text box's own menu.
void TestKeyboard::menuItemsSayTheirShortcuts()
{
    Window w;
    QMenu *edit = w.form.menus.edit;
    edit->popup(w.form.mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(edit));
    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(menu);
    QStringList names;
    for (int i = 0; i < menu->childCount(); ++i)
        names << menu->child(i)->text(QAccessible::Name);
    edit->close();
    const QString find = QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText);
    QVERIFY2(names.contains("Find...\t" + find), qPrintable(names.join(" | ")));
    QVERIFY2(names.contains("Send to All Connections\t" + QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A).toString(
                                                              QKeySequence::NativeText)),
             qPrintable(names.join(" | ")));
}

// Opened by its key, the log's menu has its first item current: a screen
// reader reads from it.
void TestKeyboard::contextMenuByKeyOpensOnAnItem()
{
    Window w;
    display::AppendLine(RecvMemo, "   7 : a line");
    LogView *log = w.form.Memo1;
    log->setFocus();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), log->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(log, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QVERIFY(menu->activeAction());
    QAction *first = nullptr;
    for (QAction *action : menu->actions())
        if (!first && action->isEnabled() && !action->isSeparator())
            first = action;
    QCOMPARE(menu->activeAction(), first);
    menu->close();
}

// Creates the QApplication and runs the private slots. The moc file is included after it because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
