#pragma once
// This test program run again as a child in another role (a server under a
// limit, say), its standard input and output on pipes; and the logs such a
// child prints, one "status ", "recv " or "event " line each.

#include "fd.h"

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

// Started with fork and exec rather than QProcess: clang 14's
// ThreadSanitizer runtime fails on the clone() that QProcess makes, and a
// test should not depend on which compiler checks it. Killed at the end if
// still running.
class ChildProcess {
public:
    // This program with `arguments`, and `environment` ("NAME=value") added
    // to this process's own.
    explicit ChildProcess(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {});
    // Another program, looked for in PATH when its name has no '/'.
    struct Program {
        std::string name;
    };
    ChildProcess(const Program &program, const std::vector<std::string> &arguments,
                 const std::vector<std::string> &environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return pid_ > 0; }
    // The whole lines it has written since the last call; never waits.
    QStringList newLines();
    // Writes `line` and LF to its standard input; false when it has gone.
    bool writeLine(const std::string &line);
    bool ended();
    bool endedWell();

private:
    pid_t pid_ = -1;
    Fd input_;
    Fd output_;
    QByteArray pending_;
    bool ended_ = false;
    int status_ = 0;
};

// A child's logs as it prints them ("status ", "recv ", "event " lines),
// with the port it prints first ("port N"); other lines in `other`.
struct ChildLogs {
    explicit ChildLogs(ChildProcess &process) : child(process) {}
    void read();
    // The number the child gave the client whose local port is `clientPort`, or -1.
    int socketOf(int clientPort) const;
    // Clients refused for want of descriptors, each line with its count.
    int refused() const;
    bool waitRecv(const QString &text);
    bool waitEvent(const QString &event);
    // Waits (20 s at most) for a line of `other` that `line` is; whether it came.
    bool waitOther(const QString &line, int ms = 20000);

    ChildProcess &child;
    int port = 0;
    QStringList status, recv, events, other;
};

}  // namespace support
