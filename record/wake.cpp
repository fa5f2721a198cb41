#include "wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace record::internal {

Wake::Wake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ == -1)
        error_ = errno;
}

Wake::~Wake()
{
    if (fd_ != -1)
        ::close(fd_);
}

void Wake::raise()
{
    const std::uint64_t one = 1;
    // Nothing reads it: it stays readable, and a second raise is not needed.
    (void)::write(fd_, &one, sizeof one);
}

}  // namespace record::internal
