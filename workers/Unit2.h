#pragma once
// The listener: accepts clients on one listening socket for the rest of the
// program's life and starts a connection thread for each.

#include "WorkerThread.h"

#include <atomic>

// Connection threads started by all listeners since the program began.
extern std::atomic<int> ClientCount;

class TWaitClientThread final : public WorkerThread {
public:
    explicit TWaitClientThread(int listenSocket) : ListenSocket(listenSocket) {}

    const int ListenSocket;

protected:
    void Execute() override;
    const char *Name() const override { return "listener"; }
};
