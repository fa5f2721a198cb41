#pragma once
// The targets bound to the names. Private to display/; read and written on
// the window's thread only.

#include "targets.h"

namespace display::internal {

struct Bound {
    LogTarget *status = nullptr;
    LogTarget *received = nullptr;
    EntryList *sockets = nullptr;

    LogTarget *log(Log which) const { return which == Log::status ? status : received; }
};

extern Bound bound;

}  // namespace display::internal
