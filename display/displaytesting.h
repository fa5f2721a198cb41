#pragma once
// What the tests read of the display targets beyond the widgets' own API.
// Window's thread.

#include <QStringList>

class QPlainTextEdit;

namespace display {

// The status log's lines as it holds them. Unlike its plain text, this
// tells a log of one empty line from an empty log.
QStringList StatusLines(const QPlainTextEdit *log);

}  // namespace display
