#pragma once
// A line as a connection hands it to the received-text log: its bytes as
// they will be shown, when its end came off the wire, and what that end was.

#include <QtGlobal>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

// What ended a received line: the bytes the line-end choice found after it
// (not part of its text), or why it was handed over without them. `none`
// for a line that came from no client (the status log's).
enum class LineEnd : std::uint8_t {
    none,
    lf,
    crlf,
    cr,
    delimiter,  // the operator's own
    cut,        // a piece of 999 bytes; the line goes on in the next
    unended,    // its client fell quiet, or closed, before its end came
};

struct ReceivedLine {
    std::string_view text;
    qint64 arrivalMs = 0;  // wall clock, milliseconds since the epoch
    LineEnd end = LineEnd::none;
    // Milliseconds since the last line sent to its connection before it
    // came (for a sent line: since the line before on its connection);
    // INT32_MIN (text::noSince) when there was none, or it is no client's.
    std::int32_t sinceSentMs = INT32_MIN;
};

namespace text {

// The tag a received line is shown with: its socket number as "%4d : ".
std::string LineTag(int socket);

// The socket number a shown received line is tagged with, or a sent one
// (sentline.h); -1 when it has none.
int SocketOfLine(std::string_view line);

}  // namespace text
