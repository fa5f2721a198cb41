/*
 * Starts a process with its standard input and output on pipes, and follows it until it is reaped.
 * The constructor leaves pid_ at -1 if a pipe or the spawn fails, and ended() then answers true.
 * ended() is the one place that reaps; waitEnd(), terminate() and the destructor all go through
 * it.
 */
#include "child.h"

#include "support/waitfor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char **environ;

namespace bench {

Child::Child(const std::vector<std::string> &argv, const std::vector<std::string> &setEnv,
             const std::string &stderrFile)
{
    int inPipe[2], outPipe[2];
    // Close-on-exec keeps these descriptors out of other children, which could otherwise hold a
    // pipe open and delay its end of file. The copies made onto 0 and 1 do not inherit the flag.
    if (::pipe2(inPipe, O_CLOEXEC) != 0)
        return;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    if (!stderrFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // A variable named in setEnv loses its inherited entry: with "A=1" given, "A=0" is
        // dropped, while "AB=0" stays because whole names are compared.
        const bool replaced = std::any_of(setEnv.begin(), setEnv.end(),
                                          [&](const std::string &s) { return s.substr(0, s.find('=')) == name; });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), setEnv.begin(), setEnv.end());
    std::vector<char *> args, envp;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // Only pointers are taken, so env must be complete by now and outlive the spawn.
    for (const auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    started_ = Clock::now();
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    if (error != 0) {
        errno = error;
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        return;
    }
    pid_ = pid;
    in_ = support::Fd(inPipe[1]);
    out_ = support::Fd(outPipe[0]);
    lines_ = support::LineReader(out_.get());
}

Child::~Child()
{
    closeInput();
    if (pid_ > 0 && !ended()) {
        ::kill(pid_, SIGKILL);
        waitEnd(10000);
    }
}

bool Child::writeLine(const std::string &line)
{
    if (in_.get() == -1)
        return false;
    const std::string bytes = line + "\n";
    size_t done = 0;
    // A pipe may take only part of the bytes, so the rest is offered again.
    while (done < bytes.size()) {
        const ssize_t n = ::write(in_.get(), bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void Child::closeInput()
{
    in_.reset();
}

bool Child::ended(int *status)
{
    if (pid_ <= 0)
        return true;
    if (!reaped_) {
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        // Remembered, because once reaped the pid may be given to another process and must not be
        // waited for or signalled again.
        reaped_ = r == pid_ || (r == -1 && errno == ECHILD);
    }
    if (reaped_ && status)
        *status = status_;
    return reaped_;
}

bool Child::waitEnd(int ms, int *status)
{
    return support::waitFor([&] { return ended(status); }, ms, {.events = false, .everyMs = 1});
}

void Child::terminate()
{
    if (pid_ > 0 && !ended())
        ::kill(pid_, SIGTERM);
}

}  // namespace bench
