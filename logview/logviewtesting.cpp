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

void setMemoryBudget(LogView &view, size_t bytes)
{
    LogViewPrivate::get(&view)->store.setMemoryBudget(bytes);
}

void setDiskReserve(LogView &view, std::uint64_t bytes)
{
    LogViewPrivate::get(&view)->store.setDiskReserve(bytes);
}

void setFileFolder(LogView &view, const QString &folder)
{
    setFileFolders(view, folder.isEmpty() ? QStringList() : QStringList{folder});
}

void setFileFolders(LogView &view, const QStringList &folders)
{
    LogViewPrivate::get(&view)->store.setFileFolders(folders);
}

qsizetype linesOnFile(const LogView &view)
{
    return LogViewPrivate::get(&view)->store.linesOnFile();
}

}  // namespace logview::testing
