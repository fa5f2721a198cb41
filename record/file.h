#pragma once
// The record file's descriptor, owned: record's own.

#include <string>

namespace record {

class File {
public:
    // Opens `path` for appending, creating it (0644) if need be; valid() is
    // false and error() says why when it cannot.
    explicit File(const std::string &path);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool valid() const { return fd_ != -1; }
    int error() const { return error_; }
    // Writes every byte, through partial writes and signals; 0, or the errno
    // of the write that failed.
    int writeAll(const std::string &bytes);
    // 0 while the file is still there; ENOENT once it has been removed, or
    // the errno of the check.
    int checkPresent();

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace record
