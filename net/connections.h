#pragma once
// What is known of each connection and each listening socket, for the
// operator to tell them apart: where a connection came from and by which
// port, how much it has sent and been sent, and how it ended. The counts are
// kept as the lines go, by the threads that move them, at the cost of a
// plain store; a snapshot reads them all at once. Thread safe throughout.

#include <cstdint>
#include <string>
#include <vector>

namespace net {

enum class ConnectionState : std::uint8_t {
    open,
    halfClosed,    // its peer has ended its side; the lines queued for it may still go
    peerClosed,    // its peer's orderly close
    disconnected,  // by the operator
    reset,         // by its peer
    failed,        // its socket failed (`error` says how), or its thread did (`error` 0)
    stopped,       // with the last listening socket, which ends every connection
    ended,         // by the server, for another reason
};

struct ConnectionInfo {
    int socket = -1;
    std::uint64_t id = 0;     // as ConnectionId gives it
    std::string address;      // the peer's, numeric ("192.168.1.20", "::1")
    unsigned peerPort = 0;
    std::string name;         // the peer's looked-up name; "" when none came
    unsigned listenPort = 0;  // the port it came in by
    std::int64_t sinceMs = 0;   // accepted; ms since the epoch
    std::int64_t closedMs = 0;  // released; 0 while it lasts
    // In: every line received (a piece cut at the line limit counts as
    // one), and every byte. Out: every line handed to its socket, typed,
    // sent to all or a reply, and their bytes with CR LF.
    std::uint64_t linesIn = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t linesOut = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t queued = 0;  // of the bytes out, those its socket has not taken yet
    ConnectionState state = ConnectionState::open;
    int error = 0;  // the errno of a failed socket
};

// The state as the operator reads it: "open", "closed by the peer",
// "failed: Connection timed out"...
std::string StateText(ConnectionState state, int error);

// Every live connection, then those closed in the last five minutes (the
// latest 10,000 of them at most). Takes no lock that a connection's lines
// wait for: only accepting and closing wait while it copies.
std::vector<ConnectionInfo> Connections();

struct ListenerInfo {
    int socket = -1;
    unsigned port = 0;
    int family = 0;  // AF_INET6 (IPv6 clients and IPv4 ones) or AF_INET
    std::uint64_t taken = 0;  // connections it has accepted
};

// Every listening socket that is still listening, by socket number.
std::vector<ListenerInfo> Listeners();

// Stops the listener of `listenSocket` as a failed accept stops it: the
// socket is closed and its use of the socket layer ended (the last use ends
// every connection with it), and new clients are refused. Its listener says
// so in the status log, "listener of socket %d stopped: the operator stopped
// it", in place of "accept error". False, and nothing done, when it is no
// listening socket of ours or is stopping already.
bool StopListener(int listenSocket);

// The operator's disconnect: EndConnection, the operator named as the
// reason. With an `id`, only if `socket` still names that connection.
bool Disconnect(int socket, std::uint64_t id = 0);

// The status line that says why a live connection ended, for after its
// closed line: "socket 7 was reset by the peer", "socket 7 was disconnected
// by the operator"; "" after its peer's orderly close, and when the reason
// has been said already.
std::string EndingNote(int socket);

}  // namespace net
