#pragma once
// Cuts a connection's bytes into lines, after the line format of net.h, from
// reads as large as the socket gives: the bytes of a line that has not ended
// wait here for the next read. Knows no socket. NOT thread safe: one
// connection's own thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace net {

// A line, or a piece of a longer one.
struct CutLine {
    std::string_view text;       // without its LF and the CR just before it; may hold zero bytes
    int taken = 0;               // bytes of the stream it used up, its CR and LF included
    std::int64_t arrivalMs = 0;  // when the read that brought its end returned, ms since the epoch
};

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
    // bytes (1 <= limit < capacity): at LF, or at `limit` bytes when no LF
    // comes within them. Nothing while what is held makes none yet. The text
    // lives until room() is asked for. A piece cut from bytes that an earlier
    // read brought (a smaller limit than before) carries the latest read's time.
    std::optional<CutLine> next(size_t limit);

    // Bytes held that no line has taken yet.
    size_t held() const { return end_ - begin_; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t begin_ = 0;  // the first byte not yet taken
    size_t end_ = 0;    // one past the last byte read
    std::int64_t arrivalMs_ = 0;
};

}  // namespace net
