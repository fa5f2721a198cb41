#include "accessevents.h"
#include "targetwidgetstesting.h"

#include "windowthread.h"

#include <QAccessible>
#include <QPointer>
#include <QString>

namespace targetwidgets {
namespace {

// The offscreen platform has no screen reader, and QAccessible passes events
// on only to one: a test listens in here instead.
AccessibilityListener listener = nullptr;

struct NewsHearer {
    QPointer<QObject> owner;
    std::function<void(const QString &)> speak;
};

NewsHearer &newsHearer()
{
    static NewsHearer hearer;
    return hearer;
}

}  // namespace

bool AccessibilityHeard()
{
    return listener || QAccessible::isActive();
}

void TellAccessibility(QAccessibleEvent &event)
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    if (listener)
        listener(&event);
    QAccessible::updateAccessibility(&event);
}

void TellNews(const QString &news)
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    const NewsHearer &hearer = newsHearer();
    if (hearer.owner && hearer.speak && !news.isEmpty())
        hearer.speak(news);
}

void HearNews(QObject *owner, std::function<void(const QString &)> speak)
{
    newsHearer() = {owner, std::move(speak)};
}

void ListenToAccessibility(AccessibilityListener l)
{
    listener = l;
}

}  // namespace targetwidgets
