#pragma once
// OpenSSL's way to a socket it does not own. Private to tls/.

#include <openssl/bio.h>

namespace tls {

// A BIO that reads with recv(2) and writes with send(2) on `fd`, which it
// never closes. Unlike OpenSSL's own socket BIO it sends with MSG_NOSIGNAL:
// a client that has gone must not end the program. On a non-blocking
// socket, a call that would wait asks to be retried. Null when there is no
// memory for it.
BIO *SocketBio(int fd);

}  // namespace tls
