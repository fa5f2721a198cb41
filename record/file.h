#pragma once
// The record file's descriptor, owned: record's own.

#include <functional>
#include <string>
#include <string_view>

namespace record {

class File {
public:
    // Opens `path` for appending without waiting for anything, creating it
    // (0644) if it is not there. A pipe opens only while something reads
    // it. valid() is false, and reason() says why, when it cannot be opened.
    explicit File(const std::string &path);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool valid() const { return fd_ != -1; }
    // Why it could not be opened, as the status log says it.
    std::string reason() const;
    // Whether this open made the file.
    bool created() const { return created_; }

    // Writes `lines` (each ended by LF) through partial writes and
    // signals; 0, or the errno of the write that failed. `written` is what
    // went, in whole lines: what part of a line went to a file is cut off
    // again. A pipe (or a terminal) takes a few lines at a time, each write
    // whole or not at all, and is waited for while it has no room, for as
    // long as `waitMs()` says each time (-1: until it has room or `wakeFd`
    // is readable, then it is asked again); when the time is up: EAGAIN.
    int write(std::string_view lines, size_t &written, int wakeFd, const std::function<int()> &waitMs);
    // 0 while the file is still there; ENOENT once it has been removed, or
    // the errno of the check.
    int checkPresent();
    // Whether `path` still names this file: false once it has been renamed,
    // or another file put in its place.
    bool isAt(const std::string &path) const;

private:
    int writeFile(std::string_view lines, size_t &written);
    int writePipe(std::string_view lines, size_t &written, int wakeFd, const std::function<int()> &waitMs);
    // 0 once the pipe has room (or an error to tell); EAGAIN when the
    // time is up; or the errno of poll(2).
    int waitForRoom(int wakeFd, const std::function<int()> &waitMs);

    int fd_ = -1;
    int error_ = 0;
    bool created_ = false;
    bool regular_ = false;
    bool pipeUnread_ = false;  // not opened: a pipe with no reader
};

}  // namespace record
