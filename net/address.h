#pragma once
// Peer and local addresses of either family. Private to net/.

#include <sys/socket.h>

#include <string>

namespace net::internal {

// The length of `address` as bind(2) and getnameinfo(3) take it.
socklen_t lengthOf(const sockaddr_storage &address);

unsigned portOf(const sockaddr_storage &address);

// The peer's host name, looked up as an IPv4 address when it came v4-mapped,
// or "" when it has none. Blocks for the lookup, for as long as the name
// service takes; safe from several threads at once.
std::string hostName(const sockaddr_storage &peer);

// The peer's address in numeric form ("192.168.1.20", "fe80::1%eth0"), as
// IPv4 when it came v4-mapped. Looks nothing up.
std::string numericHost(const sockaddr_storage &peer);

}  // namespace net::internal
