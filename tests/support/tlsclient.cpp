/*
 * Runs the client side of TLS over a non-blocking socket: an OpenSSL call is tried, and when it
 * asks for the socket, poll waits for that direction until a deadline shared by all the tries. The
 * constructors make the handshake; ok_ records its success, and send and readMore refuse to work
 * without it. Reading goes through readMore, which appends to buffered_ for readLine and awaitEnd
 * and stores in end_ how the stream finished, after which nothing more is read.
 */
#include "tlsclient.h"

#include "loopback.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    // Rounded up, so that 0.3 ms left polls for 1 ms instead of spinning on 0. A passed deadline
    // gives 0, one look without waiting; a negative number would make poll wait for ever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for what an SSL call asked for; false when the time is up.
bool await(int fd, int wanted, Clock::time_point deadline)
{
    pollfd p{fd, short(wanted == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    for (;;) {
        const int r = ::poll(&p, 1, msLeft(deadline));
        if (r > 0)
            return true;
        // A signal only interrupts the wait: the next round works out the time left afresh.
        if (r == 0 || errno != EINTR)
            return false;
    }
}

std::string lastError()
{
    // Takes the oldest error of this thread's queue and drops the rest. An empty queue, as when
    // the peer just goes away, gives the fallback text.
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    const char *reason = e ? ERR_reason_error_string(e) : nullptr;
    return reason ? reason : "the connection ended";
}

}  // namespace

TlsClient::TlsClient(int port, const TlsClientOptions &options, int ms)
    : fd_(connectClient(port, nullptr, AF_INET, options.receiveBuffer, ms))
{
    if (fd_.get() == -1)
        error_ = "not connected";
    else
        handshake(options, ms);
}

TlsClient::TlsClient(Fd connected, const TlsClientOptions &options, int ms) : fd_(std::move(connected))
{
    handshake(options, ms);
}

TlsClient::~TlsClient()
{
    // Both accept null, which they get when no connection or context was made. SSL_set_fd leaves
    // the descriptor to fd_, so it is not closed here.
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
}

void TlsClient::handshake(const TlsClientOptions &options, int ms)
{
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) {
        error_ = lastError();
        return;
    }
    if (options.maxVersion != 0)
        SSL_CTX_set_max_proto_version(ctx_, options.maxVersion);
    if (!options.certificate.empty() &&
        (SSL_CTX_use_certificate_chain_file(ctx_, options.certificate.c_str()) != 1 ||
         SSL_CTX_use_PrivateKey_file(ctx_, options.key.c_str(), SSL_FILETYPE_PEM) != 1)) {
        error_ = lastError();
        return;
    }
    ssl_ = SSL_new(ctx_);
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
    // The socket is non-blocking by now, so the SSL calls return a want instead of blocking past
    // the deadline.
    SSL_set_fd(ssl_, fd_.get());
    SSL_set_connect_state(ssl_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // SSL_get_error looks at the thread's error queue as well as at r, so an older error left
        // there would be taken for this call's.
        ERR_clear_error();
        const int r = SSL_do_handshake(ssl_);
        if (r == 1) {
            ok_ = true;
            return;
        }
        const int e = SSL_get_error(ssl_, r);
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && await(fd_.get(), e, deadline))
            continue;
        error_ = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? "timed out" : lastError();
        return;
    }
}

std::string TlsClient::version() const
{
    return ssl_ ? SSL_get_version(ssl_) : "";
}

std::string TlsClient::serverFingerprint() const
{
    // A get0 call lends the certificate without a reference: there is nothing to free.
    X509 *certificate = ssl_ ? SSL_get0_peer_certificate(ssl_) : nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

bool TlsClient::send(std::string_view bytes, int ms)
{
    if (!ok_)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!bytes.empty()) {
        ERR_clear_error();
        size_t written = 0;
        // After a want, the retry passes the same pointer and length, as OpenSSL requires, since
        // bytes shrinks on success only.
        if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) == 1) {
            bytes.remove_prefix(written);
            continue;
        }
        const int e = SSL_get_error(ssl_, 0);
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || !await(fd_.get(), e, deadline))
            return false;
    }
    return true;
}

bool TlsClient::readMore(int ms)
{
    // A timeout leaves end_ at none, so a later call may go on reading; an end once seen is final.
    if (!ok_ || end_ != TlsEnd::none)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        char bytes[16384];
        size_t got = 0;
        ERR_clear_error();
        if (SSL_read_ex(ssl_, bytes, sizeof bytes, &got) == 1) {
            buffered_.append(bytes, got);
            return true;
        }
        const int e = SSL_get_error(ssl_, 0);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!await(fd_.get(), e, deadline))
                return false;
            continue;
        }
        // OpenSSL 3 reports a stream that stops without close_notify as SSL_ERROR_SSL with the
        // reason tested below. A reset comes as SSL_ERROR_SYSCALL instead and counts as failed.
        if (e == SSL_ERROR_ZERO_RETURN)
            end_ = TlsEnd::closeNotify;
        else if (e == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
            end_ = TlsEnd::closed;
        else
            end_ = TlsEnd::failed;
        ERR_clear_error();
        return false;
    }
}

bool TlsClient::readLine(std::string &line, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const size_t lf = buffered_.find('\n');
        if (lf != std::string::npos) {
            // For "ab\r\n" lf is 3: the line is the first 2 bytes, and 4 are erased. The test of
            // lf keeps an empty line from looking before the buffer.
            line = buffered_.substr(0, lf > 0 && buffered_[lf - 1] == '\r' ? lf - 1 : lf);
            buffered_.erase(0, lf + 1);
            return true;
        }
        if (!readMore(msLeft(deadline)))
            return false;
    }
}

TlsEnd TlsClient::awaitEnd(int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (readMore(msLeft(deadline)))
        buffered_.clear();
    return end_;
}

void TlsClient::sendCloseNotify()
{
    if (ok_)
        SSL_shutdown(ssl_);
}

}  // namespace support
