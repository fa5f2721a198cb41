/*
 * Holds one append-only descriptor from construction to destruction, and reports failures as errno
 * values rather than exceptions.
 */
#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace record {

File::File(const std::string &path)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ == -1)
        error_ = errno;
}

File::~File()
{
    if (fd_ != -1)
        ::close(fd_);
}

int File::writeAll(const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part: if 4 of 10 bytes go, done becomes 4 and the next call offers
        // the other 6.
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n == -1) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += size_t(n);
    }
    return 0;
}

int File::checkPresent()
{
    struct stat status {};
    if (::fstat(fd_, &status) == -1)
        return errno;
    // Removed while open: what is written goes nowhere anybody can read.
    return status.st_nlink == 0 ? ENOENT : 0;
}

}  // namespace record
