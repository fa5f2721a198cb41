// What the program keeps between runs: the window's size and place, the
// find bar's options, the folders its dialogs start in, the last rules
// file; and View → Reset Settings, which forgets it all. With nothing kept
// the window is as designed.

#include "charset.h"
#include "commandswindow.h"
#include "display.h"
#include "findbar.h"
#include "finder.h"
#include "fixtures.h"
#include "formwindow.h"
#include "hexpane.h"
#include "lineends.h"
#include "lastfolder.h"
#include "net.h"
#include "recording.h"
#include "remembered.h"
#include "replieswindow.h"
#include "replies.h"
#include "sendend.h"
#include "sendtools.h"
#include "startup.h"
#include "support/waitfor.h"
#include "tlsmenu.h"
#include "Unit1.h"
#include "windowfit.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace support;

namespace {

// The main window as start-up makes it: what was kept is put back before
// it shows, and its place is kept once it has closed.
struct Started {
    Started()
    {
        net::Start();
        RestoreRemembered(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    ~Started()
    {
        form.close();
        KeepWindowPlace(form);
        display::BeginClosing();
    }
    FindBar &bar() { return *form.logCommands().finder->bar(); }
    TForm1 form;
};

// The window as the other suites make it, without start-up.
struct Bare {
    Bare() { net::Start(); }
    ~Bare() { display::BeginClosing(); }
    TForm1 form;
};

QSize designedSize()
{
    Bare bare;
    return bare.form.size();
}

// Answers the first file dialog the program opens while it lives (run or
// opened, modal or not) with `path`, or cancels it if `path` is empty; keeps
// where it started: its folder and the file it offered.
struct FileAnswer {
    explicit FileAnswer(const QString &path)
    {
        QObject::connect(&poll, &QTimer::timeout, [this, path] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(window);
                if (!dialog || !dialog->isVisible() || (!started.isEmpty() && dialog != answered))
                    continue;
                const QFileInfo file(path);
                if (started.isEmpty())
                    started = {dialog->directory().absolutePath(), dialog->selectedFiles().value(0)};
                answered = dialog;
                if (path.isEmpty()) {
                    dialog->reject();
                } else {
                    dialog->selectFile(path);
                    // Typed too, as selectFile() leaves the name alone in a
                    // field that has the focus; until it closes.
                    if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
                        name->setText(file.fileName());
                    QMetaObject::invokeMethod(dialog, "accept");  // as its Save or Open button does
                }
            }
        });
        poll.start(5);
    }
    // Whether the dialog has been answered and has closed.
    bool done() const { return !started.isEmpty() && (!answered || !answered->isVisible()); }
    QTimer poll;
    QStringList started;
    QPointer<QFileDialog> answered;
};

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        // Its settings are the run's own (ownsettings.cpp), under the
        // program's names.
        NameApplication();
    }

private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }
    void nothingKeptIsTheDesignedWindow();
    void windowPlaceAndFindOptionsAreKept();
    void resetSettings_data();
    void resetSettings();
    void resetSettingsTurnsEverySwitchOff();
    void dialogsStartInTheLastFolder_data();
    void dialogsStartInTheLastFolder();
    void rulesDialogsStartAtTheLastRulesFile();
    void commandsDialogsStartAtTheLastCommandsFile();
};

void TestSettings::nothingKeptIsTheDesignedWindow()
{
    const QSize designed = designedSize();
    {
        Started s;
        QCOMPARE(s.form.size(), designed);
        QVERIFY(!s.bar().matchCase()->isChecked());
        QVERIFY(!s.bar().regularExpression()->isChecked());
    }
    // Only what the operator changed is kept: the place the desktop chose.
    QCOMPARE(QSettings().allKeys(), QStringList{"window/geometry"});
}

void TestSettings::windowPlaceAndFindOptionsAreKept()
{
    const QRect place(30, 40, 700, 500);  // within the test screen
    {
        Started s;
        s.form.setGeometry(place);
        s.bar().matchCase()->setChecked(true);
    }
    {
        Started s;
        QCOMPARE(s.form.geometry(), place);
        QVERIFY(s.bar().matchCase()->isChecked());
        QVERIFY(!s.bar().regularExpression()->isChecked());
        s.bar().matchCase()->setChecked(false);
        s.bar().regularExpression()->setChecked(true);
    }
    {
        Started s;
        QVERIFY(!s.bar().matchCase()->isChecked());
        QVERIFY(s.bar().regularExpression()->isChecked());
    }
    // A window made without start-up, as the other suites make theirs,
    // starts as designed whatever was kept.
    Bare bare;
    QCOMPARE(bare.form.size(), designedSize());
    QVERIFY(!bare.form.logCommands().finder->bar()->regularExpression()->isChecked());
}

void TestSettings::resetSettings_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes: all forgotten") << true;
    QTest::newRow("no: all kept") << false;
}

// Asks; on yes forgets every setting, and the window shows as designed at
// once; the next start is as the first.
void TestSettings::resetSettings()
{
    QFETCH(bool, yes);
    const QSize designed = designedSize();
    // Larger, as Fit to Window keeps the window no smaller than it may be.
    const QSize changed = designed + QSize(40, 30);
    QTemporaryDir dir;
    QStringList kept;
    {
        Started s;
        QVERIFY(s.form.menus.resetSettings);
        QCOMPARE(s.form.menus.resetSettings->text(), QString("Reset Settin&gs..."));
        QCOMPARE(s.form.menus.view->actions().last(), s.form.menus.resetSettings);
        const Menus &m = s.form.menus;
        m.arrivalTimes->trigger();
        m.askBeforeClosing->trigger();
        m.lineEnds.show->trigger();
        m.lineEnds.atCr->trigger();
        m.hex.rows->trigger();
        m.hex.pane->trigger();
        m.charset.named[2]->trigger();  // EUC-JP
        m.send.endLf->trigger();
        m.send.escapes->trigger();
        m.send.hexInput->trigger();
        s.form.fit->action()->trigger();
        s.form.sendTools->sent("a line sent");
        s.form.sendTools->history().save();  // now, not when its timer comes
        s.bar().matchCase()->setChecked(true);
        s.bar().regularExpression()->setChecked(true);
        RememberFolderOf("save", dir.filePath("saved.txt"));
        s.form.resize(changed);
        kept = QSettings().allKeys();
        QVERIFY(kept.size() >= 14);

        Answering answering(yes ? QMessageBox::Yes : QMessageBox::No);
        s.form.menus.resetSettings->trigger();
        QTRY_COMPARE(answering.asked.size(), 1);
        QVERIFY(answering.asked.first().contains("Forget every setting"));
        if (yes) {
            // The lines sent are no setting.
            QTRY_COMPARE(QSettings().allKeys(), QStringList{"send/history"});
            QVERIFY(!s.form.menus.arrivalTimes->isChecked());
            QVERIFY(!s.form.Memo1->showsArrivalTimes());
            QVERIFY(!s.form.menus.askBeforeClosing->isChecked());
            QVERIFY(!s.bar().matchCase()->isChecked());
            QVERIFY(!s.bar().regularExpression()->isChecked());
            QCOMPARE(s.form.size(), designed);
            QVERIFY(!s.form.menus.lineEnds.show->isChecked());
            QVERIFY(!s.form.Memo1->showsLineEnds());
            QVERIFY(s.form.menus.lineEnds.atLf->isChecked());
            QCOMPARE(net::LineEndsInForce().at, net::LineEnds::At::lf);
            QVERIFY(!s.form.menus.hex.rows->isChecked());
            QVERIFY(!s.form.Memo1->showsHexRows());
            QVERIFY(!s.form.menus.hex.pane->isChecked());
            QVERIFY(!s.form.menus.hex.view->isVisible());
            QVERIFY(s.form.menus.charset.locale->isChecked());
            QCOMPARE(text::CharsetChosen(), std::string());
            QVERIFY(s.form.menus.send.endCrLf->isChecked());
            QCOMPARE(net::SendEndInForce(), net::SendEnd::crlf);
            QVERIFY(!s.form.menus.send.escapes->isChecked());
            QVERIFY(!s.form.menus.send.hexInput->isChecked());
            QVERIFY(!s.form.fit->action()->isChecked());
        } else {
            QCOMPARE(QSettings().allKeys(), kept);
            QVERIFY(s.form.menus.arrivalTimes->isChecked());
            QVERIFY(s.form.menus.hex.view->isVisible());
            QCOMPARE(net::LineEndsInForce().at, net::LineEnds::At::cr);
            QCOMPARE(text::CharsetChosen(), std::string("EUC-JP"));
            QVERIFY(s.form.fit->action()->isChecked());
            QCOMPARE(s.form.size(), changed);
        }
    }
    if (yes) {
        // Not even the window's place at the end of that run.
        QCOMPARE(QSettings().allKeys(), QStringList{"send/history"});
        Started s;
        QCOMPARE(s.form.sendTools->history().lines(), QStringList{"a line sent"});
        QCOMPARE(s.form.size(), designed);
        QVERIFY(!s.form.menus.arrivalTimes->isChecked());
        QVERIFY(!s.bar().matchCase()->isChecked());
        QCOMPARE(LastFolder("save"), QDir::homePath());
    } else {
        Started s;
        QCOMPARE(s.form.size(), changed);
        QVERIFY(s.form.menus.askBeforeClosing->isChecked());
        QVERIFY(s.bar().regularExpression()->isChecked());
        QCOMPARE(LastFolder("save"), dir.path());
    }
}

// Every switch of the menus (a checkable item not one of a group's
// choices) is off at first; Reset Settings turns each that is remembered
// off at once. One added later and not reset shows here by name.
void TestSettings::resetSettingsTurnsEverySwitchOff()
{
    Started s;
    // These ask before they change: the pause, and TLS's certificate.
    const QList<QAction *> asking{s.form.menus.lineEnds.idleFlush, s.form.menus.tls->item()};
    QList<std::pair<QString, QAction *>> switches;
    const std::function<void(const QString &, QMenu *)> walk = [&](const QString &where, QMenu *menu) {
        for (QAction *action : menu->actions()) {
            const QString named = where + " > " + QString(action->text()).remove('&');
            if (action->menu())
                walk(named, action->menu());
            else if (action->isCheckable() && !action->actionGroup() && !asking.contains(action))
                switches << std::pair{named, action};
        }
    };
    for (QAction *menu : s.form.menus.bar->actions())
        walk(QString(menu->text()).remove('&'), menu->menu());
    // Those that keep their choice in the settings: not the filters.
    QList<std::pair<QString, QAction *>> remembered;
    for (const auto &[named, action] : switches) {
        QVERIFY2(!action->isChecked(), qPrintable(named + ": on at first"));
        const qsizetype keys = QSettings().allKeys().size();
        action->trigger();
        if (QSettings().allKeys().size() > keys)
            remembered << std::pair{named, action};
    }
    QVERIFY(remembered.size() >= 7);
    Answering answering(QMessageBox::Yes);
    s.form.menus.resetSettings->trigger();
    QTRY_COMPARE(answering.asked.size(), 1);
    QTRY_VERIFY(QSettings().allKeys().isEmpty());
    for (const auto &[named, action] : remembered)
        QVERIFY2(!action->isChecked(), qPrintable(named + ": still on after Reset Settings (see ForgetSettings)"));
}

void TestSettings::dialogsStartInTheLastFolder_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("File → Record Received Lines...") << "record";
    QTest::newRow("File → Save Received Lines...") << "save";
}

// The first in the home folder; the next where the last one chose, while
// that folder is there.
void TestSettings::dialogsStartInTheLastFolder()
{
    QFETCH(QString, dialog);
    Started s;
    display::AppendLine(RecvMemo, "   5 : a line");
    // Opens the dialog and chooses `file` in it: the folder it started in.
    const auto use = [&](const QString &file) {
        FileAnswer answer(file);
        if (dialog == "record") {
            s.form.menus.record->trigger();
        } else {
            s.form.logCommands().saveReceived->trigger();
            QDialog *options = nullptr;
            if (!waitFor([&] { return (options = s.form.findChild<QDialog *>("saveOptions")) != nullptr; }, 5000))
                return QString("no options asked");
            options->accept();
        }
        waitFor([&] { return answer.done(); }, 10000);
        return answer.started.value(0);
    };
    QTemporaryDir first;
    QTemporaryDir second;
    QCOMPARE(use(first.filePath("lines.txt")), QDir::homePath());
    if (dialog == "record") {
        QTRY_VERIFY(s.form.recording->active());
        s.form.recording->stop();
    } else {
        QTRY_VERIFY(QFile::exists(first.filePath("lines.txt")));
    }
    QCOMPARE(use(second.filePath("lines.txt")), first.path());
    QCOMPARE(LastFolder(dialog), second.path());
    s.form.recording->stop();
    // A folder that has gone is not where a dialog starts.
    QVERIFY(second.remove());
    QCOMPARE(LastFolder(dialog), QDir::homePath());
}

// The Replies window's Load and Save start at the rules file last loaded
// or saved; the file is not loaded before the operator asks.
void TestSettings::rulesDialogsStartAtTheLastRulesFile()
{
    QTemporaryDir dir;
    const QString rules = dir.filePath("answers.rules");
    QFile file(rules);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("equals PING => PONG\n");
    file.close();
    replies::Apply({});
    // `button` pressed in a new Replies window: where its dialog started;
    // `path` is chosen in it (empty: cancelled).
    const auto press = [&](const char *button, const QString &path) {
        RepliesWindow window;
        window.showRulesInForce();
        window.show();
        FileAnswer answer(path);
        window.findChild<QPushButton *>(button)->click();  // runs the dialog
        waitFor([&] { return answer.done(); }, 10000);
        return answer.started;
    };
    QVERIFY(!press("load", rules).isEmpty());
    QCOMPARE(QSettings().value("replies/lastFile").toString(), rules);
    QVERIFY(replies::Current().empty());  // loaded into the table, not in force
    QCOMPARE(press("load", QString()), (QStringList{dir.path(), rules}));
    const QString saved = dir.filePath("saved.rules");
    QCOMPARE(press("save", saved), (QStringList{dir.path(), rules}));
    QVERIFY(QFile::exists(saved));
    QCOMPARE(press("load", QString()), (QStringList{dir.path(), saved}));
    // A new window has its table from the rules in force, not from the file.
    RepliesWindow window;
    window.showRulesInForce();
    QVERIFY(window.tableRules().empty());
}

QTEST_MAIN(TestSettings)
// The Commands window's Load and Save start at the commands file last
// loaded or saved; a new run loads none before the operator asks.
void TestSettings::commandsDialogsStartAtTheLastCommandsFile()
{
    QTemporaryDir dir;
    const QString commands = dir.filePath("greetings.commands");
    QFile file(commands);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello => HELLO\n");
    file.close();
    const QString saved = dir.filePath("saved.commands");
    {
        Started s;
        // `button` pressed in the Commands window: where its dialog started;
        // `path` is chosen in it (empty: cancelled).
        const auto press = [&](const char *button, const QString &path) {
            ShowCommandsWindow(s.form, *s.form.sendTools);
            auto *window = s.form.findChild<CommandsWindow *>("commands");
            FileAnswer answer(path);
            window->findChild<QPushButton *>(button)->click();  // runs the dialog
            waitFor([&] { return answer.done(); }, 10000);
            return answer.started;
        };
        QVERIFY(!press("load", commands).isEmpty());
        QCOMPARE(QSettings().value("commands/lastFile").toString(), commands);
        QCOMPARE(s.form.sendTools->commands().size(), size_t(1));  // asked for, so loaded
        QCOMPARE(press("load", QString()), (QStringList{dir.path(), commands}));
        QCOMPARE(press("save", saved), (QStringList{dir.path(), commands}));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(QSettings().value("commands/lastFile").toString(), saved);
    }
    // The next run has the file to offer, and no command loaded from it.
    Started s;
    QVERIFY(s.form.sendTools->commands().empty());
    QVERIFY(!s.form.sendTools->commandKeys[0]->isVisible());
    // A file that has gone leaves its folder to start in.
    QVERIFY(QFile::remove(saved));
    QCOMPARE(LastFile("commands"), dir.path());
}

#include "tst_settings.moc"
