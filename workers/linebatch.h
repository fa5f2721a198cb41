#pragma once
// A connection's lines on their way to the received-text log, made as the
// log shows them ("%4d : %s") and handed over together. NOT thread safe:
// the connection's own thread.

#include "receivedline.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace workers {

class LineBatch final {
public:
    // Enough lines to spare the window's thread most hand-offs, few enough
    // that one client's batch holds the others back for a moment only.
    static constexpr size_t bound = size_t(64) << 10;

    explicit LineBatch(int socket);

    // Adds the line "%4d : " and `text`, every byte of it (a zero byte is
    // data that came, not the end of a string), which ended with `end`.
    // Throws std::bad_alloc, the batch as it was.
    void add(std::string_view text, qint64 arrivalMs, LineEnd end, std::int32_t sinceSentMs = INT32_MIN);
    // Holds `bound` bytes of text or more: time to hand it over.
    bool full() const { return texts_.size() >= bound; }
    bool empty() const { return lines_.empty(); }
    // Valid until the next add or clear.
    std::span<const ReceivedLine> lines() const { return lines_; }
    void clear();

private:
    const std::string prefix_;
    std::string texts_;
    std::vector<ReceivedLine> lines_;
};

}  // namespace workers
