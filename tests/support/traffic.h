#pragma once
// Bytes over a connection: sending them all, taking them in with a deadline,
// noticing the peer's end, and the numbered lines the tests send.

#include "fd.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// Sends every byte of `bytes` on the blocking socket `fd`; false when the
// connection fails first. A peer that has gone does not end the process.
bool sendAll(int fd, std::string_view bytes);

// Reads until `count` bytes have come, the peer closes, or `ms` pass.
std::string receiveBytes(int fd, size_t count, int ms = 5000);

// Reads until `count` bytes have come or `ms` pass, the calling thread's
// events served meanwhile (waitFor): for bytes that a connection sends only
// once a display operation of its has been carried out, as a reply waits
// for its line to be shown.
std::string receiveBytesServing(int fd, size_t count, int ms = 10000);

// Whether nothing at all is waiting to be read on `fd`.
bool nothingWaiting(int fd);

// Closes the client with a reset (SO_LINGER 0) rather than in order.
void resetClose(Fd &client);
// Bytes that have arrived on the socket `fd` and are not read yet.
int unread(int fd);

// Whether the peer has closed (or reset) the connection; reads and drops
// whatever came before that, without waiting.
bool peerEnded(int fd);

// Whether the peer closes the connection within `ms`, the event loop running
// meanwhile.
bool seesEnd(int fd, int ms = 5000);

// The most that a socket's send buffer grows to on this system.
long sendBufferMax();

// Line `k` of a numbered series of `size` bytes (at least 5): a line cut,
// lost, repeated or moved shows. Words of seven letters, as a log wraps
// text without spaces far more slowly.
std::string numberedLine(int k, size_t size);

}  // namespace support
