#include "logviewtesting.h"

#include "logview_p.h"

namespace logview::testing {

bool autoScrolling(const LogView &view)
{
    return LogViewPrivate::get(&view)->autoScroll.isActive();
}

void afterEachAppend(LogView &view, std::function<void()> step)
{
    LogViewPrivate::get(&view)->afterAppend = std::move(step);
}

LogView::Position caret(const LogView &view)
{
    return LogViewPrivate::get(&view)->caretNow();
}

void listenToAccessibility(void (*listener)(QAccessibleEvent *event))
{
    LogViewPrivate::listener = listener;
}

}  // namespace logview::testing
