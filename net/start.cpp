// net::Start and the open-files limit: what the socket layer needs before
// the server serves.

#include "net.h"

#include "acceptpolicy.h"
#include "sender.h"

#include <sys/resource.h>

#include <mutex>

namespace net {

void Start()
{
    static std::mutex mutex;
    static bool started = false;
    std::lock_guard lock(mutex);
    if (started)
        return;
    internal::openSpare();
    internal::startSender();
    started = true;
}

long RaiseOpenFilesLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return long(limit.rlim_cur);
}

}  // namespace net
