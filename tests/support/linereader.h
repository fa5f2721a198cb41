#pragma once
// Whole lines from a descriptor, each with a deadline.

#include <cstddef>
#include <string>

namespace support {

// Reads a socket or a pipe it does not own, line by line, keeping what has
// come of the next line. NOT thread safe.
class LineReader {
public:
    // With no descriptor (-1), the stream has ended already.
    explicit LineReader(int fd) : fd_(fd), atEnd_(fd < 0) {}
    // The next line, without its LF, into `line`; false when none is whole
    // within `ms` (0: only what has come) or the stream has ended. At the
    // end, an unfinished last line is given as a line.
    bool readLine(std::string &line, int ms);
    // Whether the stream has ended and every line of it has been given.
    bool ended() const { return atEnd_ && start_ == buffered_.size(); }

private:
    int fd_;
    bool atEnd_;
    std::string buffered_;
    size_t start_ = 0;  // where the next line begins in buffered_
};

}  // namespace support
