#pragma once
// How a received line shows its end when the operator asks to see line
// ends: a small mark after its text, and its trailing blanks made visible,
// each blank by one character so that every place in the text stays where
// it was. Any thread.

#include "receivedline.h"

#include <QString>

namespace text {

// The mark: the control pictures of the bytes that ended it (␊, ␍␊, ␍), ¤
// for the operator's delimiter, ✂ for a piece cut at 999 bytes, ∅ for a line
// that never got its end; empty for LineEnd::none.
QString LineEndMark(LineEnd end);

// Trailing spaces become ␣ (U+2423) and trailing tabs ⇥ (U+21E5).
void ShowTrailingBlanks(QString &shown);

}  // namespace text
