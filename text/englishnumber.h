#pragma once
// A count as the window's English texts write it: "1,234,567". Any thread.

#include <QString>

namespace text {

QString EnglishNumber(qint64 n);

}  // namespace text
