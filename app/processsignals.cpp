#include "processsignals.h"

#include "record.h"

#include <signal.h>

namespace {

void hangUp(int)
{
    record::AskReopen();
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The threads' blocking calls go on as if nothing had happened.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void SetProcessSignals()
{
    handle(SIGPIPE, SIG_IGN);
    handle(SIGXFSZ, SIG_IGN);
    handle(SIGHUP, hangUp);
}
