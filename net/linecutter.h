#pragma once
// Cuts a connection's bytes into lines, after the line format of net.h or
// the line ends the operator chose instead, from reads as large as the
// socket gives: the bytes of a line that has not ended wait here for the
// next read. Knows no socket. NOT thread safe: one connection's own thread.

#include "receivedline.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace net {

// Where received lines end.
struct LineEnds {
    enum class At {
        lf,         // LF, less one CR just before it: the line format
        cr,         // CR
        any,        // LF, CR or CR LF, each one end
        delimiter,  // the bytes of `delimiter`
    };
    At at = At::lf;
    std::string delimiter;  // with At::delimiter: at least one byte
    bool operator==(const LineEnds &) const = default;
};

// A line, or a piece of a longer one.
struct CutLine {
    std::string_view text;       // without its end; may hold zero bytes
    int taken = 0;               // bytes of the stream it used up, its end included
    std::int64_t arrivalMs = 0;  // when the read that brought its end returned, ms since the epoch
    LineEnd end = LineEnd::lf;
    // Since the last line queued for its connection before its read came
    // (text::noSince: none); ReceiveLines sets it.
    std::int32_t sinceSentMs = INT32_MIN;
};

// Where the first line of `held` ends, by `ends`, with no more than `limit`
// bytes looked at for its end (so a text holds at most `limit` bytes).
struct FoundEnd {
    size_t length;  // of its text
    size_t taken;   // its text and its end
    LineEnd end;
    // With At::any, a CR that ends `held`: an LF next, in bytes to come, is
    // the rest of this end.
    bool crLast = false;
};
std::optional<FoundEnd> FindLineEnd(std::string_view held, size_t limit, const LineEnds &ends);

class LineCutter final {
public:
    // The most one read takes.
    static constexpr size_t capacity = size_t(64) << 10;

    LineCutter();  // throws std::bad_alloc
    LineCutter(const LineCutter &) = delete;
    LineCutter &operator=(const LineCutter &) = delete;

    // Where the next read goes. Never empty once next() has found no line
    // with a limit below `capacity`. Moves the bytes held: texts cut before
    // are gone.
    std::span<char> room();
    // The read put `bytes` bytes at the start of room(), at `arrivalMs`.
    void filled(size_t bytes, std::int64_t arrivalMs);

    // The next line, cut as ReceiveLine cuts it with a buffer of limit + 1
    // bytes (1 <= limit < capacity): at its end by `ends`, or at `limit`
    // bytes when no end comes within them. Nothing while what is held makes
    // none yet. The text lives until room() is asked for. A piece cut from
    // bytes that an earlier read brought (a smaller limit than before)
    // carries the latest read's time. With At::any, a line that a CR ended
    // as the last byte of a read is given at once (marked CR): an LF first
    // in the next read is taken as the rest of that end, not as a line.
    std::optional<CutLine> next(size_t limit, const LineEnds &ends = {});
    // What is held, as a line without its end (LineEnd::unended), if
    // anything is: for a client that fell quiet or closed mid-line. Lives
    // as next()'s texts do.
    std::optional<CutLine> rest();

    // Bytes held that no line has taken yet.
    size_t held() const { return end_ - begin_; }

    // The stream has ended, though a line was still given after its end
    // came: the connection's next receive gives the end.
    void finish() { finished_ = true; }
    bool finished() const { return finished_; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t begin_ = 0;  // the first byte not yet taken
    size_t end_ = 0;    // one past the last byte read
    std::int64_t arrivalMs_ = 0;
    // A line was given at a CR that ended what was held (At::any).
    bool afterCr_ = false;
    // Taken by no line yet (the LF of such a CR LF): counted with the next.
    int untold_ = 0;
    bool finished_ = false;
};

}  // namespace net
