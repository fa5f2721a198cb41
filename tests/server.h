#pragma once
// The listener fixture, for the suites that link the workers.

#include "fixtures.h"

#include <vector>

namespace support {

// Bound controls and a running listener on a free port (more on request).
// At the end every listener is made to fail, which ends every connection,
// and the fixture waits until all of them have tidied up, so nothing spills
// into the next test.
struct Server : Targets {
    Server();
    ~Server();
    // One more listening socket with its listener; returns the socket.
    int addListener();
    int count(const QString &line);
    std::vector<int> listenSockets;  // each with a listener, or to have one
    int listenSocket;  // the first
    int port;          // of the first
};

}  // namespace support
