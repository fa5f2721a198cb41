#include "child.h"

#include "waitfor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern char **environ;

namespace support {

namespace {

// This process's environment with `changes` made to it.
std::vector<std::string> environmentWith(const std::vector<std::string> &changes)
{
    std::vector<std::string> all;
    for (char **e = environ; *e; ++e)
        all.emplace_back(*e);
    for (const std::string &change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(all, [&](const std::string &e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.size() > name.size())
            all.push_back(change);
    }
    return all;
}

// What exec hands a program as its arguments: its name, then `arguments`.
std::vector<std::string> named(const std::string &name, const std::vector<std::string> &arguments)
{
    std::vector<std::string> all{name};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

// Where `program` is: itself when its name has a '/', else the first of
// PATH's folders that has it.
std::string located(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return program;
}

std::vector<char *> pointersTo(std::vector<std::string> &strings)
{
    std::vector<char *> out;
    for (std::string &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Appends what has come on `pipe` to `to`, without waiting; at its end the
// pipe is closed.
void readPipe(Fd &pipe, QByteArray &to)
{
    while (pipe.get() != -1) {
        char buffer[65536];
        const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
        if (n > 0)
            to.append(buffer, n);
        else if (n == 0)
            pipe.reset();
        else if (errno != EINTR)
            return;
    }
}

}  // namespace

Child::Child(const std::string &program, const std::vector<std::string> &arguments, const ChildOptions &options)
    : Child(named(program, arguments), located(program).c_str(), options)
{
}

Child::Child(std::vector<std::string> argv, const char *path, const ChildOptions &options)
{
    // Everything the child needs is made before the fork: between fork and
    // exec a process with threads may only make calls that are safe in a
    // signal handler.
    std::vector<char *> argp = pointersTo(argv);
    std::vector<std::string> environment = environmentWith(options.environment);
    std::vector<char *> envp = pointersTo(environment);
    int in[2] = {-1, -1};
    if (options.input) {
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        // A write to a child that has gone must fail, not end this process.
        ::signal(SIGPIPE, SIG_IGN);
    } else {
        in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    Fd input(in[0]), inWrite(in[1]);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    Fd outRead(out[0]), outWrite(out[1]);
    int err[2] = {-1, -1};
    if (options.captureErrors && ::pipe2(err, O_CLOEXEC) != 0)
        return;
    Fd errRead(err[0]), errWrite(err[1]);

    pid_ = ::fork();
    if (pid_ == 0) {
        ::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay so across exec
        // The copies stay open across exec.
        ::dup2(input.get(), STDIN_FILENO);
        ::dup2(outWrite.get(), STDOUT_FILENO);
        if (errWrite.get() != -1)
            ::dup2(errWrite.get(), STDERR_FILENO);
        ::execve(path, argp.data(), envp.data());
        ::_exit(127);
    }
    if (pid_ < 0)
        return;
    inputPipe_ = std::move(inWrite);
    outputPipe_ = std::move(outRead);
    errorPipe_ = std::move(errRead);
    for (const Fd *p : {&outputPipe_, &errorPipe_})
        if (p->get() != -1)
            ::fcntl(p->get(), F_SETFL, O_NONBLOCK);
}

Child Child::inRole(const std::string &role, const std::vector<std::string> &arguments, ChildOptions options)
{
    std::vector<std::string> all{role};
    all.insert(all.end(), arguments.begin(), arguments.end());
    options.environment.insert(options.environment.begin(), "QT_QPA_PLATFORM=offscreen");
    // The very file this process runs, even when a build has replaced it
    // meanwhile; named by its path, for Qt takes the application's name
    // from that.
    return Child(named(thisProgram(), all), "/proc/self/exe", options);
}

std::string Child::thisProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

Child::~Child()
{
    if (started() && !ended()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

void Child::readAvailable()
{
    readPipe(outputPipe_, output_);
    readPipe(errorPipe_, errors_);
}

const QByteArray &Child::output()
{
    readAvailable();
    return output_;
}

const QByteArray &Child::errors()
{
    readAvailable();
    return errors_;
}

QStringList Child::newLines()
{
    readAvailable();
    QStringList out;
    for (qsizetype end; (end = output_.indexOf('\n', linesGiven_)) != -1; linesGiven_ = end + 1)
        out << QString::fromUtf8(output_.mid(linesGiven_, end - linesGiven_));
    return out;
}

bool Child::writeLine(const std::string &line)
{
    const std::string bytes = line + "\n";
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(inputPipe_.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool Child::ended()
{
    readAvailable();
    if (!ended_ && started()) {
        int r;
        do
            r = ::waitpid(pid_, &status_, WNOHANG);
        while (r == -1 && errno == EINTR);
        ended_ = r == pid_;
        if (ended_)
            readAvailable();  // what it wrote last, if nobody else holds its pipes
    }
    return ended_;
}

bool Child::waitForEnd(int ms)
{
    return waitFor([&] { return ended(); }, ms);
}

void Child::kill(int signal)
{
    if (started() && !ended())
        ::kill(pid_, signal);
}

int Child::exitCode() const
{
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int Child::endSignal() const
{
    return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

bool RunChildRole(int argc, char **argv, std::span<const ChildRole> roles, int &status)
{
    if (argc < 2)
        return false;
    for (const ChildRole &role : roles) {
        if (std::strcmp(argv[1], role.name) != 0)
            continue;
        if (argc != 2 + role.arguments) {
            std::fprintf(stderr, "%s takes %d arguments, not %d\n", role.name, role.arguments, argc - 2);
            status = 64;
        } else {
            status = role.run(argc, argv);
        }
        return true;
    }
    return false;
}

}  // namespace support
