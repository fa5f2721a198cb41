/*
 * Runs the server's side of a TLS session on a connected socket, with results shaped like those of
 * recv and send. Handshake makes the SSL object and must succeed before Send or Close does
 * anything with it. Handshake steps, reads and writes hold mutex_, but it is let go while poll
 * waits, so one thread can send while another waits to receive. Once failed_ is set, Receive and
 * Send report an error without calling OpenSSL.
 */
#include "session.h"

#include "context.h"
#include "socketbio.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tls {

namespace {

using Clock = std::chrono::steady_clock;

// What a call that did not succeed left: its SSL_ERROR_... and, for a broken
// session, why.
struct Outcome {
    int error = SSL_ERROR_NONE;
    int savedErrno = 0;
    std::string reason;
};

Outcome outcomeOf(SSL *ssl, int result)
{
    Outcome o;
    // Taken first, before another call can change errno. The error queue belongs to the thread, so
    // this must run on the thread of the failed call, straight after it.
    o.savedErrno = errno;
    o.error = SSL_get_error(ssl, result);
    if (o.error == SSL_ERROR_SSL) {
        o.reason = LastError();
        // When the client's certificate was refused, this adds what was wrong with it.
        const long verified = SSL_get_verify_result(ssl);
        if (verified != X509_V_OK)
            o.reason += std::string(" (") + X509_verify_cert_error_string(verified) + ")";
    }
    // An error left in the queue would make SSL_get_error misjudge a later call.
    ERR_clear_error();
    return o;
}

// OpenSSL allows no more reads or writes on a session after either of these, so callers keep the
// answer in failed_.
bool broken(const Outcome &o)
{
    return o.error == SSL_ERROR_SSL || o.error == SSL_ERROR_SYSCALL;
}

std::string spanOf(std::chrono::milliseconds ms)
{
    const auto n = ms.count();
    // 5000 ms gives "5 s", 1500 ms gives "1500 ms".
    return n % 1000 == 0 ? std::to_string(n / 1000) + " s" : std::to_string(n) + " ms";
}

std::string subjectOf(X509 *certificate)
{
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    X509_NAME_print_ex(bio, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string subject(data ? data : "", size > 0 ? size_t(size) : 0);
    BIO_free(bio);
    return subject;
}

}  // namespace

Session::Session(std::shared_ptr<const Context> context, int fd) : context_(std::move(context)), fd_(fd) {}

Session::~Session()
{
    SSL_free(ssl_);  // and the BIO with it; the socket is not the session's
}

// False only when the deadline passes; time_point::max() waits without one. Called without mutex_,
// as it uses nothing but the socket.
bool Session::await(int wanted, Clock::time_point deadline) const
{
    const bool forever = deadline == Clock::time_point::max();
    pollfd p{fd_, short(wanted == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    for (;;) {
        int ms = -1;
        if (!forever) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as time run out.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            ms = int(left.count());
        }
        // A failure or a hang-up is for the next call to meet.
        const int r = ::poll(&p, 1, ms);
        if (r != 0 && !(r == -1 && errno == EINTR))
            return true;
    }
}

std::string Session::Handshake(std::chrono::milliseconds limit)
{
    // Nonblocking, so that no OpenSSL call sits waiting on the socket while it holds mutex_.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags == -1 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == -1)
        return std::strerror(errno);
    {
        std::lock_guard lock(mutex_);
        ERR_clear_error();
        ssl_ = SSL_new(context_->get());
        BIO *bio = ssl_ ? SocketBio(fd_) : nullptr;
        if (!bio) {
            failed_ = true;
            return "out of memory";
        }
        // One BIO serves both directions and counts as one reference, so SSL_free frees it once.
        SSL_set_bio(ssl_, bio, bio);
        SSL_set_accept_state(ssl_);
    }
    const auto deadline = Clock::now() + limit;
    for (;;) {
        Outcome o;
        {
            std::lock_guard lock(mutex_);
            ERR_clear_error();
            const int r = SSL_do_handshake(ssl_);
            if (r == 1) {
                // Until this is set, Send answers EAGAIN and Close does nothing.
                ready_.store(true, std::memory_order_release);
                return {};
            }
            o = outcomeOf(ssl_, r);
            failed_ = broken(o) || o.error == SSL_ERROR_ZERO_RETURN;
        }
        switch (o.error) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            if (await(o.error, deadline))
                continue;
            {
                std::lock_guard lock(mutex_);
                // Keeps a later Receive from carrying on with the unfinished handshake.
                failed_ = true;
            }
            return "not finished within " + spanOf(limit);
        case SSL_ERROR_SSL:
            return o.reason;
        case SSL_ERROR_SYSCALL:
            // No errno, a reset and a broken pipe all mean that the client went away, and get the
            // plain words below.
            if (o.savedErrno != 0 && o.savedErrno != ECONNRESET && o.savedErrno != EPIPE)
                return std::strerror(o.savedErrno);
            [[fallthrough]];
        default:
            return "the client closed the connection";
        }
    }
}

std::string Session::Description() const
{
    std::lock_guard lock(mutex_);
    if (!ssl_)
        return {};
    std::string d = std::string(SSL_get_version(ssl_)) + ", " + SSL_get_cipher_name(ssl_);
    // Borrowed from the session, so it is not freed here.
    if (X509 *peer = SSL_get0_peer_certificate(ssl_))
        d += ", client certificate " + subjectOf(peer);
    return d;
}

ssize_t Session::Receive(char *into, size_t length, int flags)
{
    const bool peek = (flags & MSG_PEEK) != 0;
    bool wait = (flags & MSG_DONTWAIT) == 0;
    // A peek leaves the bytes in place, so repeating it to fill the buffer would give the same
    // ones again.
    const bool all = (flags & MSG_WAITALL) != 0 && !peek;
    size_t got = 0;
    for (;;) {
        Outcome o;
        {
            std::lock_guard lock(mutex_);
            if (!ssl_ || failed_) {
                errno = ECONNRESET;
                return -1;
            }
            ERR_clear_error();
            size_t n = 0;
            const int r = peek ? SSL_peek_ex(ssl_, into + got, length - got, &n)
                               : SSL_read_ex(ssl_, into + got, length - got, &n);
            if (r == 1) {
                got += n;
                if (peek || got == length)
                    return ssize_t(got);
                // A read gives one record: as recv(2) does, what has come
                // is taken, up to `length`, but no more is waited for.
                wait = wait && all;
                // With two 100-byte records in and room for 4096, the loop takes both, then finds
                // nothing more and returns 200. MSG_WAITALL keeps waiting instead, unless
                // MSG_DONTWAIT is set.
                continue;
            }
            o = outcomeOf(ssl_, r);
            failed_ = broken(o);
        }
        switch (o.error) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            if (!wait) {
                if (got > 0)
                    return ssize_t(got);
                errno = EAGAIN;
                return -1;
            }
            if (got > 0 && !all)
                return ssize_t(got);
            // mutex_ is free during this wait, so Send can go on in another thread.
            await(o.error, Clock::time_point::max());
            continue;
        case SSL_ERROR_ZERO_RETURN:
            // The client ended its stream: bytes gathered so far are returned, otherwise 0, as
            // recv does at the end.
            return ssize_t(got);
        }
        if (got > 0)
            return ssize_t(got);  // the failure is the next call's
        switch (o.error) {
        case SSL_ERROR_SYSCALL:
            errno = o.savedErrno != 0 ? o.savedErrno : ECONNRESET;
            return -1;
        default:
            errno = EPROTO;
            return -1;
        }
    }
}

// Decrypted bytes held by OpenSSL do not make the socket readable, so a poll alone would miss
// them.
bool Session::Pending() const
{
    std::lock_guard lock(mutex_);
    return ssl_ && !failed_ && SSL_pending(ssl_) > 0;
}

// Does not wait, and may take only part of the bytes; the result says how many. After EAGAIN the
// same bytes must be offered again, as OpenSSL may hold a record begun from them.
ssize_t Session::Send(const char *from, size_t length)
{
    std::lock_guard lock(mutex_);
    if (!Ready()) {
        errno = EAGAIN;
        return -1;
    }
    if (failed_ || closed_) {
        errno = EPIPE;
        return -1;
    }
    ERR_clear_error();
    size_t n = 0;
    if (SSL_write_ex(ssl_, from, length, &n) == 1)
        return ssize_t(n);
    const Outcome o = outcomeOf(ssl_, 0);
    if (o.error == SSL_ERROR_WANT_WRITE || o.error == SSL_ERROR_WANT_READ) {
        errno = EAGAIN;
        return -1;
    }
    failed_ = true;
    errno = EPIPE;
    return -1;
}

void Session::Close()
{
    std::lock_guard lock(mutex_);
    if (!ssl_ || !Ready() || failed_ || closed_)
        return;
    closed_ = true;
    ERR_clear_error();
    // Called once, this sends close_notify without waiting for the client's. Receive does not look
    // at closed_, so what the client still sends can be read.
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

}  // namespace tls
