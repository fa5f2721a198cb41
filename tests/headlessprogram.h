#pragma once
// The real executable run with --headless for the headless suite: no
// DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM; its standard output and
// error gathered line by line, its standard input ours to write.

#include "support/fd.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace support {

// The program with --headless on a free port and `arguments`. Its settings
// go to `home`; its standard output to `stdoutTo` when given (a file or a
// pipe the test reads itself), else it is gathered here, as its standard
// error always is. `environment` changes the rest. Killed at the end if
// still running.
class HeadlessProgram {
public:
    HeadlessProgram(const QTemporaryDir &home, const QStringList &arguments, const QString &stdoutTo = {},
                    const std::function<void(QProcessEnvironment &)> &environment = {});
    ~HeadlessProgram();
    HeadlessProgram(const HeadlessProgram &) = delete;
    HeadlessProgram &operator=(const HeadlessProgram &) = delete;

    // The lines it has written so far, without their LF.
    const std::vector<std::string> &out();
    const std::vector<std::string> &err();
    // Whether `line` is among them within `ms`, the event loop running.
    bool wroteOut(const std::string &line, int ms = 20000);
    bool wroteErr(const std::string &line, int ms = 20000);
    // Standard error, whole, for a failure's message.
    QByteArray errors();

    // A command on its standard input, written before this returns: what
    // comes of it may then be waited for without the event loop.
    void command(const std::string &line);
    void closeInput() { process_.closeWriteChannel(); }

    // A client connected once it listens; none if it does not within 20 s.
    Fd connect();
    // The socket number it gave `client`, from its accept lines; -1 if
    // they have not come within 20 s.
    int socketOf(const Fd &client);

    // Whether it has ended within `ms`, the event loop running.
    bool ended(int ms = 20000);
    // Its exit status; -1 when a signal ended it.
    int status() const;
    void signal(int number);

    const int port;

private:
    void gather();

    QProcess process_;
    std::string outPartial_, errPartial_;
    std::vector<std::string> out_, err_;
};

// `text` with the tag the received log gives socket `socket`: "%4d : ".
std::string tagged(int socket, const std::string &text);

}  // namespace support
