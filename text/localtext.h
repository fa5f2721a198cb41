#pragma once
// Texts travel as 8-bit strings in the character set in force (charset.h:
// the locale's unless the operator chose another), as they came off the
// wire; Qt holds UTF-16. These two cross between them. Any thread.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace text {

// The bytes decoded from the character set in force. A byte that is no
// character there (nor the start of one) shows as \xHH, its value in two
// upper-case hex digits, so that nothing is dropped and no two bytes show
// alike; so do the bytes of a C1 control character (U+0080 to U+009F),
// which has no glyph. `undecoded`, when given, gets where each such \xHH
// begins.
QString Decoded(std::string_view bytes, std::vector<qsizetype> *undecoded = nullptr);

// How long a byte that does not decode shows: \xHH.
inline constexpr int undecodedLength = 4;

// The 8-bit text of what a control holds, in the character set in force
// (a character it has no place for becomes the nearest it has, or "?").
std::string LocalText(const QString &text);

}  // namespace text
