#pragma once
// The logs that a child of the tests in a server's role prints, one
// "status ", "recv " or "event " line each.

#include "child.h"

#include <QStringList>

namespace support {

// A child's logs as it prints them ("status ", "recv ", "event " lines),
// with the port it prints first ("port N"); other lines in `other`.
struct ChildLogs {
    explicit ChildLogs(Child &process) : child(process) {}
    void read();
    // The number the child gave the client whose local port is `clientPort`, or -1.
    int socketOf(int clientPort) const;
    // Clients refused for want of descriptors, each line with its count.
    int refused() const;
    bool waitRecv(const QString &text);
    bool waitEvent(const QString &event);
    // Waits (20 s at most) for a line of `other` that `line` is; whether it came.
    bool waitOther(const QString &line, int ms = 20000);

    Child &child;
    int port = 0;
    QStringList status, recv, events, other;
};

}  // namespace support
