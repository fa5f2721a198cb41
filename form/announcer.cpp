/*
 * Speaks queued lines in batches through a one-pixel widget whose accessible name carries the
 * text. A line that comes while the timer rests is spoken at once and starts it; later ones wait
 * until it fires. A firing that finds lines waiting speaks them and starts the timer again, and
 * one that finds none lets it rest.
 */
#include "announcer.h"

#include "accessevents.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <utility>

namespace {

// Orca speaks a notification that shows itself, wherever the focus is.
QAccessibleInterface *notificationFor(const QString &className, QObject *object)
{
    if (className == QLatin1String("Announcer") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;  // QAccessible owns what a factory makes
}

}  // namespace

Announcer::Announcer(QWidget *window) : QWidget(window)
{
    static const bool installed = [] {
        QAccessible::installFactory(notificationFor);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("Announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    spacing_.setSingleShot(true);
    spacing_.setInterval(spacingMs);
    connect(&spacing_, &QTimer::timeout, this, &Announcer::speakPending);
}

void Announcer::say(const QString &line)
{
    if (pending_.size() < linesInFull)
        pending_.append(line);
    else
        ++more_;
    if (!spacing_.isActive())
        speakPending();
}

void Announcer::speakPending()
{
    if (pending_.isEmpty())
        return;
    QStringList said = std::exchange(pending_, {});
    // The count takes the place of the last full line, hence the + 1. With five lines waiting,
    // three are held and more_ is 2: two are spoken, then "3 more lines".
    if (more_ > 0) {
        said.removeLast();
        said.append(tr("%n more lines", nullptr, std::exchange(more_, 0) + 1));
    }
    setAccessibleName(said.join(QLatin1Char('\n')));  // QWidget tells of the new name
    if (targetwidgets::AccessibilityHeard()) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        targetwidgets::TellAccessibility(shown);
    }
    spacing_.start();
}
