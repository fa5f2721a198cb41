#include "accessevents.h"
#include "targetwidgetstesting.h"

#include "windowthread.h"

#include <QAccessible>

namespace targetwidgets {
namespace {

// The offscreen platform has no screen reader, and QAccessible passes events
// on only to one: a test listens in here instead.
AccessibilityListener listener = nullptr;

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

void ListenToAccessibility(AccessibilityListener l)
{
    listener = l;
}

}  // namespace targetwidgets
