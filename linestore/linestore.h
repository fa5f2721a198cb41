#pragma once
// A log's lines, kept as the bytes they came with, the time each came and
// how each ended, in chunks of about a megabyte that stand on their own
// (linechunk.h): no object of its own per line, nothing copied when the log
// grows. The newest chunks are kept in memory up to a budget; older ones go
// whole to a file of the store's own (chunkfile.h) and come back, a few at a
// time, when asked for. So a log of any length takes bounded memory and
// keeps every line. When the file cannot take a chunk (the disk is full, or
// nearly), the oldest lines are given up: the store then holds a newer run
// of lines, numbered from 0 again, and says so in a line of its own each
// time. NOT thread safe: the window's thread only.

#include "chunkfile.h"
#include "linechunk.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class LineStore final {
public:
    // Memory for lines by default, per store: beyond it they go to the file.
    static constexpr size_t defaultBudget = size_t(64) << 20;

    LineStore() = default;
    Q_DISABLE_COPY_MOVE(LineStore)

    // Costs the line's length, and now and then a chunk's write to the file.
    // Throws std::bad_alloc with the store as it was.
    void append(std::string_view bytes, qint64 arrivalMs, LineEnd end = LineEnd::none,
                std::int32_t sinceSentMs = INT32_MIN);
    // Drops lines `count` and on, and their bytes.
    void truncate(qsizetype count);
    qsizetype size() const { return qsizetype(end_ - first_); }
    // The bytes of line i, 0 <= i < size(), and when it came (ms since the
    // epoch). A line in memory costs a lookup; one on file, the first time,
    // a chunk's read. The view returned is valid until the store is next
    // used in any way: reading another line may let this one's chunk go.
    // A chunk that cannot be read back shows its lines empty, at time 0.
    std::string_view operator[](qsizetype i) const;
    qint64 arrivalMs(qsizetype i) const;
    LineEnd lineEnd(qsizetype i) const;  // LineEnd::none as well for a chunk that cannot be read back
    std::int32_t sinceSentMs(qsizetype i) const;  // ReceivedLine's; INT32_MIN as well for such a chunk

    // Lines given up since the last call: the holder's line numbers move
    // down by as many.
    qsizetype takeGivenUp() { return qsizetype(std::exchange(givenUpUntold_, 0)); }
    // What to tell the operator each time lines are given up, with all given
    // up since the store began: the text of a line of its own.
    std::optional<QString> takeNotice();

    // Limits, for tests and for the benchmark.
    void setMemoryBudget(size_t bytes);
    void setDiskReserve(std::uint64_t bytes) { file_.setReserve(bytes); }
    void setFileFolders(const QStringList &folders) { file_.setFolders(folders); }
    // Lines whose chunk is on file, whether or not read back now.
    qsizetype linesOnFile() const;

private:
    // A chunk by the number of its first line (counted since the store
    // began: given-up lines keep theirs); on file from `offset` when it is
    // not -1, held in memory when `chunk` is set.
    struct Entry {
        qint64 first = 0;
        qint64 offset = -1;
        mutable std::unique_ptr<LineChunk> chunk;
    };

    // The entry holding line n (counted since the store began).
    size_t entryOf(qint64 n) const;
    // Its chunk, read back if need be; nullptr when it cannot be.
    const LineChunk *chunkOf(size_t entry) const;
    qint64 extentOf(size_t entry) const;
    void spill();
    // Gives up every line up to and with entry `last`.
    void giveUpThrough(size_t last, const QString &reason);
    size_t residentMemory() const;

    std::deque<Entry> entries_;
    size_t firstResident_ = 0;  // those before it are on file
    size_t resident_ = 0;       // what the chunks held in memory take
    size_t budget_ = defaultBudget;
    size_t chunkBytes_ = size_t(1) << 20;
    // Chunks read back from the file, by their first line: the last used last.
    mutable std::vector<qint64> readBack_;
    mutable size_t hint_ = 0;  // the entry last looked up: the next is likely in it
    ChunkFile file_;

    qint64 first_ = 0;  // the first line kept, counted since the store began
    qint64 end_ = 0;
    qint64 givenUpUntold_ = 0;
    qint64 givenUpTotal_ = 0;
    bool givingUp_ = false;  // since the last chunk that the file took
    struct Notice {
        QString reason;
        qint64 lines = 0;
    };
    std::optional<Notice> notice_;
};
