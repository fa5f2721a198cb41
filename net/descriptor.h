#pragma once
// A descriptor owned by a scope until released: a listening socket while it
// is being made, an accepted one until its connection owns it. Private to
// net/.

#include <unistd.h>

#include <utility>

namespace net::internal {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ != -1)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

}  // namespace net::internal
