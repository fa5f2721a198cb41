// View → Fit to Window: off, the controls stand where the form puts them
// whatever the window's size; on, the two logs and the send box take the
// room the window gives and the other controls keep their order, their Tab
// order and their captions; the find bar, the bytes under the send box and
// the hex pane go with them; the window fits the screen; the choice is
// remembered, and turning it off gives the designed window back.

#include "finder.h"
#include "findbar.h"
#include "formwindow.h"
#include "hexpane.h"
#include "startup.h"
#include "windowfit.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace support;

namespace {

const QString fitKey = QStringLiteral("view/fitToWindow");
const QString tooLarge = QStringLiteral("the window is larger than the screen: View > Fit to Window fits it");

// The form as it is described, below a menu bar `barHeight` high: the
// places the window must show with the option off.
struct Designed {
    explicit Designed(int barHeight)
    {
        Ui::TForm1 plain;
        plain.setupUi(&form);
        for (const QRect &place : placesOf(plain))
            places << place.translated(0, barHeight);
        size = form.size() + QSize(0, barHeight);
    }
    QWidget form;
    QList<QRect> places;
    QSize size;
};

QStringList captionsOf(Ui::TForm1 &ui)
{
    return {ui.Button1->text(), ui.Button2->text(), ui.Button3->text(), ui.Label1->text(), ui.Label2->text(),
            ui.Label3->text(), ui.Label4->text(), ui.Label5->text(), ui.Edit1->text()};
}

// The controls the Tab key goes through, from the start button on.
QList<QWidget *> tabChain(Ui::TForm1 &ui)
{
    QList<QWidget *> chain;
    QWidget *at = ui.Button1;
    for (int i = 0; i < 8; ++i, at = at->nextInFocusChain())
        chain << at;
    return chain;
}

// Every two controls stand to each other as in the design: the one left
// of (or above) the other still is, and apart if they were apart.
void checkSameOrder(const QList<QRect> &designed, const QList<QRect> &now)
{
    for (qsizetype i = 0; i < designed.size(); ++i)
        for (qsizetype j = 0; j < designed.size(); ++j) {
            if (i == j)
                continue;
            const QRect &a = designed[i], &b = designed[j];
            const QRect &na = now[i], &nb = now[j];
            QVERIFY2((a.right() < b.left()) == (na.right() < nb.left()), qPrintable(QString("%1 %2").arg(i).arg(j)));
            QVERIFY2((a.bottom() < b.top()) == (na.bottom() < nb.top()), qPrintable(QString("%1 %2").arg(i).arg(j)));
            QVERIFY2(a.intersects(b) == na.intersects(nb), qPrintable(QString("%1 %2").arg(i).arg(j)));
        }
}

// The window turned on to fit and then made `size` by the operator.
void fitTo(ShownForm &w, QSize size)
{
    w.form.fit->action()->setChecked(true);
    w.form.resize(size);
    QTRY_COMPARE(w.form.size(), size.expandedTo(w.form.minimumSize()));
}

}  // namespace

class TestWindowFit : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void offAtFirstInTheViewMenu();
    void offTheControlsStayWhereTheFormPutsThem();
    void onTheLogsAndTheSendBoxTakeTheRoom_data();
    void onTheLogsAndTheSendBoxTakeTheRoom();
    void onTheWindowFitsTheScreen();
    void offAWindowLargerThanTheScreenSaysSoOnce();
    void whatSharesTheirRoomGoesWithThem_data();
    void whatSharesTheirRoomGoesWithThem();
    void offGivesTheDesignedWindowBack();
    void choiceIsRemembered();
};

void TestWindowFit::cleanup()
{
    for (const char *key : {"view/fitToWindow", "view/hexPane", "send/escapes", "send/hexInput"})
        QSettings().remove(key);
}

void TestWindowFit::offAtFirstInTheViewMenu()
{
    ShownForm w;
    QAction *fit = w.form.fit->action();
    QVERIFY(fit->isCheckable());
    QVERIFY(!fit->isChecked());
    QCOMPARE(fit->text(), QString("&Fit to Window"));
    const QList<QAction *> items = w.form.menus.view->actions();
    QVERIFY(items.contains(fit));
    // Its letter is no other item's in the menu.
    for (QAction *other : items)
        if (other != fit && !other->isSeparator())
            QVERIFY2(!other->text().contains("&F", Qt::CaseInsensitive), qPrintable(other->text()));
}

void TestWindowFit::offTheControlsStayWhereTheFormPutsThem()
{
    ShownForm w;
    const Designed designed(w.form.menus.bar->height());
    QCOMPARE(w.form.size(), designed.size);
    QCOMPARE(placesOf(w.form), designed.places);
    for (QSize size : {designed.size + QSize(300, 200), designed.size - QSize(200, 150)}) {
        w.form.resize(size);
        QTRY_COMPARE(w.form.size(), size);
        QCOMPARE(placesOf(w.form), designed.places);
    }
}

void TestWindowFit::onTheLogsAndTheSendBoxTakeTheRoom_data()
{
    QTest::addColumn<QSize>("by");  // from the designed size
    QTest::newRow("wider and taller") << QSize(300, 200);
    QTest::newRow("wider") << QSize(300, 0);
    QTest::newRow("taller") << QSize(0, 200);
    QTest::newRow("designed") << QSize(0, 0);
    QTest::newRow("narrower and shorter") << QSize(-100, -150);
    QTest::newRow("smaller than it may be") << QSize(-400, -400);
}

void TestWindowFit::onTheLogsAndTheSendBoxTakeTheRoom()
{
    QFETCH(QSize, by);
    ShownForm w;
    const Designed designed(w.form.menus.bar->height());
    const QList<QWidget *> chain = tabChain(w.form);
    const QStringList captions = captionsOf(w.form);
    fitTo(w, designed.size + by);
    const QSize room = w.form.size() - designed.size;  // the window's minimum bounds what it gives
    QVERIFY(room.width() >= -WindowFit::smallerBy.width() && room.height() >= -WindowFit::smallerBy.height());

    const QList<QRect> now = placesOf(w.form);
    checkSameOrder(designed.places, now);
    const QRect window = w.form.rect();
    for (const QRect &place : now)
        QVERIFY(window.contains(place));
    // The margins of the design stay at the window's right and foot.
    const QRect memo1 = w.form.Memo1->geometry(), memo2 = w.form.Memo2->geometry(), memo3 = w.form.Memo3->geometry();
    const int foot = designed.size.height() - designed.places[1].bottom();
    const int side = designed.size.width() - designed.places[4].right();
    QCOMPARE(window.height() - memo1.bottom(), foot);
    QCOMPARE(window.height() - memo2.bottom(), foot);
    QCOMPARE(window.width() - memo3.right(), side);
    QCOMPARE(window.width() - memo2.right(), side);
    // All the growth is theirs: each grows with the window, or shrinks.
    const QSize grown1 = memo1.size() - designed.places[1].size();
    const QSize grown2 = memo2.size() - designed.places[3].size();
    const QSize grown3 = memo3.size() - designed.places[4].size();
    QCOMPARE(grown1.width() + grown3.width(), room.width());
    QCOMPARE(grown2.width(), grown3.width());
    QCOMPARE(grown1.height(), room.height());
    QCOMPARE(grown2.height() + grown3.height(), room.height());
    for (const QSize &grown : {grown1, grown2, grown3}) {
        QCOMPARE(grown.width() > 0, room.width() > 0);
        QCOMPARE(grown.height() > 0, room.height() > 0);
    }
    // The other controls are as large as designed.
    for (int i : {0, 2, 5, 6, 7, 8, 9, 10, 11, 12})
        QCOMPARE(now[i].size(), designed.places[i].size());
    QCOMPARE(tabChain(w.form), chain);
    QCOMPARE(captionsOf(w.form), captions);
}

void TestWindowFit::onTheWindowFitsTheScreen()
{
    ShownForm w;
    const QRect screen = w.form.screen()->availableGeometry();
    const Designed designed(w.form.menus.bar->height());
    // Off, the window is as designed all the same.
    QCOMPARE(screen.size(), QSize(640, 512));
    QVERIFY(designed.size.height() > screen.height());
    QCOMPARE(w.form.size(), designed.size);

    w.form.fit->action()->setChecked(true);
    QTRY_VERIFY(screen.contains(w.form.frameGeometry()));
    const QRect window = w.form.rect();
    for (QWidget *control : controls(w.form))
        QVERIFY(window.contains(control->geometry()));
    checkSameOrder(designed.places, placesOf(w.form));

    // The hex pane's room comes under them; they stay on the screen.
    w.form.menus.hex.pane->setChecked(true);
    QTRY_VERIFY(w.form.menus.hex.view->isVisible());
    for (QWidget *control : controls(w.form))
        QVERIFY(screen.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())));
    QVERIFY(w.form.menus.hex.view->geometry().top() > w.form.Memo2->geometry().bottom());
}

void TestWindowFit::offAWindowLargerThanTheScreenSaysSoOnce()
{
    {
        ShownForm w;
        QCOMPARE(w.count(tooLarge), 1);
        w.form.hide();
        w.form.show();
        QCOMPARE(w.count(tooLarge), 1);
        w.form.fit->action()->setChecked(true);
    }
    // On, the window fits: nothing to say.
    ShownForm w;
    QVERIFY(w.form.fit->action()->isChecked());
    QCOMPARE(w.count(tooLarge), 0);
}

void TestWindowFit::whatSharesTheirRoomGoesWithThem_data()
{
    QTest::addColumn<QString>("shown");
    QTest::newRow("find bar") << "find bar";
    QTest::newRow("bytes under the send box") << "bytes";
    QTest::newRow("hex pane") << "hex pane";
}

void TestWindowFit::whatSharesTheirRoomGoesWithThem()
{
    QFETCH(QString, shown);
    ShownForm w;
    const Designed designed(w.form.menus.bar->height());
    fitTo(w, designed.size + QSize(200, 100));
    if (shown == "find bar")
        w.form.logCommands().finder->open();
    else if (shown == "bytes")
        w.form.menus.send.escapes->setChecked(true);
    else
        w.form.menus.hex.pane->setChecked(true);
    const QSize before = w.form.size();
    const QSize after = before + QSize(60, 80);
    w.form.resize(after);
    QTRY_COMPARE(w.form.size(), after);

    const QRect memo1 = w.form.Memo1->geometry(), memo2 = w.form.Memo2->geometry();
    if (shown == "find bar") {
        const QRect bar = w.form.logCommands().finder->bar()->geometry();
        QCOMPARE(bar.top(), memo1.bottom() + 1);
        QCOMPARE(bar.left(), memo1.left());
        QCOMPARE(bar.width(), memo1.width());
        QCOMPARE(after.height() - bar.bottom(), designed.size.height() - designed.places[1].bottom());
    } else if (shown == "bytes") {
        auto *label = w.form.findChild<QLabel *>("sendPreview");
        QVERIFY(label && label->isVisible());
        QVERIFY(label->geometry().top() > memo2.bottom());
        QCOMPARE(label->geometry().left(), memo2.left());
        QCOMPARE(label->geometry().width(), memo2.width());
        QCOMPARE(after.height() - label->geometry().bottom(), designed.size.height() - designed.places[3].bottom());
    } else {
        const QRect pane = w.form.menus.hex.view->geometry();
        QVERIFY(pane.top() > std::max(memo1.bottom(), memo2.bottom()));
        QCOMPARE(pane.left(), memo1.left());
        QCOMPARE(pane.right(), memo2.right());
        QVERIFY(w.form.rect().contains(pane));
        // The pane keeps the design's foot; the log grew with the window
        // but for the pane's room.
        QCOMPARE(after.height() - pane.bottom(), designed.size.height() - designed.places[1].bottom());
        QCOMPARE(memo1.height(), designed.places[1].height() + after.height() - designed.size.height() -
                                     (pane.bottom() - memo1.bottom()));
    }
    checkSameOrder(designed.places, placesOf(w.form));
}

void TestWindowFit::offGivesTheDesignedWindowBack()
{
    ShownForm w;
    const Designed designed(w.form.menus.bar->height());
    // With the hex pane too, which the window grows for.
    w.form.menus.hex.pane->setChecked(true);
    const QSize withPane = w.form.size();
    const QRect pane = w.form.menus.hex.view->geometry();
    fitTo(w, withPane + QSize(150, 120));
    QVERIFY(w.form.menus.hex.view->geometry() != pane);

    w.form.fit->action()->setChecked(false);
    QTRY_COMPARE(w.form.size(), withPane);
    QCOMPARE(placesOf(w.form), designed.places);
    QCOMPARE(w.form.menus.hex.view->geometry(), pane);
    QCOMPARE(w.form.minimumSize(), QSize(0, 0));
    // And it is fixed again: the window grows, the controls stay.
    w.form.resize(withPane + QSize(100, 100));
    QTRY_COMPARE(w.form.size(), withPane + QSize(100, 100));
    QCOMPARE(placesOf(w.form), designed.places);
}

void TestWindowFit::choiceIsRemembered()
{
    {
        ShownForm w;
        w.form.fit->action()->trigger();
    }
    QCOMPARE(QSettings().value(fitKey).toBool(), true);
    {
        ShownForm w;
        QVERIFY(w.form.fit->action()->isChecked());
        const Designed designed(w.form.menus.bar->height());
        QTRY_VERIFY(w.form.screen()->availableGeometry().contains(w.form.frameGeometry()));
        const QSize size = designed.size + QSize(100, 0);
        w.form.resize(size);
        QTRY_COMPARE(w.form.size(), size);
        QCOMPARE(w.form.Memo1->width(), designed.places[1].width() + 100 * designed.places[1].width() /
                                                                        (designed.places[1].width() + designed.places[4].width()));
        w.form.fit->action()->trigger();
    }
    QCOMPARE(QSettings().value(fitKey).toBool(), false);
    ShownForm w;
    QVERIFY(!w.form.fit->action()->isChecked());
    QCOMPARE(placesOf(w.form), Designed(w.form.menus.bar->height()).places);
}

// The suite's screen is 1280x1024 at twice the scale, where the designed
// window (720x661 and the menu bar) is larger than the screen's 640x512.
int main(int argc, char **argv)
{
    QTemporaryDir folder;
    const QString config = folder.filePath("screen.json");
    QFile file(config);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "twice", "x": 0, "y": 0, "width": 1280, "height": 1024,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        qFatal("no screen for the suite: %s", qPrintable(file.errorString()));
    file.close();
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    NameApplication();
    QApplication app(argc, argv);
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
