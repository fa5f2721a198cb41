#pragma once
// A descriptor that closes itself.

namespace support {

// Owns one descriptor (or none, -1). Moving leaves -1 behind. NOT thread safe.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd &&other) noexcept;
    Fd &operator=(Fd &&other) noexcept;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return fd_; }
    // Gives the descriptor up without closing it; the caller closes it.
    int release();
    // Closes the descriptor now, if any.
    void reset();

private:
    int fd_ = -1;
};

}  // namespace support
