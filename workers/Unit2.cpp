#include "Unit2.h"

#include "display.h"
#include "format.h"
#include "net.h"
#include "Unit3.h"

#include <exception>

std::atomic<int> ClientCount{0};

void TWaitClientThread::Execute()
{
    for (;;) {
        const int s = AcceptClient(ListenSocket);
        if (s == -1)
            return;  // AcceptClient wrote "accept error" and closed the socket
        const std::string entry = text::Format("%d", s);
        // The entry goes in first: a connection that ends at once must find it.
        display::AppendEntry(entry);
        try {
            WorkerThread::Start<TSendRecvThread>(s);
        } catch (const std::exception &) {  // no thread, or no memory for one
            // Nobody could serve this client: say so, let it go, and keep
            // accepting the others.
            display::AppendLine(StatusMemo, "thread error");
            display::RemoveEntry(entry);
            net::CloseConnection(s);
            continue;
        }
        if (++ClientCount >= 1000)
            display::AppendLine(StatusMemo, "再起動してください");
    }
}
