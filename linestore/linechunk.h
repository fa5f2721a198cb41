#pragma once
// A run of a log's lines that stands on its own: their bytes, where each
// ends, and when each came. The line store keeps the newest in memory and
// writes the older ones whole to its file (chunkfile.h), in this form.
// NOT thread safe.

#include "receivedline.h"

#include <QtGlobal>

#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct LineChunk final {
    // Per line, 12 bytes: where its bytes end, its arrival time as an
    // offset from the chunk's first, and how it ended (LineEnd), in the
    // offset's top bits: an offset still spans three days either way; and
    // how long after the last line sent to its connection it came
    // (ReceivedLine::sinceSentMs).
    struct Line {
        std::uint32_t end;
        std::int32_t sinceFirstMs : 29;
        std::uint32_t ending : 3;
        std::int32_t sinceSentMs;
    };
    static_assert(sizeof(Line) == 12);
    static constexpr qint64 sinceFirstLimit = qint64(1) << 28;  // |sinceFirstMs| stays below

    // Room for `capacity` bytes; its pages cost memory only once written.
    explicit LineChunk(size_t capacity);

    qsizetype size() const { return qsizetype(lines.size()); }
    std::string_view operator[](qsizetype i) const
    {
        const std::uint32_t from = i == 0 ? 0 : lines[size_t(i) - 1].end;
        return {bytes.get() + from, lines[size_t(i)].end - from};
    }
    qint64 arrivalMs(qsizetype i) const { return firstMs + lines[size_t(i)].sinceFirstMs; }
    LineEnd lineEnd(qsizetype i) const { return LineEnd(lines[size_t(i)].ending); }
    std::int32_t sinceSentMs(qsizetype i) const { return lines[size_t(i)].sinceSentMs; }
    size_t used() const { return lines.empty() ? 0 : lines.back().end; }

    // Whether a line of these bytes and this time can join it without its
    // memory passing `limit`, growing its room up to that; false when it
    // is full or the time is too far from its first.
    bool takes(std::string_view line, qint64 ms, size_t limit) const;
    // Adds the line, which ended with `end`; takes() said it may. Its room
    // doubles when short, up to `limit` or the line's own need. Throws
    // std::bad_alloc with the chunk as it was.
    void append(std::string_view line, qint64 ms, size_t limit, LineEnd end = LineEnd::none,
                std::int32_t sinceSentMs = INT32_MIN);
    // Keeps its first `count` lines.
    void truncate(qsizetype count) { lines.resize(size_t(count)); }
    // What it takes of memory.
    size_t memory() const { return capacity + lines.capacity() * sizeof(Line); }

    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    qint64 firstMs = 0;
    std::vector<Line> lines;
};
