/*
 * Records accessibility events into one static list that the tests then query. Making a recorder
 * empties the list and installs the same listener for the logs and for the window; each event is
 * copied into a plain record as it arrives, so queries never touch the event itself, and the
 * counts and searches simply scan those records.
 */
#include "accessibility.h"

#include "logviewtesting.h"
#include "targetwidgetstesting.h"

#include <algorithm>

namespace support {

namespace {

// The logs and the window each tell a listener of their own; both are this one.
void record(QAccessibleEvent *event)
{
    Heard::Event heard{event->type(), event->object(), event->child(), -1, -1, -1, {}};
    QAccessibleInterface *iface = event->object() ? nullptr : event->accessibleInterface();
    // An event about an interface without a QObject, such as a list's cell, carries no object; its
    // parent's object and its index there identify it instead. Without a parent the object stays
    // null.
    if (QAccessibleInterface *parent = iface ? iface->parent() : nullptr) {
        heard.object = parent->object();
        heard.child = parent->indexOfChild(iface);
    }
    if (event->type() == QAccessible::TextSelectionChanged) {
        const auto *selected = static_cast<QAccessibleTextSelectionEvent *>(event);
        heard.caret = selected->cursorPosition();
        heard.start = selected->selectionStart();
        heard.end = selected->selectionEnd();
    } else if (event->type() == QAccessible::TextCaretMoved) {
        heard.caret = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
    }
    if (event->type() == QAccessible::ObjectShow) {
        // Read while the event is being handled, since the name may have changed by the time a
        // test looks.
        if (QAccessibleInterface *shown = event->accessibleInterface())
            heard.name = shown->text(QAccessible::Name);
    }
    Heard::events().push_back(heard);
}

template <class Match>
size_t countOf(Match match)
{
    return size_t(std::count_if(Heard::events().begin(), Heard::events().end(), match));
}

}  // namespace

Heard::Heard()
{
    // The list outlives each recorder, so it is emptied before listening starts; what was heard
    // stays readable until the next recorder is made.
    events().clear();
    logview::testing::listenToAccessibility(record);
    targetwidgets::ListenToAccessibility(record);
}

Heard::~Heard()
{
    logview::testing::listenToAccessibility(nullptr);
    targetwidgets::ListenToAccessibility(nullptr);
}

std::vector<Heard::Event> &Heard::events()
{
    static std::vector<Event> heard;
    return heard;
}

size_t Heard::count(QAccessible::Event type)
{
    return countOf([&](const Event &e) { return e.type == type; });
}

size_t Heard::count(QAccessible::Event type, const QObject *object)
{
    return countOf([&](const Event &e) { return e.type == type && e.object == object; });
}

size_t Heard::count(QAccessible::Event type, const QObject *object, int child)
{
    return countOf([&](const Event &e) { return e.type == type && e.object == object && e.child == child; });
}

QStringList Heard::spokenBy(const QObject *announcer)
{
    QStringList lines;
    // A name of two lines, "a\nb", adds two entries, so the result may be longer than the number
    // of events.
    for (const Event &e : events())
        if (e.type == QAccessible::ObjectShow && e.object == announcer)
            lines += e.name.split(QLatin1Char('\n'));
    return lines;
}

std::optional<Heard::Event> Heard::last(QAccessible::Event type)
{
    const auto &all = events();
    const auto found = std::find_if(all.rbegin(), all.rend(), [&](const Event &e) { return e.type == type; });
    return found == all.rend() ? std::nullopt : std::optional<Event>(*found);
}

}  // namespace support
