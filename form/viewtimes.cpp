/*
 * Builds the menu items for sent lines and line times, and reads and writes their settings. A time
 * picked in the submenu is stored and given to the log; the log's timesChanged signal then checks
 * the matching item, so the marks follow the log rather than the click. Settings are written from
 * triggered, which a click emits and setChecked() does not, so choices made in code leave them
 * alone.
 */
#include "viewtimes.h"

#include "arrivaltimes.h"
#include "exceptions.h"
#include "logview.h"
#include "sentlines.h"

#include <QActionGroup>
#include <QMenu>
#include <QSettings>

namespace {

const QString sentKey = QStringLiteral("view/sentLines");
const QString timesKey = QStringLiteral("view/times");

QAction *actionFor(const ViewTimes &items, text::TimesShown times)
{
    switch (times) {
    case text::TimesShown::arrival:
        return items.arrival;
    case text::TimesShown::sinceBefore:
        return items.sinceBefore;
    case text::TimesShown::sinceSent:
        return items.sinceSent;
    case text::TimesShown::off:
        break;
    }
    return items.off;
}

// Arrival is View → Arrival times' own setting, which stays what its item
// has always kept; the other two times are this key's.
void rememberTimes(text::TimesShown times)
{
    RememberArrivalTimes(times == text::TimesShown::arrival);
    QSettings().setValue(timesKey, QString::fromLatin1(text::TimesName(times)));
}

}  // namespace

text::TimesShown TimesChosen()
{
    // The arrival setting is asked first and wins: with it on, the name under timesKey is not
    // looked at.
    if (ArrivalTimesChosen())
        return text::TimesShown::arrival;
    text::TimesShown times = text::TimesShown::off;
    if (!text::TimesNamed(QSettings().value(timesKey).toString().toStdString(), times) ||
        times == text::TimesShown::arrival)
        return text::TimesShown::off;  // arrival, then turned off in its own item
    return times;
}

bool SentLinesChosen()
{
    return QSettings().value(sentKey, false).toBool();
}

ViewTimes AddViewTimes(QMenu &view, QWidget &form, LogView &received, QAction &arrivalTimes)
{
    ViewTimes items;
    items.received = &received;
    items.sentLines = view.addAction(QObject::tr("Sent &Lines"));
    items.sentLines->setObjectName(QStringLiteral("sentLines"));
    items.sentLines->setCheckable(true);
    // Showing hangs on toggled, so UseSentLines() reaches the log too; storing hangs on triggered,
    // so that call leaves the setting as it was.
    QObject::connect(items.sentLines, &QAction::toggled, &form, [](bool on) { display::ShowSentLines(on); });
    QObject::connect(items.sentLines, &QAction::triggered, &form,
                     [](bool on) { ShowingExceptions([&] { QSettings().setValue(sentKey, on); }); });
    items.sentLines->setChecked(SentLinesChosen());
    // setChecked(false) on an item already unchecked emits nothing, so the remembered choice is
    // also put in force directly.
    display::ShowSentLines(items.sentLines->isChecked());

    items.times = view.addMenu(QObject::tr("T&imes"));
    items.times->setObjectName(QStringLiteral("times"));
    auto *group = new QActionGroup(items.times);  // the menu's
    const auto choice = [&](const QString &label, text::TimesShown times) {
        QAction *action = items.times->addAction(label);
        action->setCheckable(true);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, &form, [times, &received] {
            ShowingExceptions([&] {
                rememberTimes(times);
                received.setTimesShown(times);
            });
        });
        return action;
    };
    items.off = choice(QObject::tr("&Off"), text::TimesShown::off);
    items.arrival = choice(QObject::tr("&Arrival"), text::TimesShown::arrival);
    items.sinceBefore = choice(QObject::tr("Since the Line &Before"), text::TimesShown::sinceBefore);
    items.sinceSent = choice(QObject::tr("Since the Last &Sent Line"), text::TimesShown::sinceSent);
    // The log says what it shows, whichever item chose it: the submenu
    // and View → Arrival times stay in step.
    QObject::connect(&received, &LogView::timesChanged, items.times, [items, &arrivalTimes](text::TimesShown times) {
        // The group is exclusive, so checking this item unchecks the one before it.
        actionFor(items, times)->setChecked(true);
        const bool arrival = times == text::TimesShown::arrival;
        if (arrivalTimes.isChecked() != arrival) {
            const QSignalBlocker quiet(arrivalTimes);  // its own setting is written by whoever chose
            arrivalTimes.setChecked(arrival);
        }
    });
    // Keeps timesKey in step with the other item. Without this, a stored time since the last sent
    // line would come back at the next start after arrival was switched on and off there.
    QObject::connect(&arrivalTimes, &QAction::triggered, &form, [](bool on) {
        ShowingExceptions([&] { QSettings().setValue(timesKey, on ? QStringLiteral("arrival") : QStringLiteral("off")); });
    });
    const text::TimesShown chosen = TimesChosen();
    if (chosen != text::TimesShown::arrival)  // arrival is its item's to put in force
        received.setTimesShown(chosen);
    // Taken from the log's own state, so the submenu has a checked item even if no timesChanged
    // came, as when arrival was skipped above.
    actionFor(items, received.timesShown())->setChecked(true);
    return items;
}

void UseSentLines(const ViewTimes &items, bool shown)
{
    items.sentLines->setChecked(shown);
}

void UseTimes(const ViewTimes &items, text::TimesShown times)
{
    // Through the log, which the items follow; no setting is written.
    items.received->setTimesShown(times);
}
