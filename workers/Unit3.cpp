#include "Unit3.h"

#include "display.h"
#include "net.h"

void TSendRecvThread::Execute()
{
    char text[1000];
    while (ReceiveLine(CommSocket, text, sizeof text) != -1)
        display::AppendLine(RecvMemo, display::Format("%4d : %s", CommSocket, text));

    display::AppendLine(StatusMemo, display::Format("connection of socket %d is closed", CommSocket));
    // Only this thread ever releases the descriptor (a disconnect just shuts
    // it down), so this cannot close a newer connection. One that gets the
    // number from now on has its entry after ours, and the first one is ours.
    net::CloseConnection(CommSocket);
    if (display::RemoveEntry(display::Format("%d", CommSocket)) == -1)
        display::AppendLine(StatusMemo, "プログラムにバグがあります。チェックしてください。");
}
