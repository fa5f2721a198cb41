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

}  // namespace text
