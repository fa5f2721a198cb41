#pragma once
// The JSON Lines a run without a window writes with --json: one object a
// line, keys in a fixed order. Any thread, one object at a time.

#include "connectionlist.h"

#include <QtGlobal>

#include <ctime>
#include <string>
#include <string_view>

namespace headless::json {

// A moment as local time in ISO 8601 with milliseconds and the UTC offset,
// "2026-12-15T14:03:07.123+09:00". Keeps the last second's text, since a
// flood's lines share their reads' times.
class Stamp {
public:
    void append(qint64 ms, std::string &out);

private:
    std::time_t second_ = -1;
    std::string dateTime_;  // of second_, up to the seconds
    std::string offset_;    // of second_
};

// {"time": ..., "socket": N, "peer": "ADDR:PORT", "dir": "in", "text": ...}
// and LF: the text decoded from the locale's character set; when its bytes
// do not decode (and so would not come back from the text), "bytes" adds
// them in base64.
// `out`: a line sent to the client, "dir": "out".
void appendReceived(std::string &out, Stamp &stamp, qint64 arrivalMs, int socket, std::string_view peer,
                    std::string_view text, bool sent = false);

// {"type": "stats", "socket": N, "peer": ..., "since": ..., "seconds": D,
// "linesIn": L, "bytesIn": B, "linesOut": L, "bytesOut": B} and LF.
void appendStats(std::string &out, Stamp &stamp, const ConnectionStats &stats, qint64 nowMs);

}  // namespace headless::json
