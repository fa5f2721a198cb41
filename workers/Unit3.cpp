#include "Unit3.h"

#include "display.h"
#include "net.h"

void TSendRecvThread::Execute()
{
    char text[1000];
    while (ReceiveLine(CommSocket, text, sizeof text) != -1)
        display::AppendLine(RecvMemo, display::Format("%4d : %s", CommSocket, text));

    display::AppendLine(StatusMemo, display::Format("connection of socket %d is closed", CommSocket));
    // The entry goes before the descriptor. While the list shows this number
    // it is still ours, so a send or a disconnect the operator aims at the
    // entry cannot reach a newer client that was given the same number; and
    // no other entry can carry it meanwhile.
    const bool listed = display::RemoveEntry(display::Format("%d", CommSocket)) != -1;
    // Only this thread ever releases the descriptor (a disconnect just shuts
    // it down), so this cannot close a newer connection.
    net::CloseConnection(CommSocket);
    if (!listed)
        display::AppendLine(StatusMemo, "プログラムにバグがあります。チェックしてください。");
}
