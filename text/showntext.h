#pragma once
// How a log shows an 8-bit text: decoded from the locale's character set
// (invalid bytes shown as U+FFFD), and characters that a text box would take
// as a line break or that have no glyph of their own (C0 controls but TAB,
// DEL, U+2028, U+2029) replaced by their control pictures, so that one text
// stays one line on screen. Any thread.

#include <QString>

#include <string_view>

namespace text {

QString ShownText(std::string_view bytes);

// How many of `bytes`, from the first, show as the first `column` UTF-16
// units of ShownText(bytes): where a place in the shown text falls in the
// bytes. A place inside a character's units falls after the character.
size_t BytesShownBefore(std::string_view bytes, qsizetype column);

}  // namespace text
