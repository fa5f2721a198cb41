#pragma once
// Texts travel as 8-bit strings in the locale's character set, as they came
// off the wire; Qt holds UTF-16. These two cross between them. Any thread.

#include <QString>

#include <string>
#include <string_view>

namespace text {

// The bytes decoded from the locale's character set; a byte that is no
// character there shows as U+FFFD, so nothing is ever dropped silently.
QString Decoded(std::string_view bytes);

// The 8-bit text of what a control holds, in the locale's character set
// (a character it has no place for becomes the nearest it has, or "?").
std::string LocalText(const QString &text);

// Whether the locale's character set is UTF-8 (or ASCII, read as UTF-8).
bool LocaleIsUtf8();

}  // namespace text
