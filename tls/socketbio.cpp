/*
 * Plugs a plain socket into OpenSSL as a BIO. SocketBio makes one from a shared method table,
 * whose callbacks turn each read or write into a single recv or send, repeated only on EINTR.
 * Failure returns 0, and the BIO's flags tell "try again" from end of stream or error.
 */
#include "socketbio.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace tls {

namespace {

// The descriptor is stored as the pointer's own value, so there is nothing to free.
int fdOf(BIO *bio)
{
    return int(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

// Whether the call is to be made again, once the socket is ready.
bool retry(ssize_t n)
{
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

int writeEx(BIO *bio, const char *data, size_t size, size_t *written)
{
    // A retry flag left from an earlier call would make a hard error look like a wait.
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do
        n = ::send(fdOf(bio), data, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (retry(n))
            BIO_set_retry_write(bio);
        return 0;
    }
    *written = size_t(n);
    return 1;
}

int readEx(BIO *bio, char *data, size_t size, size_t *read)
{
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do
        n = ::recv(fdOf(bio), data, size, 0);
    while (n < 0 && errno == EINTR);
    // With recv giving 0, the flag set here lets control answer BIO_CTRL_EOF with 1.
    if (n <= 0) {
        if (retry(n))
            BIO_set_retry_read(bio);
        else if (n == 0)
            BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
        return 0;
    }
    *read = size_t(n);
    return 1;
}

long control(BIO *bio, int command, long, void *)
{
    switch (command) {
    // OpenSSL flushes during the handshake and takes 0 as failure.
    case BIO_CTRL_FLUSH:
        return 1;  // nothing is held here
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    default:
        return 0;
    }
}

int create(BIO *bio)
{
    // OpenSSL refuses reads and writes on a BIO not marked initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD *method()
{
    static BIO_METHOD *m = [] {
        BIO_METHOD *made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "lineserver socket");
        if (made) {
            BIO_meth_set_write_ex(made, writeEx);
            BIO_meth_set_read_ex(made, readEx);
            BIO_meth_set_ctrl(made, control);
            BIO_meth_set_create(made, create);
        }
        return made;
    }();
    return m;
}

}  // namespace

BIO *SocketBio(int fd)
{
    BIO_METHOD *m = method();
    BIO *bio = m ? BIO_new(m) : nullptr;
    if (bio)
        BIO_set_data(bio, reinterpret_cast<void *>(std::intptr_t(fd)));
    return bio;
}

}  // namespace tls
