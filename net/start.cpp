// net::Start and the open-files limit: what the socket layer needs before
// the server serves.

#include "net.h"

#include "acceptpolicy.h"
#include "notices.h"
#include "sender.h"

#include <sys/resource.h>

#include <mutex>

namespace net {

void Start()
{
    static std::mutex mutex;
    static bool sending = false;
    static bool noticing = false;
    std::lock_guard lock(mutex);
    internal::measureReserve();
    internal::openSpare();
    // Each thread once, whichever of them failed to start last time.
    if (!sending) {
        internal::startSender();
        sending = true;
    }
    if (!noticing) {
        display::StartNotices();
        noticing = true;
    }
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
