#pragma once
// A line as a connection hands it to the received-text log: its bytes as
// they will be shown, and when its end came off the wire.

#include <QtGlobal>

#include <string>
#include <string_view>

struct ReceivedLine {
    std::string_view text;
    qint64 arrivalMs = 0;  // wall clock, milliseconds since the epoch
};

namespace text {

// The tag a received line is shown with: its socket number as "%4d : ".
std::string LineTag(int socket);

// The socket number a shown received line is tagged with; -1 when it has
// none.
int SocketOfLine(std::string_view line);

}  // namespace text
