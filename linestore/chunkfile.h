#pragma once
// Where a log keeps the chunks of its lines that memory does not hold: a
// file of its own, made on the first write and unlinked at once, so that it
// has no name, nobody else opens it, and it goes when the program does, however
// it ends. Under the user's cache folder, else (when that cannot be made or
// has no room) the temporary one. Chunks follow one another in the order
// written; NOT thread safe.

#include "linechunk.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class ChunkFile final {
public:
    // What the filesystem must keep free besides: the log takes no room
    // the rest of the machine needs.
    static constexpr std::uint64_t defaultReserve = std::uint64_t(1) << 30;

    ChunkFile() = default;
    ~ChunkFile();
    Q_DISABLE_COPY_MOVE(ChunkFile)

    // Writes `chunk` after the last one; returns where it begins, or
    // nothing when it could not be written whole (see error()).
    std::optional<qint64> write(const LineChunk &chunk);
    // The chunk of `lines` lines written at `offset`, taking `extent`
    // bytes; nullptr when it cannot be read. Throws std::bad_alloc.
    std::unique_ptr<LineChunk> read(qint64 offset, qint64 extent, qsizetype lines) const;
    // Where the next chunk goes: the end of what was written.
    qint64 end() const { return end_; }
    // Forgets every chunk from `offset` on, and gives their room back.
    void cut(qint64 offset);
    // Why the last write failed, as the log says it.
    const QString &error() const { return error_; }

    void setReserve(std::uint64_t bytes) { reserve_ = bytes; }
    // For tests: where the file may be made, in order (none: the usual
    // folders).
    void setFolders(const QStringList &folders) { folders_ = folders; }

private:
    // A file where `bytes` fit beside the reserve, in the first folder that
    // has the room.
    bool open(qint64 bytes);
    bool hasRoom(int fd, qint64 bytes) const;
    bool roomFor(qint64 bytes);
    void fail(int error);

    int fd_ = -1;
    qint64 end_ = 0;
    std::uint64_t reserve_ = defaultReserve;
    QStringList folders_;
    QString error_;
};
