#pragma once
// Bytes written as text with backslash escapes, as an operator types them
// on a command line or in a field: \r \n \t \0 \\ and \xHH (two hex
// digits) stand for their bytes; every other byte stands for itself. Any
// thread.

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The bytes `written` stands for; nothing when it holds a backslash that
// begins no escape above, `error` (when given) then saying which.
std::optional<std::string> Unescaped(std::string_view written, std::string *error = nullptr);

// `bytes` written so that Unescaped gives them back: printable ASCII as it
// is (but the backslash, doubled), CR, LF, TAB and NUL as their escapes,
// every other byte as \xHH.
std::string Escaped(std::string_view bytes);

}  // namespace text
