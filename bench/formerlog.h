#pragma once
// The status log's former operation, for the benchmark's references.

#include <string_view>

class QPlainTextEdit;

namespace bench {

// Appends a line to a QPlainTextEdit as the status log took lines before it
// became a LogView: the lines of one round of display operations in one
// edit, the box drawn once a frame. Any thread, as display::AppendLine.
void formerAppend(QPlainTextEdit *log, std::string_view text);

}  // namespace bench
