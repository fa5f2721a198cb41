/*
 * Sorts the lines a child prints into lists by their prefix, then answers questions from those
 * lists. The wait functions call read() at each try; socketOf() and refused() look only at what
 * has been read before.
 */
#include "childlogs.h"

#include "waitfor.h"

#include <QRegularExpression>

namespace support {

void ChildLogs::read()
{
    for (const QString &l : child.newLines()) {
        if (l.startsWith("port "))
            port = l.mid(5).toInt();
        else if (l.startsWith("status "))
            status << l.mid(7);
        else if (l.startsWith("recv "))
            recv << l.mid(5);
        else if (l.startsWith("event "))
            events << l.mid(6);
        else
            other << l;
    }
}

int ChildLogs::socketOf(int clientPort) const
{
    const QString established = QString(" port=%1").arg(clientPort);
    // The number comes in a later line than the port: the first "comm socket no=" line after the
    // one ending in " port=N" gives it.
    for (qsizetype at = 0; at < status.size(); ++at)
        if (status[at].startsWith("connection is established") && status[at].endsWith(established))
            for (qsizetype next = at + 1; next < status.size(); ++next)
                if (status[next].startsWith("comm socket no="))
                    return status[next].mid(15).toInt();
    return -1;
}

int ChildLogs::refused() const
{
    static const QRegularExpression line(
        "^accept error: too many open files, connection refused(?: \\((\\d+) more in the last second\\))?$");
    // A line without the bracket counts 1, its empty capture converting to 0; one with "(4 more in
    // the last second)" counts 5.
    int n = 0;
    for (const QString &l : status)
        if (const auto m = line.match(l); m.hasMatch())
            n += 1 + m.captured(1).toInt();
    return n;
}

bool ChildLogs::waitRecv(const QString &text)
{
    return waitFor([&] {
        read();
        // Exactly one: a text received twice does not satisfy this.
        return recv.filter(QRegularExpression(" : " + QRegularExpression::escape(text) + "$")).size() == 1;
    });
}

bool ChildLogs::waitEvent(const QString &event)
{
    return waitFor([&] { read(); return events.contains(event); });
}

bool ChildLogs::waitOther(const QString &line, int ms)
{
    return waitFor([&] { read(); return other.contains(line); }, ms);
}

}  // namespace support
