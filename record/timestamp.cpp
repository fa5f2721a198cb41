/*
 * Formats epoch milliseconds as local time, reusing the kept text for a repeated time and its date
 * and offset within a second.
 */
#include "timestamp.h"

#include <cstdio>
#include <cstdlib>

namespace record::internal {

void Stamp::append(std::int64_t ms, std::string &out)
{
    // -1 is itself a valid time, so only the empty text shows that nothing is kept yet.
    if (ms == ms_ && !text_.empty()) {
        out += text_;
        return;
    }
    // Floored, so that a time before the epoch still has 0..999 ms.
    std::int64_t seconds = ms / 1000;
    int milli = int(ms % 1000);
    // Division truncates towards zero: -1500 gives -1 and -500, corrected here to -2 and 500.
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    if (seconds != second_) {
        second_ = std::time_t(seconds);
        std::tm local{};
        ::localtime_r(&second_, &local);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
        dateTime_ = text;
        // The sign is printed apart, so -12600 becomes 12600 and reads "-03:30".
        const long offset = std::labs(local.tm_gmtoff);
        std::snprintf(text, sizeof text, "%c%02ld:%02ld", local.tm_gmtoff < 0 ? '-' : '+', offset / 3600,
                      offset % 3600 / 60);
        offset_ = text;
    }
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", milli);
    text_ = dateTime_ + fraction + offset_;
    ms_ = ms;
    out += text_;
}

}  // namespace record::internal
