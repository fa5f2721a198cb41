#include "process.h"

#include "waitfor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace support {

bool waitsInAccept(int listenSocket)
{
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile call("/proc/self/task/" + task + "/syscall");
        // A thread can end between the listing and this open; it is passed over.
        if (!call.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = call.readAll().split(' ');
        // The call number is decimal, the arguments hexadecimal: descriptor 16 reads as 0x10. A
        // thread on the processor gives the single word "running", which the size test rejects.
        if (fields.size() > 1 && fields[0].toInt() == SYS_accept4 && fields[1].toInt(nullptr, 16) == listenSocket)
            return true;
    }
    return false;
}

std::vector<Fd> holdFreeNumbersBelow(int n)
{
    std::vector<Fd> held;
    held.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));  // itself the lowest free number
    const int devnull = held.front().get();
    for (int fd = 0; fd < n; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && ::dup3(devnull, fd, O_CLOEXEC) == fd)
            held.emplace_back(fd);
    return held;
}

void OneHeapForAllThreads()
{
    ::mallopt(M_ARENA_MAX, 1);
}

NoRoomForThreads::NoRoomForThreads()
{
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);  // big blocks from the heap too (32 MiB is the most)
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);  // and the heap not given back
    ::free(::malloc(16 << 20));
    ::getrlimit(RLIMIT_AS, &saved_);
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    long vmKiB = 0;
    for (const QByteArray &l : status.readAll().split('\n'))
        if (l.startsWith("VmSize:"))
            vmKiB = l.mid(7).trimmed().split(' ').first().toLong();
    rlimit tight = saved_;
    // Less than the smallest stack and its guard. ThreadSanitizer's runtime
    // maps memory of its own as threads come, and its threads' stacks are
    // four times as large: it is left more room, still less than a stack.
#ifdef LINESERVER_SANITIZE_THREAD
    constexpr long marginKiB = 128;
#else
    constexpr long marginKiB = 16;
#endif
    tight.rlim_cur = rlim_t(vmKiB + marginKiB) * 1024;
    set_ = ::setrlimit(RLIMIT_AS, &tight) == 0;
}

NoRoomForThreads::~NoRoomForThreads()
{
    ::setrlimit(RLIMIT_AS, &saved_);
}

ChildEnd RunSelf(std::initializer_list<const char *> arguments, int ms)
{
    ChildEnd end;
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return end;
    Fd errors(err[0]);
    Fd written(err[1]);
    // Made before the fork: the child only executes.
    const std::string path = QCoreApplication::applicationFilePath().toStdString();
    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (const char *a : arguments)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == -1)
        return end;
    if (pid == 0) {
        ::dup2(written.get(), STDERR_FILENO);  // the copy stays open across exec
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    written.reset();
    ::fcntl(errors.get(), F_SETFL, O_NONBLOCK);
    const auto readErrors = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(errors.get(), buffer, sizeof buffer)) > 0)
            end.errors.append(buffer, size_t(n));
    };
    int status = 0;
    bool ended = false;
    waitFor(
        [&] {
            readErrors();  // so that a child with much to say is not held up by a full pipe
            ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        },
        ms);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return end;
    }
    readErrors();
    end.status = status;
    return end;
}

}  // namespace support
