#pragma once
// A line that went to a client, as the received-text log shows it beside
// the lines that came: "%4d > [ORIGIN] %s", its socket number where a
// received line has it, ">" for its direction and what sent it, so that a
// copy, a save and a record tell the two apart. And the times a log may
// show in place of the arrival time: how long since the line before, or
// since the last line sent to its connection.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The tag a sent line is shown with: "%4d > [ORIGIN] ". `origin` is one of
// "typed", "all", "rule N", "echo", "command NAME" (a named command sent
// at once, or a sequence), "repeat NAME" (Repeat Last Line's name is its
// line), "file NAME".
std::string SentTag(int socket, std::string_view origin);

// Whether a shown line is a sent one (tagged by SentTag).
bool IsSentLine(std::string_view line);

// A time between two lines, not known: no line was sent to the connection
// before this one, say.
inline constexpr std::int32_t noSince = INT32_MIN;

// The milliseconds from `fromMs` to `toMs`, as a line keeps them: noSince
// when `fromMs` is 0 (none), at most INT32_MAX.
std::int32_t SinceMs(std::int64_t fromMs, std::int64_t toMs);

// A time between two lines as a log shows it, as wide as a ClockTime():
// "      +12 ms", "   +86400 s", "          +-" for noSince.
QString SinceText(std::int32_t ms);

// What time a log's line shows before its text (View → Times).
enum class TimesShown : std::uint8_t {
    off,
    arrival,      // when it came, ClockTime()
    sinceBefore,  // since the line before it in the log
    sinceSent,    // its ReceivedLine::sinceSentMs
};

// A line's time in `mode` (not off), as wide as a ClockTime(): it came at
// `arrivalMs`, the line before it at `beforeMs` (0: none).
QString TimeText(TimesShown mode, qint64 arrivalMs, qint64 beforeMs, std::int32_t sinceSentMs);

// "off", "arrival", "before", "sent", and back (nothing for another name).
const char *TimesName(TimesShown mode);
bool TimesNamed(std::string_view name, TimesShown &mode);

}  // namespace text
