/*
 * Packs lines end to end in one buffer, with a record for each; a caller asks takes() first, then
 * append().
 */
#include "linechunk.h"

#include <algorithm>
#include <cstring>

LineChunk::LineChunk(size_t room) : bytes(std::make_unique_for_overwrite<char[]>(room)), capacity(room) {}

bool LineChunk::takes(std::string_view line, qint64 ms, size_t limit) const
{
    // The first line always fits: it sets the chunk's time, and append() grows to its size.
    if (lines.empty())
        return true;
    // Negative when the clock was set back; both directions must fit the 29-bit field.
    const qint64 since = ms - firstMs;
    if (since <= -sinceFirstLimit || since >= sinceFirstLimit)
        return false;
    return used() + line.size() + (lines.size() + 1) * sizeof(Line) <= limit;
}

void LineChunk::append(std::string_view line, qint64 ms, size_t limit, LineEnd ending, std::int32_t sinceSentMs)
{
    const size_t end = used() + line.size();
    if (end > capacity) {
        // A chunk begins small and doubles: a log of a few lines takes
        // little even of the address space.
        const size_t grown = std::max(end, std::min(2 * capacity, limit));
        // Allocated before any member changes, so a throw here leaves the chunk intact.
        auto larger = std::make_unique_for_overwrite<char[]>(grown);
        std::memcpy(larger.get(), bytes.get(), used());
        bytes = std::move(larger);
        capacity = grown;
    }
    if (lines.empty())
        firstMs = ms;
    // From here used() counts the new line, so its bytes are placed back from `end`.
    lines.push_back({std::uint32_t(end), std::int32_t(ms - firstMs), std::uint32_t(ending), sinceSentMs});
    if (!line.empty())
        std::memcpy(bytes.get() + end - line.size(), line.data(), line.size());
}
