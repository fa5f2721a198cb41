#pragma once
// A log's lines, kept as the bytes they came with: a few
// large blocks and one 8-byte start per line, no object of its own per line
// and nothing copied when the log grows. NOT thread safe: the window's
// thread only.

#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

class LineStore final {
public:
    // Costs the line's length, and now and then a new block.
    void append(std::string_view bytes);
    // Drops lines `count` and on, and their bytes.
    void truncate(qsizetype count);
    qsizetype size() const { return qsizetype(starts_.size()); }
    // The bytes of line i, 0 <= i < size(); valid as long as the store.
    std::string_view operator[](qsizetype i) const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t capacity = 0;
        size_t used = 0;
    };
    // A start is its block's number above offsetBits, the offset in it below.
    static constexpr int offsetBits = 40;
    std::vector<Block> blocks_;  // one per MiB at most: growing it copies little
    // A deque, not a vector: a log of millions of lines never copies them
    // all to take one more, so every append takes bounded time.
    std::deque<std::uint64_t> starts_;
};
