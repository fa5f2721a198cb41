/*
 * Builds the menu bar and connects its items to the form's controls, the recording and the
 * remembered choices. MakeMenus makes the bar, has one helper fill each menu, and moves the
 * controls below the bar last, passing one Menus struct of pointers through all the steps.
 * AddLogCommands is a second call, for it places actions made elsewhere around the items already
 * there. Work given to item() runs through ShowingExceptions, so handlers can throw without the
 * exception passing through Qt's event loop.
 */
#include "menus.h"

#include "accessevents.h"
#include "arrivaltimes.h"
#include "viewtimes.h"
#include "closequestion.h"
#include "exceptions.h"
#include "lastfolder.h"
#include "logcommands.h"
#include "logview.h"
#include "menubar.h"
#include "recording.h"
#include "replieswindow.h"
#include "tlsmenu.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>

namespace {

// Edit's items act on the control with the focus, as its own keys do:
// `act` is called with it, whichever kind of text control it is.
template <class Act>
void onFocused(QWidget &window, Act act)
{
    // The window's own record of its focused child. It may be null or another kind of control;
    // then no cast below succeeds and nothing happens.
    QWidget *focused = window.focusWidget();
    // The first cast that succeeds fixes the static type `act` is called with. QPlainTextEdit's
    // copy() and selectAll() are not virtual, so LogView has to be tried first for its own
    // versions to be found.
    if (auto *log = qobject_cast<LogView *>(focused))
        act(log);
    else if (auto *box = qobject_cast<QPlainTextEdit *>(focused))
        act(box);
    else if (auto *field = qobject_cast<QLineEdit *>(focused))
        act(field);
}

// The key is shown in the menu, but the control with the focus keeps
// taking it itself: it knows best what it has to copy.
void showKey(QAction *action, QKeySequence::StandardKey key)
{
    // The shortcut puts the key in the menu; the widget context ties it to the menu the action was
    // added to, so that a key pressed in a text control does not come here.
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
}

// `run` is copied into the connection, so what it captures by reference must live until the action
// or the form is gone. With the form as context, the connection ends when the form does.
template <class Run>
QAction *item(QMenu *menu, const QString &text, QWidget &form, Run run)
{
    QAction *action = menu->addAction(text);
    QObject::connect(action, &QAction::triggered, &form, [run] { ShowingExceptions(run); });
    return action;
}

void addFileMenu(Menus &menus, QWidget &form, Ui::TForm1 &controls, Recording &recording)
{
    menus.file = menus.bar->addMenu(QObject::tr("&File"));
    menus.record = item(menus.file, QObject::tr("&Record Received Lines..."), form, [&form, &recording] {
        // Lines are added to a file that is there: replacing it is not asked.
        const QString path = QFileDialog::getSaveFileName(&form, QObject::tr("Record received lines"),
                                                          LastFolder(QStringLiteral("record")), QString(), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        // An empty path means the dialog was cancelled; a running recording then goes on
        // untouched.
        if (path.isEmpty())
            return;
        // Kept before the start and whatever its result: start() tells a failure in the status log
        // itself.
        RememberFolderOf(QStringLiteral("record"), path);
        recording.start(path);
    });
    menus.stopRecording = item(menus.file, QObject::tr("Sto&p Recording"), form, [&recording] { recording.stop(); });
    // The signal tells only later changes, so the state at the start is set by hand.
    menus.stopRecording->setEnabled(recording.active());
    QObject::connect(&recording, &Recording::activeChanged, menus.stopRecording, &QAction::setEnabled);
    menus.file->addSeparator();
    menus.tls = new TlsChoice(*menus.file, form);
    menus.file->addSeparator();
    menus.askBeforeClosing = menus.file->addAction(QObject::tr("As&k Before Closing with Live Connections"));
    menus.askBeforeClosing->setCheckable(true);
    menus.askBeforeClosing->setChecked(AskBeforeClosingChosen());
    // Connected after setChecked, so that restoring the choice does not write it back. It listens
    // to toggled, not triggered, so a change made by code is remembered as well.
    QObject::connect(menus.askBeforeClosing, &QAction::toggled, &form,
                     [](bool ask) { ShowingExceptions([&] { RememberAskBeforeClosing(ask); }); });
    // Goes through the button, so that both ways out run the same handlers; click() does nothing
    // while the button is disabled.
    menus.exit = item(menus.file, QObject::tr("E&xit"), form, [&controls] { controls.Button2->click(); });
    // The desktops' key for quitting, which not every platform theme names.
    menus.exit->setShortcut(Qt::CTRL | Qt::Key_Q);
}

// `sendToAll` refers to MakeMenus' parameter, which is gone once that returns; the item's handler
// therefore captures it by value. The generic lambdas for copy and select all are compiled once
// for each control type onFocused tries.
void addEditMenu(Menus &menus, QWidget &form, const std::function<void()> &sendToAll)
{
    menus.edit = menus.bar->addMenu(QObject::tr("&Edit"));
    menus.copy = item(menus.edit, QObject::tr("&Copy"), form, [&form] { onFocused(form, [](auto *control) { control->copy(); }); });
    showKey(menus.copy, QKeySequence::Copy);
    menus.selectAll = item(menus.edit, QObject::tr("Select &All"), form, [&form] { onFocused(form, [](auto *control) { control->selectAll(); }); });
    showKey(menus.selectAll, QKeySequence::SelectAll);
    menus.edit->addSeparator();
    // Not a modified Enter: the send box sends on Enter with any modifier.
    menus.sendToAll = item(menus.edit, QObject::tr("Sen&d to All Connections"), form, [sendToAll] { sendToAll(); });
    menus.sendToAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    menus.replies = item(menus.edit, QObject::tr("&Replies..."), form, [&form] { ShowRepliesWindow(&form); });
    menus.send = AddSendMenu(*menus.edit, form);
}

void addViewMenu(Menus &menus, QWidget &form, LogView &received)
{
    menus.view = menus.bar->addMenu(QObject::tr("&View"));
    menus.arrivalTimes = menus.view->addAction(QObject::tr("Arrival &Times"));
    menus.arrivalTimes->setCheckable(true);
    menus.arrivalTimes->setChecked(ArrivalTimesChosen());
    // Applied by hand, since toggled is not connected yet and setChecked leaves it silent when the
    // state stays the same.
    ShowArrivalTimes(received, menus.arrivalTimes->isChecked());
    QObject::connect(menus.arrivalTimes, &QAction::toggled, &form, [&received](bool shown) {
        ShowingExceptions([&] {
            RememberArrivalTimes(shown);
            ShowArrivalTimes(received, shown);
            targetwidgets::TellNews(shown ? QObject::tr("Arrival times shown") : QObject::tr("Arrival times hidden"));
        });
    });
    // Takes the arrival-times action by reference, so that action must have been made by now.
    menus.times = AddViewTimes(*menus.view, form, received, *menus.arrivalTimes);
    menus.lineEnds = AddLineEndsMenu(*menus.view, form, received);
    menus.charset = AddCharsetMenu(*menus.view, form);
}

void addHelpMenu(Menus &menus, QWidget &form)
{
    menus.help = menus.bar->addMenu(QObject::tr("&Help"));
    menus.about = item(menus.help, QObject::tr("&About %1").arg(QApplication::applicationName()), form, [&form] {
        // The Qt that runs it, which may be newer than the one it was built with.
        QMessageBox::about(&form, QObject::tr("About %1").arg(QApplication::applicationName()),
                           QObject::tr("%1 %2\nA TCP server for line-oriented text.\n\nQt %3\n\n"
                                       "Copyright (c) 2027 The lineserver developers\nReleased under the MIT License.")
                               .arg(QApplication::applicationName(), QApplication::applicationVersion(),
                                    QString::fromLatin1(qVersion())));
    });
}

}  // namespace

// The order of the steps matters: each helper needs the bar, and the hex menu needs the View menu
// that addViewMenu makes. The handlers connected in this file capture the form, its controls and
// the recording, not `menus`, so the local struct can be returned by value: its copies point to
// the same objects.
Menus MakeMenus(QWidget &form, Ui::TForm1 &controls, Recording &recording, std::function<void()> sendToAll)
{
    Menus menus;
    menus.bar = MakeMenuBar(form);
    addFileMenu(menus, form, controls, recording);
    addEditMenu(menus, form, sendToAll);
    addViewMenu(menus, form, *controls.Memo1);
    menus.hex = AddHexMenu(*menus.view, form, *controls.Memo1, *controls.Memo2);
    addHelpMenu(menus, form);
    // Last, because the bar's height is taken from its size hint, which depends on the menus in
    // it. With a bar 24 high, a control at y 10 goes to 34 and a form 400 high becomes 424. A
    // placed control missing from this list would stay where it was, out of step with the others.
    PutMenuBarAbove(form, *menus.bar,
                    {controls.Button1, controls.Memo1, controls.Edit1, controls.Memo2, controls.Memo3, controls.Button2,
                     controls.Label1, controls.Label2, controls.Label3, controls.Label4, controls.ComboBox1,
                     controls.Label5, controls.Button3});
    return menus;
}

void AddLogCommands(const Menus &menus, const LogCommands &commands)
{
    // Fetched before anything is inserted: afterwards first() would give the save command. The
    // File menu must already have an item, as MakeMenus leaves it.
    QAction *firstOfFile = menus.file->actions().first();
    menus.file->insertActions(firstOfFile, {commands.saveReceived, commands.saveStatus});
    // Inserted before the same action as the two commands, so it lands between them and it: save
    // received, save status, separator, record.
    menus.file->insertSeparator(firstOfFile);
    menus.edit->addSeparator();
    // The menu shows these very QAction objects and does not own them, so their text, check mark
    // and enabled state are the same wherever else they are offered.
    menus.edit->addActions({commands.find, commands.findNext, commands.findPrevious, commands.clear});
    menus.view->addSeparator();
    menus.view->addActions({commands.onlySocket, commands.onlyMatching, commands.showAll});
    // `finder` is dereferenced, so the commands must come from a finished InstallLogCommands.
    PlaceHexPane(menus.hex, *commands.finder);
}
