#include "linestore.h"

#include <algorithm>

namespace {

// A log of a few lines takes little even of the address space: its first
// chunk begins this small and doubles.
constexpr size_t firstChunkBytes = size_t(4) << 10;
// Chunks read back at most, per store: those on screen, and a copy's or a
// screen reader's run through the log.
constexpr size_t readBackChunks = 4;

}  // namespace

void LineStore::setMemoryBudget(size_t bytes)
{
    budget_ = bytes;
    // Eight chunks at least fit in it, for a budget below 8 MiB.
    chunkBytes_ = std::clamp(bytes / 8, firstChunkBytes, size_t(1) << 20);
    spill();
}

void LineStore::append(std::string_view bytes, qint64 arrivalMs, LineEnd end, std::int32_t sinceSentMs)
{
    LineChunk *open = entries_.empty() ? nullptr : entries_.back().chunk.get();
    if (open && open->takes(bytes, arrivalMs, chunkBytes_)) {
        const size_t before = open->memory();
        open->append(bytes, arrivalMs, chunkBytes_, end, sinceSentMs);
        resident_ += open->memory() - before;
    } else {
        const size_t room = std::max(bytes.size(), entries_.empty() && first_ == 0 ? firstChunkBytes : chunkBytes_);
        auto chunk = std::make_unique<LineChunk>(room);
        chunk->append(bytes, arrivalMs, chunkBytes_, end, sinceSentMs);
        resident_ += chunk->memory();
        entries_.push_back({end_, -1, std::move(chunk)});
    }
    ++end_;
    spill();
}

// The oldest chunks in memory go to the file, the one lines are added to
// never. A chunk the file cannot take is given up, with every line before it.
void LineStore::spill()
{
    size_t limit = budget_;
    while (resident_ > limit && firstResident_ + 1 < entries_.size()) {
        Entry &oldest = entries_[firstResident_];
        if (const std::optional<qint64> offset = file_.write(*oldest.chunk)) {
            oldest.offset = *offset;
            resident_ -= oldest.chunk->memory();
            oldest.chunk.reset();
            ++firstResident_;
            givingUp_ = false;
        } else {
            // Giving up, it leaves room for the notice that follows, which
            // must not give up more at once: for two chunks more when it
            // begins, a chunk later.
            limit = budget_ - std::min(budget_, (givingUp_ ? 1 : 2) * chunkBytes_);
            giveUpThrough(firstResident_, file_.error());
        }
    }
}

void LineStore::giveUpThrough(size_t last, const QString &reason)
{
    const qint64 lines = entries_[last + 1].first - first_;
    resident_ -= entries_[last].chunk ? entries_[last].chunk->memory() : 0;
    entries_.erase(entries_.begin(), entries_.begin() + qsizetype(last) + 1);
    first_ = entries_.front().first;
    firstResident_ = 0;
    readBack_.clear();
    hint_ = 0;
    // All that was on file went with them: its room is the machine's again.
    file_.cut(0);
    givenUpUntold_ += lines;
    givenUpTotal_ += lines;
    // Said again each time, with all given up so far: the notice before
    // goes with the oldest lines sooner or later, and the newest is always
    // among those kept.
    notice_ = Notice{reason, givenUpTotal_};
    givingUp_ = true;
}

void LineStore::truncate(qsizetype count)
{
    const qint64 cut = first_ + count;
    if (cut >= end_)
        return;
    const size_t at = entryOf(cut);
    if (at < firstResident_) {
        // Back into memory, to be cut and added to: the file ends before it.
        chunkOf(at);
        std::erase_if(readBack_, [&](qint64 first) { return first >= entries_[at].first; });
        file_.cut(entries_[at].offset);
        entries_[at].offset = -1;
        firstResident_ = at;
    }
    end_ = cut;
    if (entries_[at].first == cut || !entries_[at].chunk) {
        // A chunk that could not be read back goes whole.
        end_ = entries_[at].first;
        entries_.erase(entries_.begin() + qsizetype(at), entries_.end());
    } else {
        entries_[at].chunk->truncate(cut - entries_[at].first);
        entries_.erase(entries_.begin() + qsizetype(at) + 1, entries_.end());
    }
    firstResident_ = std::min(firstResident_, entries_.size());
    hint_ = 0;
    resident_ = residentMemory();
}

std::optional<QString> LineStore::takeNotice()
{
    if (!notice_)
        return std::nullopt;
    const Notice told = *std::exchange(notice_, std::nullopt);
    return QStringLiteral("older lines given up: %1 (%2 lines)").arg(told.reason).arg(told.lines);
}

size_t LineStore::residentMemory() const
{
    size_t sum = 0;
    for (size_t i = firstResident_; i < entries_.size(); ++i)
        sum += entries_[i].chunk ? entries_[i].chunk->memory() : 0;
    return sum;
}

size_t LineStore::entryOf(qint64 n) const
{
    const auto holds = [&](size_t e) {
        return e < entries_.size() && entries_[e].first <= n && (e + 1 == entries_.size() || n < entries_[e + 1].first);
    };
    if (holds(hint_))
        return hint_;
    if (holds(hint_ + 1))
        return ++hint_;
    const auto after = std::upper_bound(entries_.begin(), entries_.end(), n,
                                        [](qint64 line, const Entry &e) { return line < e.first; });
    hint_ = size_t(after - entries_.begin()) - 1;
    return hint_;
}

qint64 LineStore::extentOf(size_t entry) const
{
    return (entry + 1 < firstResident_ ? entries_[entry + 1].offset : file_.end()) - entries_[entry].offset;
}

const LineChunk *LineStore::chunkOf(size_t entry) const
{
    const Entry &e = entries_[entry];
    if (e.offset < 0)
        return e.chunk.get();
    const auto used = std::find(readBack_.begin(), readBack_.end(), e.first);
    if (used != readBack_.end()) {
        std::rotate(used, used + 1, readBack_.end());
        return e.chunk.get();
    }
    if (readBack_.size() >= readBackChunks) {
        entries_[entryOf(readBack_.front())].chunk.reset();
        readBack_.erase(readBack_.begin());
        entryOf(e.first);  // the hint back where the caller is
    }
    const qint64 lines = entries_[entry + 1].first - e.first;
    e.chunk = file_.read(e.offset, extentOf(entry), qsizetype(lines));
    if (e.chunk)
        readBack_.push_back(e.first);
    return e.chunk.get();
}

std::string_view LineStore::operator[](qsizetype i) const
{
    const qint64 n = first_ + i;
    const size_t entry = entryOf(n);
    const LineChunk *chunk = chunkOf(entry);
    return chunk ? (*chunk)[n - entries_[entry].first] : std::string_view();
}

qint64 LineStore::arrivalMs(qsizetype i) const
{
    const qint64 n = first_ + i;
    const size_t entry = entryOf(n);
    const LineChunk *chunk = chunkOf(entry);
    return chunk ? chunk->arrivalMs(n - entries_[entry].first) : 0;
}

LineEnd LineStore::lineEnd(qsizetype i) const
{
    const qint64 n = first_ + i;
    const size_t entry = entryOf(n);
    const LineChunk *chunk = chunkOf(entry);
    return chunk ? chunk->lineEnd(n - entries_[entry].first) : LineEnd::none;
}

std::int32_t LineStore::sinceSentMs(qsizetype i) const
{
    const qint64 n = first_ + i;
    const size_t entry = entryOf(n);
    const LineChunk *chunk = chunkOf(entry);
    return chunk ? chunk->sinceSentMs(n - entries_[entry].first) : INT32_MIN;
}

qsizetype LineStore::linesOnFile() const
{
    return firstResident_ == 0 ? 0 : qsizetype(entries_[firstResident_].first - first_);
}
