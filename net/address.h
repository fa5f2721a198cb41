#pragma once
// Peer and local addresses of either family. Private to net/.

#include <sys/socket.h>

#include <string>

namespace net::internal {

// The length of `address` as bind(2) and getnameinfo(3) take it.
socklen_t lengthOf(const sockaddr_storage &address);

unsigned portOf(const sockaddr_storage &address);

// The peer's host name, looked up as an IPv4 address when it came v4-mapped,
// or "unknown". Blocks for the lookup; safe from several threads at once.
std::string hostName(const sockaddr_storage &peer);

}  // namespace net::internal
