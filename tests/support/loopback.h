#pragma once
// Clients on the loopback address: ports, addresses, connecting, free ports.

#include "fd.h"

#include <sys/socket.h>

namespace support {

// The port of a socket's own address (localPort) or of its peer's
// (peerPort), IPv4 or IPv6; -1 when it has none.
int localPort(int fd);
int peerPort(int fd);

// The family of a socket's own address (AF_INET6, AF_INET).
int familyOf(int fd);

// `address` (text, or the loopback address when null) and `port` in a socket
// address of `family`; its length is returned.
socklen_t socketAddress(int family, const char *address, int port, sockaddr_storage &out);

// A blocking TCP client connected to the loopback address of `family`
// (127.0.0.1 or ::1) at `port`, from the address `from`, if given; none
// (errno says why) when the connection is refused or not made within `ms`
// (-1: no limit). A `receiveBuffer` set here, before connecting, stays that
// small: such a client that stops reading is full after a few kilobytes.
Fd connectClient(int port, const char *from = nullptr, int family = AF_INET, int receiveBuffer = 0, int ms = -1);

// Connects the socket `fd`, made beforehand, to 127.0.0.1:port; false when
// it cannot.
bool connectTo(int fd, int port);

// A port nobody listens on at this moment, on any address (the system's
// pick, let go again).
int freePort();

// Two ends of one loopback TCP connection, made without the server's routines.
struct TcpPair {
    Fd client;
    Fd server;
};
TcpPair makeTcpPair();

}  // namespace support
