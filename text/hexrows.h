#pragma once
// Bytes as `hexdump -C` shows them, for the hex pane and the received-text
// log's hex rows: a row for each 16 bytes with its offset (eight hex
// digits), the bytes' values in hex (two groups of eight) and, between
// bars, the bytes that are printable ASCII ('.' for the others). Unlike
// hexdump, a row repeated is written again (as -v does) and no row with the
// end's offset follows. Any thread.

#include <QString>

#include <string_view>

namespace text {

inline constexpr int hexRowBytes = 16;
// A row of 16 bytes, without what is between rows.
inline constexpr int hexRowLength = 78;

// The rows of `bytes`, `between` between two; empty for no bytes.
QString HexRows(std::string_view bytes, QChar between = QLatin1Char('\n'));

// How many of `size` bytes the first `column` units of their HexRows show:
// a place at a byte's value or its character falls before the byte, one in
// its digits or just after them after it, one before a row's values or its
// characters before the row's first byte.
size_t BytesInHexRowsBefore(size_t size, qsizetype column);

// A received line in hex: its tag ("%4d : ", text::LineTag) as it shows,
// then the rows of its other bytes, each on a row of its own (U+2028 before
// each). A line without a tag is rows alone, and an empty text its tag.
QString HexLine(std::string_view line);
// As BytesInHexRowsBefore, for HexLine(line); a place in the tag falls
// before its byte there.
size_t BytesInHexLineBefore(std::string_view line, qsizetype column);

}  // namespace text
