#include "process.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace support {

bool waitsInAccept(int listenSocket)
{
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile call("/proc/self/task/" + task + "/syscall");
        if (!call.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = call.readAll().split(' ');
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
    tight.rlim_cur = rlim_t(vmKiB + 16) * 1024;  // less than the smallest stack and its guard
    set_ = ::setrlimit(RLIMIT_AS, &tight) == 0;
}

NoRoomForThreads::~NoRoomForThreads()
{
    ::setrlimit(RLIMIT_AS, &saved_);
}

}  // namespace support
