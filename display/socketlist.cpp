// The socket list's operations. Texts are converted on the caller's thread,
// so that the window's thread does only the list's own work.

#include "display.h"

#include "bound.h"
#include "displaytesting.h"
#include "localtext.h"
#include "showntext.h"
#include "windowthread.h"

namespace display {
namespace {

using internal::bound;

// Checked inside the operation that uses the position, since entries may have gone since the
// caller learnt it. With 3 entries, 0 to 2 pass; -1 and 3 do not.
bool holds(const EntryList *list, int position)
{
    return position >= 0 && position < list->count();
}

}  // namespace

void AppendEntry(std::string_view text)
{
    const QString shown = text::ShownText(text);
    // Capturing by reference works because the call blocks until the operation has run or been
    // dropped.
    RunOnWindowThread([&] {
        if (EntryList *list = bound.sockets)
            list->append(shown);
    });
}

int FindEntry(std::string_view text)
{
    const QString shown = text::ShownText(text);
    // Stays -1 when no list is bound or the operation is dropped at closing, so callers cannot
    // tell that from no match.
    int position = -1;
    RunOnWindowThread([&] {
        if (const EntryList *list = bound.sockets)
            position = list->find(shown);
    });
    return position;
}

void DeleteEntry(int position)
{
    RunOnWindowThread([&] {
        EntryList *list = bound.sockets;
        if (list && holds(list, position))
            list->remove(position);
    });
}

std::string EntryText(int position)
{
    // Stays empty when the position is not held.
    QString shown;
    RunOnWindowThread([&] {
        const EntryList *list = bound.sockets;
        if (list && holds(list, position))
            shown = list->text(position);
    });
    return text::LocalText(shown);
}

int SelectedPosition()
{
    int position = -1;
    RunOnWindowThread([&] {
        if (const EntryList *list = bound.sockets)
            position = list->selected();
    });
    return position;
}

// A position at or past the end clears the selection: with 3 entries, 3 is passed on as -1.
void SetSelectedPosition(int position)
{
    RunOnWindowThread([&] {
        if (EntryList *list = bound.sockets)
            list->select(position < list->count() ? position : -1);
    });
}

// Finds and removes in one operation. With FindEntry and then DeleteEntry, another thread's
// removal could come between and shift the positions, so that the wrong entry went.
int RemoveEntry(std::string_view text)
{
    const QString shown = text::ShownText(text);
    int position = -1;
    RunOnWindowThread([&] {
        EntryList *list = bound.sockets;
        if (!list)
            return;
        position = list->find(shown);
        if (position != -1)
            list->remove(position);
    });
    return position;
}

}  // namespace display
