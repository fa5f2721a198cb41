/*
 * Sets the targets that log and list operations write to, and opens and closes the hand-over from
 * worker threads.
 */
#include "display.h"

#include "bound.h"
#include "windowthread.h"

namespace display {
namespace internal {

Bound bound;

}  // namespace internal

void Bind(LogTarget *status, LogTarget *received, EntryList *sockets)
{
    internal::bound = {status, received, sockets};
    AttachWindowThread();
}

void BeginClosing()
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    CloseWindowThread();
}

}  // namespace display
