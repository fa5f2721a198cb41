#include "linecutter.h"

#include <algorithm>
#include <cstring>

namespace net {

// Left uninitialised: a quiet connection's buffer costs no memory beyond
// the pages its reads have written.
LineCutter::LineCutter() : bytes_(std::make_unique_for_overwrite<char[]>(capacity)) {}

std::span<char> LineCutter::room()
{
    // What is held here is a line not yet ended, shorter than a piece: moved
    // to the front, it costs less than the read that follows.
    if (begin_ != 0) {
        std::memmove(bytes_.get(), bytes_.get() + begin_, held());
        end_ -= begin_;
        begin_ = 0;
    }
    return {bytes_.get() + end_, capacity - end_};
}

void LineCutter::filled(size_t bytes, std::int64_t arrivalMs)
{
    end_ += std::min(bytes, capacity - end_);
    arrivalMs_ = arrivalMs;
}

std::optional<CutLine> LineCutter::next(size_t limit)
{
    const char *from = bytes_.get() + begin_;
    const size_t window = std::min(held(), limit);
    const auto *lf = static_cast<const char *>(std::memchr(from, '\n', window));
    size_t length;
    size_t taken;
    if (lf) {
        length = size_t(lf - from);
        taken = length + 1;
        if (length > 0 && from[length - 1] == '\r')
            --length;
    } else if (held() >= limit) {
        length = taken = limit;
    } else {
        return std::nullopt;
    }
    begin_ += taken;
    return CutLine{{from, length}, int(taken), arrivalMs_};
}

}  // namespace net
