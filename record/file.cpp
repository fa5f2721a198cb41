#include "file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace record {

namespace {

// Bytes up to and with the last LF in `bytes`.
size_t wholeLines(std::string_view bytes)
{
    const size_t last = bytes.rfind('\n');
    return last == std::string_view::npos ? 0 : last + 1;
}

// What to write next from `at`: the rest of a line begun, or whole lines,
// as many as PIPE_BUF bytes hold, which a pipe takes all at once or not at
// all; the first alone when it is longer.
size_t nextPiece(std::string_view lines, size_t at)
{
    const auto lineEnd = [lines](size_t from) {
        const size_t lf = lines.find('\n', from);
        return lf == std::string_view::npos ? lines.size() : lf + 1;
    };
    if (at > 0 && lines[at - 1] != '\n')
        return lineEnd(at) - at;
    size_t end = lineEnd(at);
    for (size_t next; end < lines.size() && (next = lineEnd(end)) - at <= PIPE_BUF;)
        end = next;
    return end - at;
}

}  // namespace

File::File(const std::string &path)
{
    // Without O_NONBLOCK, opening a pipe waits for a reader, for ever if
    // none comes.
    constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    fd_ = ::open(path.c_str(), flags);
    if (fd_ == -1 && errno == ENOENT) {
        fd_ = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
        created_ = fd_ != -1;
        if (fd_ == -1 && errno == EEXIST)  // made meanwhile, or a link to nothing yet
            fd_ = ::open(path.c_str(), flags | O_CREAT, 0644);
    }
    if (fd_ == -1) {
        error_ = errno;
        struct stat status {};
        pipeUnread_ = error_ == ENXIO && ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
        return;
    }
    struct stat status {};
    regular_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
}

File::~File()
{
    if (fd_ != -1)
        ::close(fd_);
}

std::string File::reason() const
{
    return pipeUnread_ ? "the pipe has no reader" : std::strerror(error_);
}

int File::write(std::string_view lines, size_t &written, int wakeFd, const std::function<int()> &waitMs)
{
    written = 0;
    return regular_ ? writeFile(lines, written) : writePipe(lines, written, wakeFd, waitMs);
}

int File::writeFile(std::string_view lines, size_t &written)
{
    size_t done = 0;
    int error = 0;
    while (done < lines.size() && !error) {
        const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0)  // no progress: no room
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    written = wholeLines(lines.substr(0, done));
    // A full disk or the size limit cuts a write anywhere: the file is to
    // end on a whole line, as every reader of it expects.
    if (const off_t part = off_t(done - written); part > 0) {
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end >= part)
            (void)::ftruncate(fd_, end - part);
    }
    return error;
}

int File::writePipe(std::string_view lines, size_t &written, int wakeFd, const std::function<int()> &waitMs)
{
    while (written < lines.size()) {
        const ssize_t n = ::write(fd_, lines.data() + written, nextPiece(lines, written));
        if (n > 0) {
            written += size_t(n);
            continue;
        }
        if (n == -1 && errno == EINTR)
            continue;
        if (n == -1 && errno == EAGAIN) {
            if (const int error = waitForRoom(wakeFd, waitMs))
                return error;
            continue;
        }
        return n == 0 ? ENOSPC : errno;
    }
    return 0;
}

int File::waitForRoom(int wakeFd, const std::function<int()> &waitMs)
{
    for (;;) {
        const int ms = waitMs();
        if (ms == 0)
            return EAGAIN;
        pollfd fds[] = {{fd_, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, ms < 0 ? 2 : 1, ms);
        if (n == -1 && errno != EINTR)
            return errno;
        // Room, or an error (the reader gone) that the write tells.
        if (n > 0 && fds[0].revents != 0)
            return 0;
    }
}

int File::checkPresent()
{
    struct stat status {};
    if (::fstat(fd_, &status) == -1)
        return errno;
    // Removed while open: what is written goes nowhere anybody can read.
    return status.st_nlink == 0 ? ENOENT : 0;
}

bool File::isAt(const std::string &path) const
{
    struct stat mine {}, named {};
    if (::fstat(fd_, &mine) == -1)
        return true;
    if (::stat(path.c_str(), &named) == -1)
        return errno != ENOENT && errno != ENOTDIR;
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

}  // namespace record
