#include "chunkfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A chunk in the file: its first line's time, its bytes, then its lines.
// The store knows each chunk's offset and line count, and so its extent.
bool writeAll(int fd, const void *data, size_t size, qint64 &offset)
{
    const char *from = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, from, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {  // a short write that makes no progress: no room
            errno = ENOSPC;
            return false;
        }
        from += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool readAll(int fd, void *data, size_t size, qint64 offset)
{
    char *to = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// A file that no other process can open: O_TMPFILE where the filesystem
// has it, else made and unlinked at once.
int unlinkedFile(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return -1;
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    QByteArray name = path + "/lineserver-log-XXXXXX";
    const int made = ::mkostemp(name.data(), O_CLOEXEC);
    if (made >= 0)
        ::unlink(name.constData());
    return made;
}

}  // namespace

ChunkFile::~ChunkFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ChunkFile::open(qint64 bytes)
{
    // A file with nothing in it yet may move to a folder with room.
    if (fd_ >= 0 && end_ == 0 && !hasRoom(fd_, bytes)) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0)
        return true;
    const QStringList folders = folders_.isEmpty()
        ? QStringList{QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                      QStandardPaths::writableLocation(QStandardPaths::TempLocation)}
        : folders_;
    int error = ENOENT;
    for (const QString &folder : folders) {
        const int fd = unlinkedFile(folder);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (!hasRoom(fd, bytes)) {
            ::close(fd);
            error = ENOSPC;
            continue;
        }
        fd_ = fd;
        return true;
    }
    fail(error);
    return false;
}

// Once a chunk: a statvfs call is cheap beside a megabyte's write.
bool ChunkFile::hasRoom(int fd, qint64 bytes) const
{
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0)
        return true;  // unknown: the write itself will tell
    const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    return free >= reserve_ && free - reserve_ >= std::uint64_t(bytes);
}

bool ChunkFile::roomFor(qint64 bytes)
{
    if (hasRoom(fd_, bytes))
        return true;
    fail(ENOSPC);
    return false;
}

void ChunkFile::fail(int error)
{
    if (error == ENOSPC || error == EFBIG || error == EDQUOT)
        error_ = QStringLiteral("no room on disk");
    else
        error_ = QString::fromLocal8Bit(std::strerror(error));
}

std::optional<qint64> ChunkFile::write(const LineChunk &chunk)
{
    const qint64 lineBytes = qint64(chunk.lines.size() * sizeof(LineChunk::Line));
    const qint64 bytes = qint64(sizeof chunk.firstMs) + qint64(chunk.used()) + lineBytes;
    if (!open(bytes) || !roomFor(bytes))
        return std::nullopt;
    const qint64 start = end_;
    qint64 at = start;
    if (!writeAll(fd_, &chunk.firstMs, sizeof chunk.firstMs, at) || !writeAll(fd_, chunk.bytes.get(), chunk.used(), at) ||
        !writeAll(fd_, chunk.lines.data(), size_t(lineBytes), at)) {
        fail(errno);
        (void)::ftruncate(fd_, start);  // what part of it went gives its room back
        return std::nullopt;
    }
    end_ = at;
    return start;
}

std::unique_ptr<LineChunk> ChunkFile::read(qint64 offset, qint64 extent, qsizetype lines) const
{
    const qint64 lineBytes = qint64(lines) * qint64(sizeof(LineChunk::Line));
    const qint64 used = extent - qint64(sizeof(qint64)) - lineBytes;
    if (fd_ < 0 || used < 0)
        return nullptr;
    auto chunk = std::make_unique<LineChunk>(size_t(used));
    chunk->lines.resize(size_t(lines));
    if (!readAll(fd_, &chunk->firstMs, sizeof chunk->firstMs, offset) ||
        !readAll(fd_, chunk->bytes.get(), size_t(used), offset + qint64(sizeof chunk->firstMs)) ||
        !readAll(fd_, chunk->lines.data(), size_t(lineBytes), offset + qint64(sizeof chunk->firstMs) + used))
        return nullptr;
    return chunk;
}

void ChunkFile::cut(qint64 offset)
{
    if (fd_ >= 0 && offset < end_)
        (void)::ftruncate(fd_, offset);
    end_ = std::min(end_, offset);
}
