/*
 * Whatever gives up a descriptor leaves -1 in fd_, so no number is closed twice.
 */
#include "fd.h"

#include <unistd.h>

#include <utility>

namespace support {

Fd::~Fd()
{
    reset();
}

Fd::Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd &Fd::operator=(Fd &&other) noexcept
{
    // Self-assignment would otherwise close the descriptor and keep -1.
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int Fd::release()
{
    return std::exchange(fd_, -1);
}

void Fd::reset()
{
    if (fd_ != -1)
        ::close(fd_);
    fd_ = -1;
}

}  // namespace support
