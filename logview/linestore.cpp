#include "linestore.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks grow from a few KiB to 1 MiB: a log of a few lines takes little
// even of the address space, a long one a block per megabyte.
constexpr size_t firstBlockBytes = size_t(4) << 10;
constexpr size_t blockBytes = size_t(1) << 20;

}  // namespace

void LineStore::append(std::string_view bytes)
{
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes.size()) {
        Block block;
        const size_t grown = blocks_.empty() ? firstBlockBytes : std::min(blockBytes, 2 * blocks_.back().capacity);
        block.capacity = std::max(grown, bytes.size());
        // Left uninitialised: pages the log has not reached cost no memory.
        block.data = std::make_unique_for_overwrite<char[]>(block.capacity);
        blocks_.push_back(std::move(block));
    }
    Block &block = blocks_.back();
    starts_.push_back((std::uint64_t(blocks_.size() - 1) << offsetBits) | block.used);
    if (!bytes.empty())
        std::memcpy(block.data.get() + block.used, bytes.data(), bytes.size());
    block.used += bytes.size();
}

std::string_view LineStore::operator[](qsizetype i) const
{
    constexpr std::uint64_t offsetMask = (std::uint64_t(1) << offsetBits) - 1;
    const std::uint64_t start = starts_[size_t(i)];
    const size_t block = size_t(start >> offsetBits);
    const size_t from = size_t(start & offsetMask);
    // A line ends where the next begins, or at the end of what its block
    // holds when the next one did not fit there.
    size_t to = blocks_[block].used;
    if (size_t(i) + 1 < starts_.size() && (starts_[size_t(i) + 1] >> offsetBits) == block)
        to = size_t(starts_[size_t(i) + 1] & offsetMask);
    return {blocks_[block].data.get() + from, to - from};
}

void LineStore::truncate(qsizetype count)
{
    if (count >= size())
        return;
    constexpr std::uint64_t offsetMask = (std::uint64_t(1) << offsetBits) - 1;
    const std::uint64_t start = starts_[size_t(count)];
    const size_t block = size_t(start >> offsetBits);
    blocks_[block].used = size_t(start & offsetMask);
    blocks_.resize(block + 1);
    starts_.resize(size_t(count));
}
