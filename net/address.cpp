#include "address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace net::internal {

namespace {

// A v4-mapped peer of the dual-stack listener as the IPv4 address it is, so
// that its name is looked up as such: 127.0.0.1 is "localhost" in every
// hosts file, ::ffff:127.0.0.1 in none.
sockaddr_storage unmapped(const sockaddr_storage &peer)
{
    const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(peer);
    if (peer.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
        return peer;
    sockaddr_storage result{};
    auto &v4 = reinterpret_cast<sockaddr_in &>(result);
    v4.sin_family = AF_INET;
    v4.sin_port = v6.sin6_port;
    std::memcpy(&v4.sin_addr, &v6.sin6_addr.s6_addr[12], sizeof v4.sin_addr);
    return result;
}

}  // namespace

socklen_t lengthOf(const sockaddr_storage &address)
{
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

unsigned portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
}

std::string hostName(const sockaddr_storage &peer)
{
    const sockaddr_storage address = unmapped(peer);
    char host[NI_MAXHOST];
    // getnameinfo, unlike gethostbyaddr, keeps no shared buffer: several
    // connections may look up at once.
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), lengthOf(address), host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return {};
    return host;
}

std::string numericHost(const sockaddr_storage &peer)
{
    const sockaddr_storage address = unmapped(peer);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), lengthOf(address), host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return "unknown";  // not an address of either family: nothing to show of it
    return host;
}

}  // namespace net::internal
