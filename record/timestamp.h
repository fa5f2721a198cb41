#pragma once
// A record line's time: record's own.

#include <cstdint>
#include <ctime>
#include <string>

namespace record::internal {

// Local time in ISO 8601 with milliseconds and the UTC offset,
// "2026-12-15T14:03:07.123+09:00". Keeps the last time's text, and the
// last second's, since a flood's lines share their reads' times. One
// thread at a time.
class Stamp {
public:
    // Appends the text for `ms` since the epoch to `out`.
    void append(std::int64_t ms, std::string &out);

private:
    std::int64_t ms_ = -1;
    std::string text_;  // of ms_, whole
    std::time_t second_ = -1;
    std::string dateTime_;  // of second_, up to the seconds
    std::string offset_;    // of second_, "+09:00"
};

}  // namespace record::internal
