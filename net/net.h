#pragma once
// The socket routines and the line format on the wire.
//
// Sockets are int descriptors; -1 is "no socket" and every routine's failure
// result. Each routine writes its own status and failure lines to the status
// log. All of them but SendLine block the calling thread.
//
// Line format: from a client, a line is the bytes up to LF, less one CR just
// before the LF, unless the operator has chosen other ends (lineends.h); to
// a client, the text followed by CR LF (or the end chosen for sent lines,
// sendend.h).
//
// A connected socket accepted by AcceptClient is a "connection of ours" until
// its own thread calls CloseConnection. Only that call releases the
// descriptor, so its number cannot be handed out again while anyone else may
// still act on it; the window's thread acts on a connection only through
// SendLine and EndConnection, which do nothing to a number that is not a live
// connection of ours.
//
// net::Start starts the socket layer's own work. Before it, every routine
// works all the same, but no line goes out: SendLine queues, and the lines go
// once it has run; and a client that comes when the process is out of
// descriptors waits in the backlog rather than being refused.

#include <sys/socket.h>

#include <cstdint>
#include <climits>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

// Opens one use of the socket layer and a socket listening on all local
// addresses, IPv6 and IPv4 alike (IPv4 alone on a system without IPv6), at
// the low 16 bits of `port` (0: the system picks a port). Returns the
// listening socket, or -1 after writing "socket error", "bind error" (the
// port is taken, by an IPv4 or an IPv6 listener) or "listen error".
int MakeListenSocket(int port);

namespace net {

// A client as AcceptClient took it: where it came from and when.
struct Arrival {
    sockaddr_storage peer{};
    std::time_t time = 0;
};

}  // namespace net

// Waits for one client on `listenSocket` and makes it a connection of ours.
// Returns the connected socket, with where and when it came in `arrival`,
// and writes nothing for it: its accept lines are net::AnnounceClient's, so
// that the lookup of one peer's name never keeps the next client waiting.
// Returns -1 after writing "accept error": the listening socket is then
// closed and its use of the socket layer ended. Running out of descriptors
// or memory is no failure of the listening socket, and the wait goes on. A
// client that would leave fewer descriptors free than the process keeps in
// reserve for its window (what it held at net::Start, as much again, one a
// core and ten more; at most a quarter of the limit), or that comes when it
// has none, is refused
// ("accept error: too many open files, connection refused"); while memory is
// short, clients wait ("accept error: out of memory, connection waits", once
// for as long as it lasts). Either is written at most once a second, with
// the count of the others.
int AcceptClient(int listenSocket, net::Arrival &arrival);

// Reads one line into `buffer` (at most size - 1 bytes and a zero byte; size
// is at least 2). A line longer than that (or than 64 KiB) comes back in
// pieces. Returns -1 when the connection failed, was ended or the peer closed
// it (a partial line is dropped), otherwise the number of bytes of the stream
// this text used up. A peer that has closed its side may still be reading:
// before -1, the lines queued for it get up to 5 s to go into the socket,
// less if the connection is ended or its socket fails meanwhile.
// A connection of ours is read ahead: one call takes what its socket holds
// (up to 64 KiB) and keeps the bytes past the line for its next receive,
// which only its own thread makes; they end with the connection, as unread
// bytes would. Any other socket is never read past the line's end. Lines end
// as chosen (lineends.h); a part of a line is never handed over here.
int ReceiveLine(int socket, char *buffer, int size);

namespace net {

struct CutLine;  // linecutter.h
using LineTaker = std::function<void(const CutLine &line)>;

// For a connection of ours, from its own thread: waits until its socket has
// bytes, takes all it holds (up to 64 KiB) in one call, then hands `take`
// every whole line the connection now holds, in order, cut as ReceiveLine
// cuts them with a 1000-byte buffer, each with the time of the read that
// brought its end. A text lives until `take` returns; what `take` throws is
// thrown here, that line taken. Returns false, as ReceiveLine returns -1,
// when the connection failed, was ended or its peer closed it; true when a
// read came, even if it ended no line. Lines that ReceiveLine left held come
// first. With the idle flush on (lineends.h), a part of a line is handed over
// too once its client has fallen quiet, or has closed (the false comes at
// the next call then).
// `beforeWait`, when given, is called whenever the socket has nothing to
// read and the call is about to wait for it: a caller that runs ahead of
// its own work catches up then; what it throws is thrown here.
bool ReceiveLines(int socket, const LineTaker &take, const std::function<void()> &beforeWait = {});

// Whether `socket` is a connection of ours that has been ended (by
// EndConnection, or with the socket layer's last use). Thread safe.
bool IsEnded(int socket);

}  // namespace net

// Queues `text` (zero-terminated, at most 9998 bytes) and CR LF for `socket`,
// if it is a live connection of ours, and returns at once. One sender thread
// writes every connection's lines, whole and in order, as its socket takes
// them; a client that stops reading holds up only its own lines. A line that
// would make more than 16 MiB wait beyond what the socket holds is not queued:
// "send buffer of socket %d is full"; nor is one that would make all the
// connections' queues together hold more than an eighth of the machine's
// memory (a quarter of an address-space limit, if less): the same line, and
// "send buffers full: N MiB queued for all sockets together" at most once a
// second (notices.h); nor is one that memory cannot be found
// for: "line to socket %d not sent: out of memory". A connection's lines end
// with it: ended, closed or failed, it gets none of those still queued
// (CloseConnection says how many bytes), and neither does a later connection
// given its number. Returns -1 after writing "string is too long"; otherwise
// 0, whether or not the bytes will go out. Thread safe.
// CR LF is the end in force for sent lines (sendend.h), unless one is chosen.
int SendLine(int socket, const char *text);

namespace net {

// SendLine for a line that may hold zero bytes: all of `line` goes.
int SendBytes(int socket, std::string_view line);

enum class NameLookup {
    bounded,  // the peer's name if it comes within 2 s
    none,     // the peer's address at once
};

// Writes a client's accept lines: the time banner of its arrival, the peer's
// host and port, the socket number. The host is the peer address's name (an
// IPv4 client's own address, though it comes v4-mapped) when `lookup` asks
// for it and it comes in time, else the address itself ("192.168.1.20").
// Blocks for the lookup, at most 2 s. The three lines come together: no
// other client's accept lines come between them. Thread safe.
void AnnounceClient(int socket, const Arrival &arrival, NameLookup lookup = NameLookup::bounded);

// Starts the sender thread and the thread that writes notices held back by
// their rate limit (notices.h), and takes the descriptor kept for refusing
// clients at the open-files limit. Call it once the process is set to
// serve, before the first listener (again is harmless). Throws
// std::system_error when no thread can be made; it may then be called again.
// The open-files limit is left as it is: raising it is the caller's choice.
void Start();

// Ends a live connection from any thread: its pending and later receives fail
// at once (lines that arrived before, read ahead or not, are dropped, but for
// those being taken at that moment), the lines queued for it are dropped and
// its sends go nowhere.
// The descriptor stays open until the connection's own thread calls
// CloseConnection. Returns false, and does nothing, when `socket` is not a
// live connection of ours.
bool EndConnection(int socket);

// The identity of the live connection `socket` names: no two connections of
// this process share one, though they may share a number. 0 when `socket`
// is no live connection of ours. Thread safe.
std::uint64_t ConnectionId(int socket);

// What became of a line handed to QueueLine.
enum class Queued {
    yes,        // queued (or dropped with its connection, which was ended)
    gone,       // no live connection has that number and identity
    tooLong,    // more than 9998 bytes
    full,       // it would make more than 16 MiB wait, or all queues together too much
    noMemory,   // no memory to queue it
};

// SendLine without a word in the status log: queues `text` and the end for
// the connection `id` (from ConnectionId) if `socket` still names it; 0
// takes whichever connection `socket` names. For senders that say what
// became of their lines in their own way. Thread safe.
Queued QueueLine(int socket, std::uint64_t id, const char *text);

// QueueLine for each of `texts` (each up to its end, zero bytes and all),
// with one look-up of the connection: those queued go out together, in
// order. Each line's fate goes to the same place of `results`, which is
// at least as long. `sent`, when given, is told when they were queued and
// how long after the line before on the connection (either way), for a
// sent line shown in the received-text log. Thread safe.
struct SentAt {
    std::int64_t ms = 0;                // when they were queued; 0: none was
    std::int32_t sinceBeforeMs = INT32_MIN;  // text::noSince when no line came or went before
};
void QueueLines(int socket, std::uint64_t id, std::span<const std::string_view> texts, std::span<Queued> results,
                SentAt *sent = nullptr);

// Says in the status log what SendLine says of a line that became
// `result`: "string is too long", "send buffer of socket %d is full"...
void SayQueued(int socket, Queued result);

// QueueLine for bytes that are no line: `bytes` as they are, with no end,
// all or none (full: the queue has no room for all of them now). Thread safe.
Queued QueueBytes(int socket, std::uint64_t id, std::string_view bytes);

// Releases a connection's descriptor, dropping the lines still queued for it;
// called once, by its own thread. When any of the lines queued for it never
// went out (dropped now, by EndConnection or as its socket failed), writes
// "%zu bytes queued for socket %d dropped" with their total.
void CloseConnection(int socket);

// Closes a listening socket made by MakeListenSocket that will never be
// accepted on, and ends its use of the socket layer.
void CloseListenSocket(int listenSocket);

// Raises the soft limit of open descriptors to the hard limit, so that the
// server keeps serving well past the usual 1024 (beyond the limit clients are
// refused). Returns the soft limit now in force.
long RaiseOpenFilesLimit();

}  // namespace net

namespace tls {
class Context;
}

namespace net {

// MakeListenSocket, whose clients speak TLS (1.2 or 1.3) with `tls`'s
// certificate, or plain TCP when it is null. After "listen socket %d is
// made." it writes "listen socket %d speaks TLS: sha256 Fingerprint=AA:BB:..."
// with the certificate's fingerprint as `openssl x509 -fingerprint -sha256`
// gives it. Plain and TLS listeners may run at once.
int MakeListenSocket(int port, std::shared_ptr<const tls::Context> tls);

// For a connection of ours, from its own thread, before its first receive:
// a TLS listener's client's handshake, which must finish within 10 s. True
// at once for a plain listener's client; true after "TLS on socket %d:
// VERSION, CIPHER" (and ", client certificate SUBJECT"); false after "TLS
// handshake with socket %d failed: REASON", or in silence when the
// connection was ended meanwhile: the caller then closes it. A client that
// never finishes holds up only its own thread. Every byte of a TLS client
// goes through its session from then on, and ends with close_notify.
bool Handshake(int socket);

}  // namespace net
