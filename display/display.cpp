/*
 * Holds the shared target pointers and passes the window's opening and closing on to the runner of
 * operations.
 */
#include "display.h"

#include "windowthread.h"

LogView *StatusMemo = nullptr;
LogView *RecvMemo = nullptr;
QComboBox *SocketCombo = nullptr;

namespace display {

void Bind(LogView *status, LogView *recv, QComboBox *combo)
{
    RecvMemo = recv;
    StatusMemo = status;
    SocketCombo = combo;
    AttachWindowThread();
}

void BeginClosing()
{
    CloseWindowThread();
}

}  // namespace display
