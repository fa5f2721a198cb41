#pragma once
// Another process that a test runs: this test program again in one of its
// child roles, or any other program; and the roles' dispatch in main().

#include "fd.h"

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

#include <csignal>
#include <span>
#include <string>
#include <vector>

namespace support {

// How a child is started beside its program and arguments.
struct ChildOptions {
    // Changes to this process's environment: "NAME=value" sets, "NAME" removes.
    std::vector<std::string> environment;
    bool captureErrors = false;  // its standard error on a pipe too
    bool input = false;          // its standard input on a pipe (writeLine), else /dev/null
};

// A child process, its standard output on a pipe to this process, and its
// standard error too when asked (otherwise it writes where this process
// does), its standard input /dev/null or, when asked, a pipe. Started with fork and exec rather
// than QProcess: clang 14's ThreadSanitizer runtime fails on the clone()
// that QProcess makes, and a test should not depend on which compiler
// checks it. Killed, if it still runs, when this goes. NOT thread safe.
class Child {
public:
    // `program` is looked for in PATH when its name has no '/'.
    Child(const std::string &program, const std::vector<std::string> &arguments, const ChildOptions &options = {});
    // This test program again, offscreen, in the child role `role` (see
    // RunChildRole) with `arguments`.
    static Child inRole(const std::string &role, const std::vector<std::string> &arguments = {},
                        ChildOptions options = {});
    // The path of this test program.
    static std::string thisProgram();

    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // What it has written so far, to standard output and to standard error;
    // what has come is read without waiting.
    const QByteArray &output();
    const QByteArray &errors();
    // The whole lines of its standard output that no call has given yet,
    // without their LF.
    QStringList newLines();
    // Writes `line` and LF to its standard input (ChildOptions::input);
    // false when it has gone.
    bool writeLine(const std::string &line);

    // Whether it has ended, looked at without waiting.
    bool ended();
    // Waits up to `ms` for its end, reading its output and serving the event
    // loop meanwhile; whether it has ended.
    bool waitForEnd(int ms);
    void kill(int signal = SIGKILL);

    // How it ended, once it has: its exit status when it exited (-1 when a
    // signal ended it), the signal that ended it (0 when it exited).
    int exitCode() const;
    int endSignal() const;
    // Whether it has ended with exit status 0.
    bool endedWell() { return ended() && exitCode() == 0; }

private:
    // Runs the file `path` with `argv` (its name first).
    Child(std::vector<std::string> argv, const char *path, const ChildOptions &options);
    void readAvailable();

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    Fd inputPipe_;
    Fd outputPipe_;
    Fd errorPipe_;
    QByteArray output_;
    QByteArray errors_;
    qsizetype linesGiven_ = 0;  // where in output_ the next line begins
};

// One role this test program plays as a child of its own tests: asked for
// by its first argument, with `arguments` more after it.
struct ChildRole {
    const char *name;
    int arguments;
    int (*run)(int argc, char **argv);
};

// Runs the role that argv[1] names, if it is one of `roles`, leaving its
// exit status in `status` (64, said on standard error, when the count of
// arguments is not the role's); false when no role is asked for.
bool RunChildRole(int argc, char **argv, std::span<const ChildRole> roles, int &status);

}  // namespace support
