#pragma once
// How a log shows an 8-bit text: decoded from the character set in force
// (a byte that is no character there, or one of a C1 control, shown as
// \xHH), and characters that a text box would take as a line break or that
// have no glyph of their own (C0 controls but TAB, DEL, U+2028, U+2029)
// replaced by their control pictures, so that one text stays one line on
// screen. Any thread.

#include <QString>

#include <string_view>
#include <vector>

namespace text {

// `undecoded`, when given, gets where each byte that does not decode shows
// its \xHH (text::Decoded), for the log to draw them apart from the text.
QString ShownText(std::string_view bytes, std::vector<qsizetype> *undecoded = nullptr);

// How many of `bytes`, from the first, show as the first `column` UTF-16
// units of ShownText(bytes): where a place in the shown text falls in the
// bytes. A place inside a character's units (or a \\xHH) falls after it.
size_t BytesShownBefore(std::string_view bytes, qsizetype column);

}  // namespace text
