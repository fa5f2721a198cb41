#include "Unit2.h"

#include "display.h"
#include "format.h"
#include "net.h"
#include "steps.h"
#include "Unit3.h"

#include <exception>

std::atomic<int> ClientCount{0};

void TWaitClientThread::Execute()
{
    // The client accepted last, until a thread of its own serves it: if the
    // listener gives up meanwhile, the client must not stay connected with
    // nobody to serve it.
    int unserved = -1;
    try {
        for (;;) {
            net::Arrival arrival;
            const int s = unserved = AcceptClient(ListenSocket, arrival);
            if (s == -1)
                return;  // AcceptClient wrote "accept error" and closed the socket
            const std::string entry = text::Format("%d", s);
            // The entry goes in first: a connection that ends at once must find it.
            display::AppendEntry(entry);
            try {
                // Its accept lines are its own thread's: a peer whose name is
                // slow to come holds up that client alone.
                WorkerThread::Start<TSendRecvThread>(s, arrival);
            } catch (const std::exception &) {  // no thread, or no memory for one
                // Nobody could serve this client: say who it was (no lookup,
                // which would hold up the others), let it go, and keep
                // accepting the others.
                net::AnnounceClient(s, arrival, net::NameLookup::none);
                display::AppendLine(StatusMemo, "thread error");
                display::RemoveEntry(entry);
                net::CloseConnection(s);
                unserved = -1;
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
        if (unserved != -1) {
            // Its entry, if it went in: the number is still ours, so no other
            // entry carries it.
            workers::Attempt([&] { display::RemoveEntry(text::Format("%d", unserved)); });
            net::CloseConnection(unserved);
        }
        workers::Attempt([&] {
            display::AppendLine(StatusMemo, text::Format("listener of socket %d stopped: %s", ListenSocket, why));
        });
        net::CloseListenSocket(ListenSocket);
    }
}
