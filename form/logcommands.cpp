/*
 * Creates the log commands as actions on the window and connects them to the finder, the saver and
 * the clearing of received lines. The same actions are then put into the logs' context menus,
 * which are filled each time one opens. The finder may show another log in place of the received
 * one, so that log gets the received lines' menu as well, while saving and clearing still start
 * from the received log itself.
 */
#include "logcommands.h"

#include "clearreceived.h"
#include "finder.h"
#include "logsaver.h"
#include "logview.h"
#include "menubar.h"
#include "receivedline.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

QAction *command(QWidget &window, const QString &text, QKeySequence::StandardKey key = QKeySequence::UnknownKey)
{
    auto *action = new QAction(text, &window);  // owned by the window
    if (key != QKeySequence::UnknownKey)
        action->setShortcuts(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only while its action belongs to a widget; adding it to the window makes
    // the key work without any menu being opened.
    window.addAction(action);
    return action;
}

}  // namespace

LogCommands InstallLogCommands(QWidget &window, LogView *received, LogView *status,
                               std::function<void(int)> chooseSocket)
{
    LogCommands c;
    c.finder = new Finder(received, chooseSocket, &window);  // owned by the window
    auto *saver = new LogSaver(&window);                     // owned by the window
    Finder *finder = c.finder;

    c.find = command(window, QObject::tr("&Find..."), QKeySequence::Find);
    c.findNext = command(window, QObject::tr("Find &Next"), QKeySequence::FindNext);
    c.findPrevious = command(window, QObject::tr("Find Pre&vious"), QKeySequence::FindPrevious);
    c.onlySocket = command(window, QObject::tr("Only &Socket..."));
    c.onlyMatching = command(window, QObject::tr("Only &Matching Lines"));
    c.onlyMatching->setCheckable(true);
    c.showAll = command(window, QObject::tr("Show &All Lines"));
    c.saveReceived = command(window, QObject::tr("&Save Received Lines..."), QKeySequence::Save);
    c.saveStatus = command(window, QObject::tr("Save Status &Log..."));
    c.clear = command(window, QObject::tr("Cl&ear Received Lines"));

    QObject::connect(c.find, &QAction::triggered, finder, &Finder::open);
    QObject::connect(c.findNext, &QAction::triggered, finder, &Finder::findNext);
    QObject::connect(c.findPrevious, &QAction::triggered, finder, &Finder::findPrevious);
    QObject::connect(c.onlySocket, &QAction::triggered, finder, &Finder::askSocket);
    QObject::connect(c.onlyMatching, &QAction::toggled, finder, &Finder::setOnlyMatching);
    // With the line above this ties item and finder both ways. It does not go round for ever,
    // since setChecked emits toggled only on a change.
    QObject::connect(finder, &Finder::onlyMatchingChanged, c.onlyMatching, &QAction::setChecked);
    QObject::connect(c.showAll, &QAction::triggered, finder, &Finder::showAll);
    // The saver gets the whole received log and the one on view, which are the same log when
    // nothing is narrowed.
    QObject::connect(c.saveReceived, &QAction::triggered, saver, [saver, finder, received] {
        saver->save(received, finder->shown(), QObject::tr("Save received lines"));
    });
    // The status log has no second view to offer, hence the null.
    QObject::connect(c.saveStatus, &QAction::triggered, saver,
                     [saver, status] { saver->save(status, nullptr, QObject::tr("Save status log")); });
    QObject::connect(c.clear, &QAction::triggered, finder,
                     [&window, finder, received] { ClearReceivedLines(window, *finder, received); });

    // The received lines' menu: what may be done with the line under the
    // pointer, then the log's commands.
    const auto receivedMenu = [c, finder, chooseSocket, received](LogView *view) {
        QObject::connect(view, &LogView::contextMenuOpening, finder, [=](QMenu *menu, qsizetype line) {
            menu->addSeparator();
            // The line may lie outside the log, as when the pointer is on no line; that gives -1,
            // as for a line without a socket, and the two socket items are left out.
            const int s = line >= 0 && line < view->lineCount() ? text::SocketOfLine(view->line(line)) : -1;
            if (s != -1) {
                QAction *only = menu->addAction(QObject::tr("Only Socket %1").arg(s));
                QObject::connect(only, &QAction::triggered, finder, [finder, s] { finder->onlySocket(s); });
                QAction *choose = menu->addAction(QObject::tr("Choose Socket %1").arg(s));
                QObject::connect(choose, &QAction::triggered, finder, [chooseSocket, s] { chooseSocket(s); });
            }
            menu->addAction(c.find);
            menu->addAction(c.onlyMatching);
            // Left out only when the menu is the received log's own and that log is on view, as
            // nothing is narrowed then.
            if (view != received || finder->shown() != received)
                menu->addAction(c.showAll);
            menu->addSeparator();
            menu->addAction(c.saveReceived);
            menu->addAction(c.clear);
            // Comes last, so that it finds every item added above.
            NameShortcuts(*menu);
        });
    };
    receivedMenu(received);
    QObject::connect(finder, &Finder::shownChanged, finder, [=](LogView *view) {
        // The received log was connected just above; connecting it again whenever it returns to
        // view would repeat its items.
        if (view != received)
            receivedMenu(view);
    });
    // The finder serves only as the context object here, ending the connection when it is
    // destroyed.
    QObject::connect(status, &LogView::contextMenuOpening, finder, [c](QMenu *menu, qsizetype) {
        menu->addSeparator();
        menu->addAction(c.saveStatus);
    });
    return c;
}
