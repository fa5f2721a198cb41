#include "Unit3.h"

#include "display.h"
#include "format.h"
#include "net.h"

#include <exception>

namespace {

// Runs one step of the connection's life; what it throws (no memory for a
// line, say) ends that step alone, so that the closing steps all run.
template <class Step>
void step(Step s)
{
    try {
        s();
    } catch (const std::exception &) {
    }
}

}  // namespace

void TSendRecvThread::Execute()
{
    step([this] {
        char text[1000];
        while (ReceiveLine(CommSocket, text, sizeof text) != -1)
            display::AppendLine(RecvMemo, text::Format("%4d : %s", CommSocket, text));
    });

    step([this] { display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", CommSocket)); });
    // The entry goes before the descriptor. While the list shows this number
    // it is still ours, so a send or a disconnect the operator aims at the
    // entry cannot reach a newer client that was given the same number; and
    // no other entry can carry it meanwhile.
    bool listed = true;
    step([&] { listed = display::RemoveEntry(text::Format("%d", CommSocket)) != -1; });
    // Only this thread ever releases the descriptor (a disconnect just shuts
    // it down), so this cannot close a newer connection.
    net::CloseConnection(CommSocket);
    if (!listed)
        display::AppendLine(StatusMemo, "プログラムにバグがあります。チェックしてください。");
}
