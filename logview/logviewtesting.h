#pragma once
// What tests ask of a log view beyond what the program uses:
// kept out of logview.h on purpose.

#include "logview.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QAccessibleEvent;

namespace logview::testing {

// Whether a drag held past the view's edge still scrolls it on a timer.
bool autoScrolling(const LogView &view);
// Where the caret is.
LogView::Position caret(const LogView &view);
// Hands `listener` every accessibility event the logs send, as a screen
// reader would get it (the offscreen platform has none, and QAccessible
// passes events on only to one); nullptr stops it.
void listenToAccessibility(void (*listener)(QAccessibleEvent *event));

// Runs `step` after every line the view takes (what it throws reaches the
// caller of appendLine); an empty one removes it.
void afterEachAppend(LogView &view, std::function<void()> step);

// The memory the view's store keeps lines in before it writes them to its
// file (LineStore::defaultBudget at first); its chunks are an eighth of it,
// 4 KiB at least.
void setMemoryBudget(LogView &view, size_t bytes);
// What the file's filesystem must keep free (1 GiB at first): more than it
// has makes the disk full.
void setDiskReserve(LogView &view, std::uint64_t bytes);
// Where the view's file is made, before its first write ("": the usual folders).
void setFileFolder(LogView &view, const QString &folder);
// The folders the view's file may be made in, the first with room taken
// (none: the usual folders, the user's cache then the temporary folder).
void setFileFolders(LogView &view, const QStringList &folders);
// How many of the lines kept are in chunks on file.
qsizetype linesOnFile(const LogView &view);

// The ranges of line i, (start, length) in its shown text, that a paint
// draws apart as bytes shown by their value (\xHH), and whether each is
// drawn in a colour of its own.
std::vector<std::pair<int, int>> drawnAsBytes(const LogView &view, qsizetype line, bool *coloured = nullptr);

// Whether a paint draws line i in the colour of a sent line, all of it.
bool drawnAsSent(const LogView &view, qsizetype line);

}  // namespace logview::testing
