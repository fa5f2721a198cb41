#include "linereader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace support {

bool LineReader::readLine(std::string &line, int ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const size_t lf = buffered_.find('\n', start_);
        if (lf != std::string::npos) {
            line.assign(buffered_, start_, lf - start_);
            start_ = lf + 1;
            return true;
        }
        // The lines given go at once, not one at a time: a flood's client
        // would otherwise move its whole buffer for every line.
        buffered_.erase(0, start_);
        start_ = 0;
        if (atEnd_)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<long>(0, left))) <= 0) {
            if (left <= 0)
                return false;  // looked once at least, even with no time to wait
            continue;
        }
        char chunk[65536];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            atEnd_ = true;
            if (buffered_.empty())
                return false;
            line.swap(buffered_);
            buffered_.clear();
            return true;
        }
        buffered_.append(chunk, size_t(n));
    }
}

}  // namespace support
