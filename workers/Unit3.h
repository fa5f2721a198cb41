#pragma once
// A connection thread: shows every line its client sends, and tidies up
// (status line, descriptor, socket-list entry) when the connection ends.

#include "WorkerThread.h"

class TSendRecvThread final : public WorkerThread {
public:
    explicit TSendRecvThread(int commSocket) : CommSocket(commSocket) {}

    const int CommSocket;

protected:
    void Execute() override;
};
