#pragma once
// The listener fixture, for the suites that link the workers.

#include "fixtures.h"
#include "support/fd.h"

#include <memory>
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
    // A listener for the listening `socket`, made by the caller, ended with
    // the others.
    void serve(int socket);
    int count(const QString &line);
    // Waits up to 5 s until the status log's "send buffer of socket N is
    // full" lines, each with the "(K more in the last second)" it sums up,
    // count `refused` lines refused; returns how many such lines it said,
    // or -1 when the count never came.
    int fullBufferLines(int socket, int refused);
    std::vector<int> listenSockets;  // each with a listener, or to have one
    int listenSocket;  // the first
    int port;          // of the first
};

// A client that the server numbers `number` (see support::numberedClient),
// through a listener of the fixture's.
Fd numberedClient(Server &server, int number);

// While it lives, the socket layer finds no peer's name, and each lookup
// answers only once release() is called (or after 10 s): a connection
// thread writes its accept lines no sooner, though at the latest once the
// lookup's bound has passed.
class HeldNames {
public:
    HeldNames();
    ~HeldNames();
    HeldNames(const HeldNames &) = delete;
    HeldNames &operator=(const HeldNames &) = delete;
    void release();

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;  // shared with lookups still out
};

}  // namespace support
