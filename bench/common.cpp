#include "common.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char **environ;

namespace bench {

// ---- the lines the clients send ---------------------------------------------

std::string payload(int client, int seq)
{
    char head[32];
    const int n = std::snprintf(head, sizeof head, "client %05d line %07d ", client, seq);
    std::string line(head, size_t(n));
    for (int i = n; i < lineBytes; ++i)
        line += char('a' + (i + client + seq) % 26);
    return line;
}

std::string payloadLines(int client, int first, int count)
{
    std::string out;
    out.reserve(size_t(count) * (lineBytes + 1));
    for (int k = first; k < first + count; ++k) {
        out += payload(client, k);
        out += '\n';
    }
    return out;
}

bool parsePayload(std::string_view text, int &client, int &seq)
{
    if (text.size() != size_t(lineBytes) || text.substr(0, 7) != "client ")
        return false;
    if (std::sscanf(std::string(text.substr(0, 26)).c_str(), "client %5d line %7d", &client, &seq) != 2 || client < 0 ||
        seq < 0)
        return false;
    return text == payload(client, seq);
}

void OrderCheck::line(std::string_view text)
{
    int client = -1, seq = -1;
    if (!parsePayload(text, client, seq) || size_t(client) >= next_.size()) {
        ++broken_;
        return;
    }
    ++whole_;
    if (seq != next_[size_t(client)])
        ++outOfOrder_;
    next_[size_t(client)] = seq + 1;
}

bool OrderCheck::complete() const
{
    if (broken_ != 0 || outOfOrder_ != 0)
        return false;
    for (int n : next_)
        if (n != linesEach_)
            return false;
    return true;
}

std::string OrderCheck::summary() const
{
    std::ostringstream s;
    s << whole_ << " whole lines, " << broken_ << " broken, " << outOfOrder_ << " out of order";
    long missing = 0;
    for (int n : next_)
        missing += std::max(0, linesEach_ - n);
    if (missing)
        s << ", about " << missing << " missing";
    return s.str();
}

// ---- memory -----------------------------------------------------------------

long statusKiB(pid_t pid, const char *field)
{
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n);
    return -1;
}

void resetPeakRss()
{
    // Writing 5 to clear_refs resets VmHWM to the present VmRSS.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---- child processes ----------------------------------------------------------

Child::Child(const std::vector<std::string> &argv, const std::vector<std::string> &setEnv,
             const std::string &stderrFile)
{
    int inPipe[2], outPipe[2];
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
    in_ = inPipe[1];
    out_ = outPipe[0];
}

Child::~Child()
{
    if (in_ != -1)
        ::close(in_);
    if (pid_ > 0 && !ended()) {
        ::kill(pid_, SIGKILL);
        waitEnd(10000);
    }
    if (out_ != -1)
        ::close(out_);
}

bool Child::readLine(std::string &line, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const size_t lf = buffered_.find('\n');
        if (lf != std::string::npos) {
            line = buffered_.substr(0, lf);
            buffered_.erase(0, lf + 1);
            return true;
        }
        if (out_ == -1)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<long>(0, left))) <= 0) {
            if (left <= 0)
                return false;  // looked once at least, even with no time to wait
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            ::close(out_);
            out_ = -1;
            if (!buffered_.empty()) {
                line.swap(buffered_);
                buffered_.clear();
                return true;
            }
            return false;
        }
        buffered_.append(chunk, size_t(n));
    }
}

bool Child::writeLine(const std::string &line)
{
    if (in_ == -1)
        return false;
    const std::string bytes = line + "\n";
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void Child::closeInput()
{
    if (in_ != -1)
        ::close(in_);
    in_ = -1;
}

bool Child::ended(int *status)
{
    if (pid_ <= 0)
        return true;
    if (!reaped_) {
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        reaped_ = r == pid_ || (r == -1 && errno == ECHILD);
    }
    if (reaped_ && status)
        *status = status_;
    return reaped_;
}

bool Child::waitEnd(int ms, int *status)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!ended(status)) {
        if (Clock::now() >= deadline)
            return false;
        ::usleep(1000);
    }
    return true;
}

void Child::terminate()
{
    if (pid_ > 0 && !ended())
        ::kill(pid_, SIGTERM);
}

void printResult(const std::string &key, double value)
{
    std::printf("result %s %.17g\n", key.c_str(), value);
    std::fflush(stdout);
}

void printResult(const std::string &key, const std::string &value)
{
    std::printf("result %s %s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

// ---- sockets ------------------------------------------------------------------

int connectLoopback(int port, int ms, int receiveBuffer)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s == -1)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            int r;
            do
                r = ::poll(&p, 1, ms);
            while (r == -1 && errno == EINTR);
            socklen_t len = sizeof error;
            if (r == 1)
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len);
            else
                error = ETIMEDOUT;
        }
    }
    if (error != 0) {
        ::close(s);
        errno = error;
        return -1;
    }
    // Back to blocking: the clients write and read in plain blocking calls.
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
    return s;
}

bool sendAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool listening(int port)
{
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // header
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted)
            return true;
    }
    return false;
}

std::string selfPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 50);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least p% of the values at or below it.
    const size_t rank = size_t(std::ceil(p / 100.0 * double(values.size())));
    if (p == 50 && values.size() % 2 == 0)
        return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

}  // namespace bench
