#pragma once
// A descriptor that becomes readable once, for good, to wake a thread out
// of poll(2): record's own.

namespace record::internal {

class Wake {
public:
    Wake();
    ~Wake();
    Wake(const Wake &) = delete;
    Wake &operator=(const Wake &) = delete;

    // 0, or the errno of making it.
    int error() const { return error_; }
    int fd() const { return fd_; }
    // Any thread.
    void raise();

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace record::internal
