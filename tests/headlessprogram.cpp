/*
 * Runs the server program as a child process without a display and lets a test talk to it through
 * its standard streams, signals and loopback connections. Output is pulled in only when asked for:
 * each query first drains both pipes, cuts what came into whole lines and keeps them for the
 * object's life. Waits therefore repeat such queries, and also find lines written before the wait
 * began.
 */
#include "headlessprogram.h"

#include "support/loopback.h"
#include "support/waitfor.h"

#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

namespace support {
namespace {

bool has(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool startsWith(const std::vector<std::string> &lines, const std::string &head)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(head); });
}

// A read can stop in the middle of a line, so the tail waits in `partial`: with "ab" held, reading
// "c\nde" adds the line "abc" and leaves "de".
void split(const QByteArray &read, std::string &partial, std::vector<std::string> &lines)
{
    partial.append(read.constData(), size_t(read.size()));
    size_t start = 0;
    for (size_t lf; (lf = partial.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(partial.substr(start, lf - start));
    partial.erase(0, start);
}

}  // namespace

std::string tagged(int socket, const std::string &text)
{
    char tag[32];
    std::snprintf(tag, sizeof tag, "%4d : ", socket);
    return tag + text;
}

HeadlessProgram::HeadlessProgram(const QTemporaryDir &home, const QStringList &arguments, const QString &stdoutTo,
                                 const std::function<void(QProcessEnvironment &)> &environment)
    : port(freePort())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    // Lines are decoded, and --json's texts written, in UTF-8.
    env.insert("LC_ALL", "C.UTF-8");
    // Runs after the settings above, so a test can override any of them.
    if (environment)
        environment(env);
    process_.setProcessEnvironment(env);
    // With a file given, the output bypasses the pipe and out() stays empty.
    if (!stdoutTo.isEmpty())
        process_.setStandardOutputFile(stdoutTo);
    process_.start(LINESERVER_PROGRAM, QStringList{"--headless", "--port", QString::number(port)} + arguments);
}

HeadlessProgram::~HeadlessProgram()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void HeadlessProgram::gather()
{
    split(process_.readAllStandardOutput(), outPartial_, out_);
    split(process_.readAllStandardError(), errPartial_, err_);
}

const std::vector<std::string> &HeadlessProgram::out()
{
    gather();
    return out_;
}

const std::vector<std::string> &HeadlessProgram::err()
{
    gather();
    return err_;
}

bool HeadlessProgram::wroteOut(const std::string &line, int ms)
{
    return waitFor([&] { return has(out(), line); }, ms);
}

bool HeadlessProgram::wroteErr(const std::string &line, int ms)
{
    return waitFor([&] { return has(err(), line); }, ms);
}

QByteArray HeadlessProgram::errors()
{
    QByteArray all;
    for (const std::string &line : err())
        all += QByteArray::fromStdString(line) + '\n';
    return all;
}

void HeadlessProgram::command(const std::string &line)
{
    process_.write(QByteArray::fromStdString(line + "\n"));
    process_.waitForBytesWritten(5000);
}

Fd HeadlessProgram::connect()
{
    // The program's exit ends the wait too, so a failed start does not cost the full 20 s.
    if (!waitFor([&] { return startsWith(err(), "listen socket ") || ended(0); }, 20000))
        return Fd();
    return connectClient(port, nullptr, AF_INET, 0, 5000);
}

int HeadlessProgram::socketOf(const Fd &client)
{
    // The "port=" in front keeps port 1234 from matching a line that ends in 41234.
    const std::string established = "port=" + std::to_string(localPort(client.get()));
    int socket = -1;
    // Only a "comm socket no=" line directly after the "established" one counts; until it comes,
    // the search is repeated over all lines so far. Its number starts after the 15 characters of
    // that head.
    waitFor([&] {
        const std::vector<std::string> &lines = err();
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].starts_with("connection is established from client=") && lines[i].ends_with(established) &&
                lines[i + 1].starts_with("comm socket no="))
                socket = std::stoi(lines[i + 1].substr(15));
        return socket != -1;
    });
    return socket;
}

bool HeadlessProgram::ended(int ms)
{
    waitFor([&] { return process_.state() == QProcess::NotRunning; }, ms);
    // Takes in what the program wrote just before it exited.
    gather();
    return process_.state() == QProcess::NotRunning;
}

int HeadlessProgram::status() const
{
    // Has meaning only once ended() has returned true; -1 stands for a crash, which includes death
    // by a signal.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void HeadlessProgram::signal(int number)
{
    ::kill(pid_t(process_.processId()), number);
}

}  // namespace support
