#pragma once
// A moment as a log shows when its line came: local time of day to the
// millisecond, "HH:MM:SS.mmm". Any thread.

#include <QString>

namespace text {

// `ms`: milliseconds since the epoch (CLOCK_REALTIME).
QString ClockTime(qint64 ms);

// The length of every ClockTime(), in characters.
inline constexpr int clockTimeLength = 12;

}  // namespace text
