#pragma once
// A line as a connection hands it to the received-text log: its bytes as
// they will be shown, and when its end came off the wire.

#include <QtGlobal>

#include <string_view>

struct ReceivedLine {
    std::string_view text;
    qint64 arrivalMs = 0;  // wall clock, milliseconds since the epoch
};
