#pragma once
// The bytes a line the operator typed stands for, read one of the ways the
// send box offers: as text in the locale's character set with backslash
// escapes (escapes.h), or as bytes written in hex. Any thread.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace text {

// `written` in the locale's character set, each escape read as Unescaped
// reads it; nothing when one is malformed, `error` (when given) then saying
// which. Only ASCII is read for escapes: a byte of a wider character is
// never taken for a backslash, whatever the character set.
std::optional<std::string> EscapedBytes(const QString &written, std::string *error = nullptr);

// `written` as bytes in hex, two digits each in either case ("41 54 0d 0A"),
// with blanks (spaces, tabs) or nothing between them; nothing when anything
// else is there or a byte has one digit, `error` (when given) then saying
// where.
std::optional<std::string> HexBytes(const QString &written, std::string *error = nullptr);

// `bytes` as HexBytes reads them: two upper-case digits each, one space
// between ("41 54 0D 0A").
std::string HexText(std::string_view bytes);

}  // namespace text
