#pragma once
// The logs as they were before they became LogViews, and the status log's
// former operation, for the benchmark's references.

#include <string_view>

class QPlainTextEdit;
class QWidget;

namespace bench {

// A QPlainTextEdit set up as the log `log` of `window` was (its place, font,
// wrap and scroll bars; no undo history; read-only with `readOnly`) and
// shown in its stead. The window owns it.
QPlainTextEdit *formerLogInPlaceOf(QWidget &window, QWidget *log, bool readOnly);

// Appends a line to a QPlainTextEdit as the status log took lines before it
// became a LogView: the lines of one round of display operations in one
// edit, the box drawn once a frame. Any thread, as display::AppendLine; the
// same call as handOver's to a LogView (windowside.h), so that a scenario
// feeds either log alike.
void handOver(QPlainTextEdit *log, std::string_view text);

}  // namespace bench
