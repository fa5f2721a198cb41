#include "display.h"

#include "windowthread.h"

#include <QPlainTextEdit>
#include <QTextDocument>

QPlainTextEdit *StatusMemo = nullptr;
LogView *RecvMemo = nullptr;
QComboBox *SocketCombo = nullptr;

namespace display {

void Bind(QPlainTextEdit *status, LogView *recv, QComboBox *combo)
{
    RecvMemo = recv;
    StatusMemo = status;
    SocketCombo = combo;
    if (status)
        status->document()->setUndoRedoEnabled(false);
    AttachWindowThread();
}

void BeginClosing()
{
    CloseWindowThread();
}

}  // namespace display
