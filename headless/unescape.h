#pragma once
// A command's text written with backslash escapes, as a script writes the
// bytes it cannot put on a line: \r \n \t \0 \\ and \xHH (two hex digits)
// stand for their bytes; every other byte stands for itself. The same
// escapes as the send box's and the command line's. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace headless {

// The bytes `written` stands for; nothing when it holds a backslash that
// begins no escape above, `error` then saying which.
std::optional<std::string> Unescaped(std::string_view written, std::string &error);

}  // namespace headless
