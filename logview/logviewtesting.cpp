#include "logviewtesting.h"

#include "logview_p.h"

namespace logview::testing {

bool autoScrolling(const LogView &view)
{
    return LogViewPrivate::get(&view)->autoScroll.isActive();
}

}  // namespace logview::testing
