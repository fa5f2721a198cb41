/*
 * Runs a program as a child with pipes on its standard input and output, and sorts what it prints
 * into logs a test can wait on. The constructor forks and executes; afterwards newLines() drains
 * the output, writeLine() feeds the input, and ended() collects the exit status that endedWell()
 * reads. ChildLogs takes its lines from newLines(), which gives each line once, so two readers of
 * one child would split its output between them.
 */
#include "childprocess.h"

#include "waitfor.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace support {

ChildProcess::ChildProcess(const std::vector<std::string> &arguments, const std::vector<std::string> &environment)
    : ChildProcess(Program{QCoreApplication::applicationFilePath().toStdString()}, arguments, environment)
{
}

ChildProcess::ChildProcess(const Program &program, const std::vector<std::string> &arguments,
                           const std::vector<std::string> &environment)
{
    int in[2], out[2];
    // Close-on-exec keeps these ends out of the programs run: a child holding the write end of its
    // own input would never see that input end.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    // Made before the fork: the child may only call what is safe there.
    const std::string &path = program.name;
    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    // Pointers are taken only once env is complete, since growing the vector moves its strings.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // A write to a child that has gone must fail, not end this process.
    ::signal(SIGPIPE, SIG_IGN);
    // If the fork fails, pid_ is -1 and started() is false. If only the exec fails, started() is
    // true and the child ends with status 127.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay so across exec
        // The copies stay open across exec.
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execvpe(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Only this process's ends are kept, so writing can fail once the child has gone. The reading
    // end alone is made non-blocking: writeLine() may wait on a full pipe.
    input_ = Fd(in[1]);
    output_ = Fd(out[0]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess()
{
    // A child already reaped must not be signalled: its number may belong to another process by
    // then.
    if (pid_ > 0 && !ended()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

QStringList ChildProcess::newLines()
{
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(output_.get(), buffer, sizeof buffer)) > 0)
        pending_.append(buffer, n);
    QStringList out;
    // Decoded as whole lines, so a character split between two reads stays intact. "ab\ncd" gives
    // "ab" and keeps "cd" for a later call.
    for (qsizetype end; (end = pending_.indexOf('\n')) != -1; pending_.remove(0, end + 1))
        out << QString::fromUtf8(pending_.left(end));
    return out;
}

bool ChildProcess::writeLine(const std::string &line)
{
    const std::string bytes = line + "\n";
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(input_.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool ChildProcess::ended()
{
    // A child can be reaped only once, so the result is remembered and status_ stays valid for
    // later calls.
    if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_)
        ended_ = true;
    return ended_;
}

bool ChildProcess::endedWell()
{
    return ended() && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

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
    // The "=" before the number and the line's end after it keep 80 from matching 180 or 8080.
    const QString established = QString(" port=%1").arg(clientPort);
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
        return recv.filter(QRegularExpression(" : " + QRegularExpression::escape(text) + "$")).size() == 1;
    });
}

bool ChildLogs::waitEvent(const QString &event)
{
    // An event read earlier satisfies this at once, since read() only adds to the lists.
    return waitFor([&] { read(); return events.contains(event); });
}

bool ChildLogs::waitOther(const QString &line, int ms)
{
    return waitFor([&] { read(); return other.contains(line); }, ms);
}

}  // namespace support
