/*
 * Splits a byte stream into lines inside one fixed buffer. The caller reads into room(), reports
 * the size to filled(), then calls next() until it gives nothing; rest() takes what is left
 * without an end. FindLineEnd is the stateless search under next(), which adds what must be
 * remembered between reads: the position reached, and a CR whose LF may still come.
 */
#include "linecutter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace net {

namespace {

const char *find(const char *from, size_t length, char c)
{
    return static_cast<const char *>(std::memchr(from, c, length));
}

}  // namespace

std::optional<FoundEnd> FindLineEnd(std::string_view held, size_t limit, const LineEnds &ends)
{
    const char *from = held.data();
    const size_t window = std::min(held.size(), limit);
    switch (ends.at) {
    case LineEnds::At::lf:
        if (const char *lf = find(from, window, '\n')) {
            const size_t at = size_t(lf - from);
            // The text stops before the CR but both bytes are taken: "ab\r\n" gives length 2 and
            // taken 4. An LF at position 0 has nothing before it to look at.
            if (at > 0 && from[at - 1] == '\r')
                return FoundEnd{at - 1, at + 1, LineEnd::crlf};
            return FoundEnd{at, at + 1, LineEnd::lf};
        }
        break;
    case LineEnds::At::cr:
        if (const char *cr = find(from, window, '\r'))
            return FoundEnd{size_t(cr - from), size_t(cr - from) + 1, LineEnd::cr};
        break;
    case LineEnds::At::any: {
        const char *lf = find(from, window, '\n');
        // Searched only up to the LF, so the earlier end wins: in "a\nb\r" the CR is left for a
        // later call.
        const char *cr = find(from, lf ? size_t(lf - from) : window, '\r');
        if (cr) {
            // The LF may lie past the window: a CR within it has ended the line.
            const size_t at = size_t(cr - from);
            if (at + 1 < held.size() && from[at + 1] == '\n')
                return FoundEnd{at, at + 2, LineEnd::crlf};
            return FoundEnd{at, at + 1, LineEnd::cr, at + 1 == held.size()};
        }
        if (lf)
            return FoundEnd{size_t(lf - from), size_t(lf - from) + 1, LineEnd::lf};
        break;
    }
    case LineEnds::At::delimiter: {
        const size_t at = std::string_view(from, window).find(ends.delimiter);
        // An empty delimiter would be found at 0 and take no bytes, so next() would give empty
        // lines without ever moving on.
        if (at != std::string_view::npos && !ends.delimiter.empty())
            return FoundEnd{at, at + ends.delimiter.size(), LineEnd::delimiter};
        break;
    }
    }
    // A full window without an end is given as a piece; with fewer bytes held, the end may still
    // arrive.
    if (held.size() >= limit)
        return FoundEnd{limit, limit, LineEnd::cut};
    return std::nullopt;
}

// Left uninitialised: a quiet connection's buffer costs no memory beyond
// the pages its reads have written.
LineCutter::LineCutter() : bytes_(std::make_unique_for_overwrite<char[]>(capacity)) {}

std::span<char> LineCutter::room()
{
    // What is held here is a line not yet ended, shorter than a piece: moved
    // to the front, it costs less than the read that follows.
    if (begin_ != 0) {
        // The two ranges may overlap, which memcpy does not allow.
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

std::optional<CutLine> LineCutter::next(size_t limit, const LineEnds &ends)
{
    // With nothing held the flag stays set, as the byte that decides has not come.
    if (afterCr_ && held() > 0) {
        afterCr_ = false;
        if (ends.at == LineEnds::At::any && bytes_[begin_] == '\n') {
            ++begin_;
            ++untold_;
        }
    }
    const char *from = bytes_.get() + begin_;
    const std::optional<FoundEnd> found = FindLineEnd({from, held()}, limit, ends);
    if (!found)
        return std::nullopt;
    begin_ += found->taken;
    afterCr_ = found->crLast;
    // Keeps the counts equal to the stream: "ab\r" then "\ncd\n" gives 3, then 3 + 1 for the
    // skipped LF, 7 in all.
    const int taken = int(found->taken) + std::exchange(untold_, 0);
    return CutLine{{from, found->length}, taken, arrivalMs_, found->end};
}

std::optional<CutLine> LineCutter::rest()
{
    afterCr_ = false;
    if (held() == 0)
        return std::nullopt;
    const char *from = bytes_.get() + begin_;
    const size_t length = held();
    // Only the index moves; the bytes stay put, so the returned view still holds.
    begin_ = end_;
    return CutLine{{from, length}, int(length) + std::exchange(untold_, 0), arrivalMs_, LineEnd::unended};
}

}  // namespace net
