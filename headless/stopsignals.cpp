/*
 * Turns SIGTERM and SIGINT into a byte in a pipe, whose read end the caller watches.
 */
#include "stopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace headless {
namespace {

int stopWrite = -1;

void stop(int)
{
    // The interrupted code may not have looked at its errno yet, and write() can change it.
    const int saved = errno;
    const char byte = 's';
    [[maybe_unused]] const ssize_t written = ::write(stopWrite, &byte, 1);
    errno = saved;
}

}  // namespace

int StopOnSignals()
{
    static const int stopRead = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        // Set before the handlers are installed, so that stop() never runs without a descriptor.
        stopWrite = ends[1];
        struct sigaction action {};
        action.sa_handler = stop;
        sigemptyset(&action.sa_mask);
        // Every thread's blocking calls go on: the event loop hears it.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        return ends[0];
    }();
    return stopRead;
}

}  // namespace headless
