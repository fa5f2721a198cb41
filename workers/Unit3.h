#pragma once
// A connection thread: writes its client's accept lines, shows every line
// its client sends and offers it to the reply rules, and tidies up (status line, descriptor, socket-list
// entry) when the connection ends.

#include "WorkerThread.h"
#include "net.h"

class TSendRecvThread final : public WorkerThread {
public:
    TSendRecvThread(int commSocket, const net::Arrival &arrival) : CommSocket(commSocket), ClientArrival(arrival) {}

    const int CommSocket;
    const net::Arrival ClientArrival;  // for its accept lines

protected:
    void Execute() override;
    const char *Name() const override { return "connection"; }
};
