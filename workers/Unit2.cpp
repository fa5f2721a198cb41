#include "Unit2.h"

#include "closing.h"
#include "display.h"
#include "format.h"
#include "net.h"
#include "notices.h"
#include "steps.h"
#include "Unit3.h"

#include <cstring>
#include <exception>
#include <new>
#include <system_error>

std::atomic<int> ClientCount{0};

namespace {

// Why no thread could serve a client, in the status log's words. Call it
// only inside a catch handler.
const char *threadFailure()
{
    try {
        throw;
    } catch (const std::system_error &e) {
        return std::strerror(e.code().value());
    } catch (const std::bad_alloc &) {
        return "out of memory";
    } catch (...) {
        return workers::CurrentError();
    }
}

}  // namespace

void TWaitClientThread::Execute()
{
    // The client accepted last, until a thread of its own serves it: if the
    // listener gives up meanwhile, the client must not stay connected with
    // nobody to serve it, nor go without its closed line.
    int unserved = -1;
    try {
        for (;;) {
            net::Arrival arrival;
            const int s = unserved = AcceptClient(ListenSocket, arrival);
            if (s == -1)
                return;  // AcceptClient wrote "accept error" and closed the socket
            // The entry goes in first: a connection that ends at once must find it.
            display::AppendEntry(text::Format("%d", s));
            try {
                // Its accept lines are its own thread's: a peer whose name is
                // slow to come holds up that client alone.
                WorkerThread::Start<TSendRecvThread>(s, arrival);
            } catch (const std::exception &) {  // no thread, or no memory for one
                // Nobody could serve this client: say who it was (no lookup,
                // which would hold up the others), let it go, and keep
                // accepting the others.
                const char *why = threadFailure();
                workers::Attempt([&] { net::AnnounceClient(s, arrival, net::NameLookup::none); });
                display::Tell(display::Notice::ThreadError, s, why);
                unserved = -1;
                workers::CloseListed(s, workers::Patience::Brief);
                continue;
            }
            unserved = -1;
            if (++ClientCount >= 1000)
                display::AppendLine(StatusMemo, "再起動してください");
        }
    } catch (const abi::__forced_unwind &) {
        throw;  // a thread being cancelled must unwind to its end
    } catch (...) {
        // Whatever stops the listener (a log or the socket list out of
        // memory, say) is told, and the port is given up rather than left
        // open with nobody accepting on it.
        const char *why = workers::CurrentError();
        if (unserved != -1)
            workers::CloseListed(unserved, workers::Patience::Brief);
        workers::Attempt([&] {
            display::AppendLine(StatusMemo, text::Format("listener of socket %d stopped: %s", ListenSocket, why));
        });
        net::CloseListenSocket(ListenSocket);
    }
}
