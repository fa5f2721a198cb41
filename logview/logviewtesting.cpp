/*
 * Reaches through LogViewPrivate::get into one view's private state, to read it or to set its
 * hooks and its store's limits. The accessibility listener alone is static, shared by all views.
 * The drawing queries judge a line by its format ranges, without painting it.
 */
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
    // One slot for the whole process: a second listener replaces the first.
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
    // An empty name becomes an empty list, not a list holding one empty name.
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

std::vector<std::pair<int, int>> drawnAsBytes(const LogView &view, qsizetype line, bool *coloured)
{
    const LogViewPrivate *d = LogViewPrivate::get(&view);
    std::vector<std::pair<int, int>> out;
    // Starts true and is only ever lowered, so a line with no such ranges also reports true: look
    // at the returned list first.
    if (coloured)
        *coloured = true;
    for (const QTextLayout::FormatRange &range : d->formatsOf(line, d->layoutOf(line))) {
        if (!LineLayouts::marksUndecoded(range.format))
            continue;
        out.emplace_back(range.start, range.length);
        if (coloured)
            *coloured = *coloured && range.format.foreground() != view.palette().brush(QPalette::Text) &&
                        range.format.background().style() != Qt::NoBrush;
    }
    return out;
}

bool drawnAsSent(const LogView &view, qsizetype line)
{
    const LogViewPrivate *d = LogViewPrivate::get(&view);
    const QTextLayout &laid = d->layoutOf(line);
    for (const QTextLayout::FormatRange &range : d->formatsOf(line, laid))
        if (range.start == 0 && range.length == laid.text().size() &&
            range.format.foreground() == view.palette().brush(QPalette::Link))
            return true;
    return false;
}

}  // namespace logview::testing
