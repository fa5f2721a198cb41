#include "Unit3.h"

#include "display.h"
#include "format.h"
#include "net.h"
#include "steps.h"

void TSendRecvThread::Execute()
{
    try {
        // First, while the client's first bytes wait in the socket: they are
        // shown at most the lookup's bound late, and always after the lines
        // that say who sent them.
        net::AnnounceClient(CommSocket, ClientArrival);
        char text[1000];
        while (ReceiveLine(CommSocket, text, sizeof text) != -1)
            display::AppendLine(RecvMemo, text::Format("%4d : %s", CommSocket, text));
    } catch (const abi::__forced_unwind &) {
        throw;  // a thread being cancelled must unwind to its end
    } catch (...) {
        // A line that could not be shown (no memory for it, say) ends the
        // connection; said before the closed line, so that the operator
        // knows why this client went.
        const char *why = workers::CurrentError();
        workers::Attempt([&] {
            display::AppendLine(StatusMemo, text::Format("connection of socket %d failed: %s", CommSocket, why));
        });
    }

    // Each closing step runs whatever the ones before it threw.
    workers::Attempt([this] {
        display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", CommSocket));
    });
    // The entry goes before the descriptor. While the list shows this number
    // it is still ours, so a send or a disconnect the operator aims at the
    // entry cannot reach a newer client that was given the same number; and
    // no other entry can carry it meanwhile.
    bool listed = true;
    workers::Attempt([&] { listed = display::RemoveEntry(text::Format("%d", CommSocket)) != -1; });
    // Only this thread ever releases the descriptor (a disconnect just shuts
    // it down), so this cannot close a newer connection.
    net::CloseConnection(CommSocket);
    if (!listed)
        display::AppendLine(StatusMemo, "プログラムにバグがあります。チェックしてください。");
}
