/*
 * Stores which received lines are to be spoken and builds the menu items that change it. The
 * stored value is read as the items are made, to check the right one; from then on the check marks
 * decide whether an appended line goes to the announcer. The last-line action speaks whatever is
 * checked.
 */
#include "spokenlines.h"

#include "accessevents.h"
#include "announcer.h"
#include "exceptions.h"
#include "logview.h"
#include "receivedline.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>

namespace {

const QString key = QStringLiteral("view/speakReceivedLines");

}  // namespace

SpeakLines SpokenLinesChosen()
{
    // The number stored is the enumerator's position (off 0, all 1, chosenSocket 2), so reordering
    // SpeakLines would change what a kept setting means. A stored 7, or text that is no number,
    // reads as off.
    const int which = QSettings().value(key, 0).toInt();
    return which == 1 ? SpeakLines::all : which == 2 ? SpeakLines::chosenSocket : SpeakLines::off;
}

void RememberSpokenLines(SpeakLines which)
{
    QSettings().setValue(key, int(which));
}

SpokenLines AddSpokenLinesMenu(QMenu &view, QWidget &window, LogView &received, Announcer &announcer,
                               std::function<int()> chosenSocket)
{
    SpokenLines spoken;
    spoken.menu = view.addMenu(QObject::tr("S&peak Received Lines"));
    auto *group = new QActionGroup(spoken.menu);  // owned by the menu
    const auto choice = [&](const QString &text, SpeakLines which) {
        QAction *action = spoken.menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(SpokenLinesChosen() == which);
        group->addAction(action);
        // Connected after setChecked(), so restoring the choice writes nothing. A switch toggles
        // two actions, and the one going off is ignored.
        QObject::connect(action, &QAction::toggled, &window, [which](bool on) {
            if (on)
                ShowingExceptions([&] { RememberSpokenLines(which); });
        });
        return action;
    };
    spoken.off = choice(QObject::tr("&Off"), SpeakLines::off);
    spoken.all = choice(QObject::tr("From &All Sockets"), SpeakLines::all);
    spoken.chosen = choice(QObject::tr("From the &Chosen Socket"), SpeakLines::chosenSocket);

    QObject::connect(&received, &LogView::lineAppended, &announcer,
                     [&announcer, &received, chosenSocket, off = spoken.off, all = spoken.all](qsizetype line) {
        // Nobody listening, or nothing to speak: a flood costs nothing more.
        if (off->isChecked() || !targetwidgets::AccessibilityHeard())
            return;
        // With neither off nor all checked, the chosen socket is what remains; it is asked for
        // anew here, so a later choice of socket counts.
        if (all->isChecked() || text::SocketOfLine(received.line(line)) == chosenSocket())
            announcer.say(received.lineText(line));
    });

    spoken.last = view.addAction(QObject::tr("Spea&k Last Received Line"));
    spoken.last->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    spoken.last->setShortcutContext(Qt::WindowShortcut);
    window.addAction(spoken.last);  // the key works with the menu closed
    QObject::connect(spoken.last, &QAction::triggered, &announcer, [&announcer, &received] {
        const qsizetype count = received.lineCount();
        announcer.say(count == 0 ? QObject::tr("No line received") : received.lineText(count - 1));
    });
    return spoken;
}
