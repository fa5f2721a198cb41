#pragma once
// What a sequence's expect waits for: a line from its connection. The
// connection threads hand every line here; with no expect waiting that
// costs one look at a flag.

#include <cstdint>
#include <string_view>

namespace commands {

// A line received from the connection `id`, up to its first zero byte as
// the log shows it. The connection's own thread. Never throws.
void Heard(std::uint64_t id, std::string_view line) noexcept;

}  // namespace commands
