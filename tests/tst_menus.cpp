// The menu bar above the original window's controls: where it puts them,
// its keys beside theirs, and what its items do, with real key events.

#include "display.h"
#include "fixtures.h"
#include "formwindow.h"
#include "recording.h"
#include "startup.h"
#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace support;

namespace {

using Window = ActiveForm;

QList<QWidget *> controls(Ui::TForm1 &ui)
{
    return {ui.Button1, ui.Memo1, ui.Edit1, ui.Memo2, ui.Memo3, ui.Button2, ui.Label1,
            ui.Label2, ui.Label3, ui.Label4, ui.ComboBox1, ui.Label5, ui.Button3};
}

const QString arrivalTimesKey = QStringLiteral("view/arrivalTimes");

}  // namespace

class TestMenus : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        // The settings go to a folder of the tests' own, not the operator's.
        QStandardPaths::setTestModeEnabled(true);
        NameApplication();
    }

private slots:
    void controlsKeepTheirPlacesBelowTheBar();
    void menusOpenWithKeysNoControlUses_data();
    void menusOpenWithKeysNoControlUses();
    void exitClosesTheWindowAsTheButtonDoes();
    void editActsOnTheFocusedControl_data();
    void editActsOnTheFocusedControl();
    void controlsKeepTheirOwnCopyKey();
    void arrivalTimesChoiceIsRemembered();
    void stopRecordingIsOfferedWhileRecording();
};

void TestMenus::controlsKeepTheirPlacesBelowTheBar()
{
    // The form as designed, without the bar.
    QWidget designed;
    Ui::TForm1 plain;
    plain.setupUi(&designed);
    Window w;
    const int height = w.form.menus.bar->height();
    QVERIFY(height > 0);
    QCOMPARE(w.form.menus.bar->geometry(), QRect(0, 0, w.form.width(), height));
    QCOMPARE(w.form.size(), designed.size() + QSize(0, height));
    const QList<QWidget *> before = controls(plain);
    const QList<QWidget *> after = controls(w.form);
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after[i]->geometry(), before[i]->geometry().translated(0, height));

    w.form.resize(900, w.form.height() + 50);
    QCOMPARE(w.form.menus.bar->geometry(), QRect(0, 0, 900, height));
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after[i]->geometry(), before[i]->geometry().translated(0, height));
}

void TestMenus::menusOpenWithKeysNoControlUses_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("key");
    QTest::newRow("File") << "&File" << int(Qt::Key_F);
    QTest::newRow("Edit") << "&Edit" << int(Qt::Key_E);
    QTest::newRow("View") << "&View" << int(Qt::Key_V);
    QTest::newRow("Help") << "&Help" << int(Qt::Key_H);
}

void TestMenus::menusOpenWithKeysNoControlUses()
{
    QFETCH(QString, title);
    QFETCH(int, key);
    Window w;
    QMenu *menu = nullptr;
    for (QAction *action : w.form.menus.bar->actions())
        if (action->text() == title)
            menu = action->menu();
    QVERIFY(menu);
    for (const QShortcut *shortcut : w.form.findChildren<QShortcut *>())
        QVERIFY2(shortcut->key() != QKeySequence::mnemonic(title), qPrintable(shortcut->key().toString()));

    w.form.Memo2->setFocus();
    QTest::keyClick(w.form.Memo2, Qt::Key(key), Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(menu));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // The menu bar keeps no focus of its own; a control's key works on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.form.Edit1));
}

void TestMenus::exitClosesTheWindowAsTheButtonDoes()
{
    Window w;
    QCOMPARE(w.form.menus.exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    w.form.Memo2->setFocus();
    QTest::keyClick(w.form.Memo2, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.form.isVisible());
}

void TestMenus::editActsOnTheFocusedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("received-text log") << "Memo1";
    QTest::newRow("status log") << "Memo3";
    QTest::newRow("send box") << "Memo2";
    QTest::newRow("port field") << "Edit1";
}

void TestMenus::editActsOnTheFocusedControl()
{
    QFETCH(QString, control);
    Window w;
    display::AppendLine(RecvMemo, "received 1");
    display::AppendLine(RecvMemo, "received 2");
    display::AppendLine(StatusMemo, "status");
    w.form.Memo2->setPlainText("typed");
    const QMap<QString, QString> all{
        {"Memo1", "received 1\nreceived 2"}, {"Memo3", "status"}, {"Memo2", "typed"}, {"Edit1", "50001"}};
    QWidget *target = w.form.findChild<QWidget *>(control);
    target->setFocus();
    QApplication::clipboard()->setText("before");
    w.form.menus.selectAll->trigger();
    w.form.menus.copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), all[control]);
}

// The menu shows the standard keys but does not take them from a control.
void TestMenus::controlsKeepTheirOwnCopyKey()
{
    Window w;
    QSignalSpy copied(w.form.menus.copy, &QAction::triggered);
    display::AppendLine(RecvMemo, "received");
    w.form.Memo1->setFocus();
    QApplication::clipboard()->setText("before");
    QTest::keyClick(w.form.Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.form.Memo1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("received"));
    QCOMPARE(copied.size(), 0);
    QCOMPARE(w.form.menus.copy->shortcut(), QKeySequence(QKeySequence::Copy));
}

void TestMenus::arrivalTimesChoiceIsRemembered()
{
    QSettings().remove(arrivalTimesKey);
    {
        Window w;
        QVERIFY(w.form.menus.arrivalTimes->isCheckable());
        QVERIFY(!w.form.menus.arrivalTimes->isChecked());  // off at first
        const qint64 came = QDateTime(QDate(2026, 12, 15), QTime(9, 8, 7, 654)).toMSecsSinceEpoch();
        display::AppendLine(RecvMemo, "   5 : hello", came);
        QCOMPARE(w.form.Memo1->lineText(0), QString("   5 : hello"));
        w.form.menus.arrivalTimes->trigger();
        QVERIFY(w.form.menus.arrivalTimes->isChecked());
        QCOMPARE(w.form.Memo1->lineText(0), QString("09:08:07.654    5 : hello"));
    }
    QCOMPARE(QSettings().value(arrivalTimesKey).toBool(), true);
    {
        Window w;
        QVERIFY(w.form.menus.arrivalTimes->isChecked());
        QVERIFY(w.form.Memo1->showsArrivalTimes());
        w.form.menus.arrivalTimes->trigger();
    }
    Window w;
    QVERIFY(!w.form.menus.arrivalTimes->isChecked());
    QVERIFY(!w.form.Memo1->showsArrivalTimes());
    QSettings().remove(arrivalTimesKey);
}

void TestMenus::stopRecordingIsOfferedWhileRecording()
{
    QTemporaryDir dir;
    Window w;
    QVERIFY(!w.form.menus.stopRecording->isEnabled());
    QVERIFY(w.form.recording->start(dir.filePath("record.txt")));
    QVERIFY(w.form.menus.stopRecording->isEnabled());
    w.form.menus.stopRecording->trigger();
    QVERIFY(!w.form.recording->active());
    QVERIFY(!w.form.menus.stopRecording->isEnabled());
    QCOMPARE(lines(w.form.Memo3).last(), QString("recording stopped"));
}

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
