#include "clocktime.h"

#include <ctime>

namespace text {

qint64 WallClockMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString ClockTime(qint64 ms)
{
    // Lines come many to a second: the second's local time is worked out
    // once (localtime_r reads the zone each time), per thread.
    thread_local qint64 lastSecond = -1;
    thread_local QString lastText;
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != lastSecond) {
        const std::time_t t = std::time_t(second);
        std::tm local{};
        localtime_r(&t, &local);
        char hms[16];
        std::strftime(hms, sizeof hms, "%H:%M:%S", &local);
        lastText = QString::fromLatin1(hms);
        lastSecond = second;
    }
    const int milli = int(ms - second * 1000);
    QString out;
    out.reserve(clockTimeLength);
    out += lastText;
    out += QLatin1Char('.');
    out += QLatin1Char(char('0' + milli / 100));
    out += QLatin1Char(char('0' + milli / 10 % 10));
    out += QLatin1Char(char('0' + milli % 10));
    return out;
}

}  // namespace text
