#pragma once
// What the tests and the benchmark look at or change inside the socket layer;
// the program itself uses none of it. Each is thread safe.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace net {

// Whether `socket` is a connection accepted here and not yet closed.
bool IsConnection(int socket);

// Number of live connections of ours.
int ConnectionCount();

// Bytes queued for a live connection that its socket has not taken yet; 0
// for a number that is no live connection of ours.
size_t QueuedBytes(int socket);

// What all connections together may have queued becomes `bytes` (0: an
// eighth of the machine's memory, as the program has it).
void SetTotalQueueLimitForTesting(size_t bytes);

// Number of uses of the socket layer now open (one per listening socket that
// has not failed). When the last one ends, every open connection is ended.
int OpenUses();

// Makes allocation number `allocation` (1: the first) that SendLine makes to
// queue a line throw std::bad_alloc, as when memory runs out just there; 0
// makes none fail.
void FailQueueingForTesting(int allocation);

// Runs `pause` in every write of queued lines to a socket, after the
// registry's lock has been let go and before the send(2), as if the writing
// thread were held up just there; an empty function brings back none.
void PauseWritesForTesting(std::function<void()> pause);

// False makes MakeListenSocket act as on a system without IPv6 (a socket of
// that family fails with EAFNOSUPPORT), true as on this one.
void SetIPv6ForTesting(bool on);

// How many descriptors connections leave free for the rest of the process
// under its open-files limit now.
int ReservedDescriptors();

// For the next `ms` milliseconds every accept on any listener fails with
// `error` and takes no client, as accept(2) does when the system is short
// of memory (ENOMEM, ENOBUFS). FailedAccepts: how many have failed so since.
void FailAccepts(int error, int ms);
int FailedAccepts();

// Puts `lookup` in the place of the system's name service for the peers'
// names in the accept lines: it is given a peer's numeric address and
// returns its name, or "" for none. An empty function brings the system's
// back. It runs on a helper thread that may still be in it long after the
// connection has given up waiting: what it uses must live on its own (held by
// value or shared_ptr), not on the caller's stack.
void SetNameLookupForTesting(std::function<std::string(const std::string &address)> lookup);

// A TLS client's handshake must finish within `limit` (0: 10 s, as the
// program has it).
void SetHandshakeLimitForTesting(std::chrono::milliseconds limit);

}  // namespace net
