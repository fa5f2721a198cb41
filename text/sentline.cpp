/*
 * Builds and recognises the tags of sent lines, and turns the times between lines into text of one
 * width. TimeText picks which time to show: SinceMs works out a wait, SinceText words it.
 */
#include "sentline.h"

#include "clocktime.h"
#include "format.h"

#include <algorithm>

namespace text {

std::string SentTag(int socket, std::string_view origin)
{
    std::string tag = Format("%4d > [", socket);
    tag.append(origin).append("] ");
    return tag;
}

bool IsSentLine(std::string_view line)
{
    size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return false;
    if (line[i] == '-')
        ++i;
    const size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    // At least one digit must come before the mark, so "  12 > [all] hi" passes and " > [all] hi"
    // does not.
    return i > digits && line.substr(i, 4) == " > [";
}

std::int32_t SinceMs(std::int64_t fromMs, std::int64_t toMs)
{
    // 0 stands for no earlier line, not for the epoch.
    if (fromMs == 0)
        return noSince;
    // A clock set back is no negative wait.
    return std::int32_t(std::clamp<std::int64_t>(toMs - fromMs, 0, INT32_MAX));
}

QString SinceText(std::int32_t ms)
{
    // Seconds take over at eight digits' end: 99999999 gives "+99999999 ms", 100000000 gives
    // "+100000 s".
    QString shown;
    if (ms == noSince)
        shown = QStringLiteral("+-");
    else if (ms < 100'000'000)
        shown = QStringLiteral("+%1 ms").arg(ms);
    else
        shown = QStringLiteral("+%1 s").arg(ms / 1000);
    return shown.rightJustified(clockTimeLength, QLatin1Char(' '));
}

QString TimeText(TimesShown mode, qint64 arrivalMs, qint64 beforeMs, std::int32_t sinceSentMs)
{
    switch (mode) {
    case TimesShown::off:
    case TimesShown::arrival:
        break;
    case TimesShown::sinceBefore:
        return SinceText(SinceMs(beforeMs, arrivalMs));
    case TimesShown::sinceSent:
        return SinceText(sinceSentMs);
    }
    return ClockTime(arrivalMs);
}

namespace {

// Indexed by the value of TimesShown, so the order here must follow the enum's.
const char *const timesNames[] = {"off", "arrival", "before", "sent"};

}  // namespace

const char *TimesName(TimesShown mode)
{
    return timesNames[int(mode)];
}

bool TimesNamed(std::string_view name, TimesShown &mode)
{
    for (int m = 0; m <= int(TimesShown::sinceSent); ++m)
        if (name == timesNames[m]) {
            mode = TimesShown(m);
            return true;
        }
    // An unknown name leaves `mode` as it was.
    return false;
}

}  // namespace text
