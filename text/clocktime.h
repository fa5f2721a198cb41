#pragma once
// The wall clock every line's time is read from, and a moment on it as a
// log shows when its line came: local time of day to the millisecond,
// "HH:MM:SS.mmm". Any thread.

#include <QString>

namespace text {

// Now, in milliseconds since the epoch (CLOCK_REALTIME).
qint64 WallClockMs();

// `ms`: milliseconds since the epoch (CLOCK_REALTIME).
QString ClockTime(qint64 ms);

// The length of every ClockTime(), in characters.
inline constexpr int clockTimeLength = 12;

}  // namespace text
